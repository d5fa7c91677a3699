// The cells of a batch's CSV and the order its page asks for.
#include <gtest/gtest.h>

#include "web/batch_page.h"

namespace {

TEST(BatchCsv, EveryCellIsQuotedAndNoneCanRunAsAFormula) {
  const struct {
    const char* text;
    const char* cell;
  } cases[] = {
      {"", R"c("")c"},
      {"http://example.com/a", R"c("http://example.com/a")c"},
      {"a \"quoted\" word, and a comma", R"c("a ""quoted"" word, and a comma")c"},
      {"two\r\nlines", "\"two\r\nlines\""},
      // What a spreadsheet takes for the start of a formula gets the
      // apostrophe that shows it as text.
      {"=HYPERLINK(\"http://evil.example/\")", R"c("'=HYPERLINK(""http://evil.example/"")")c"},
      {"+cmd|' /C calc'!A0", R"c("'+cmd|' /C calc'!A0")c"},
      {"-2+3", R"c("'-2+3")c"},
      {"@SUM(A1)", R"c("'@SUM(A1)")c"},
      {"\t=1+1", "\"'\t=1+1\""},
      {"\r=1+1", "\"'\r=1+1\""},
      // Only at the start.
      {"a=b+c", R"c("a=b+c")c"},
      {"中文网址", R"c("中文网址")c"},
      {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CsvCell(c.text), c.cell);
  }
}

TEST(BatchCsv, APageIsSortedByVisitsOnlyWhenItsQueryAsks) {
  EXPECT_EQ(BatchOrderOf("sort=visits"), BatchOrder::Visits);
  EXPECT_EQ(BatchOrderOf("x=1&sort=visits"), BatchOrder::Visits);
  for (const char* query : {"", "sort=", "sort=Visits", "sort=lines", "sort=visits%00", "%zz"}) {
    EXPECT_EQ(BatchOrderOf(query), BatchOrder::Lines) << query;
  }
}

}  // namespace
