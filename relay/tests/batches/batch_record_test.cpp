// A batch's record as the store keeps it, and its ids.
#include <gtest/gtest.h>

#include <set>

#include "batches/batch_id.h"
#include "batches/batch_record.h"

namespace {

const std::chrono::sys_seconds Made{std::chrono::seconds(1798000000)};

TEST(BatchRecord, ItsContentReadsBackAsItWasWhateverItsLinesHold) {
  // The lines cover a plain link, a refusal with its error and no link, an address with quotes, a
  // line break and a tag, and a link without a code.
  const BatchRecord record{"Ab3dE5xAb3dE5xAb3dE5x9", Made, "t.cn",
                           {{"http://example.com/a", "", "http://127.0.0.1/Ab3dE5x", "Ab3dE5x", ""},
                            {"=cmd|' /C calc'!A0", "", "", "", "地址的主机名无效"},
                            {"http://example.com/\"quoted\"\n<b>", "my-name", "http://127.0.0.1/my-name", "my-name", ""},
                            {"http://example.com/b", "", "https://is.gd/abc", "", ""}}};
  // The id and the time are handed in beside the content, which holds only the type and the lines.
  EXPECT_EQ(ParseBatchContent(record.id, Made, BatchContent(record)), record);
  // A batch without lines is valid: an empty list reads back, while content with no list at all is
  // refused.
  const BatchRecord empty{"Ab3dE5xAb3dE5xAb3dE5x9", Made, "is.gd", {}};
  EXPECT_EQ(ParseBatchContent(empty.id, Made, BatchContent(empty)), empty);
}

TEST(BatchRecord, ContentOfAnyOtherFormIsRefused) {
  // Most entries spoil one thing in an otherwise valid record, so each shows its own rule. A field
  // the reader does not know is refused, not skipped, both at the top and within a line.
  const char* const malformed[] = {
      "",
      "[]",
      R"({"type":"t.cn"})",
      R"({"lines":[]})",
      R"({"type":"","lines":[]})",
      R"({"type":"t.cn","lines":[],"more":1})",
      R"({"type":"t.cn","lines":{}})",
      R"({"type":"t.cn","lines":[{"link":"http://x/","code":"x"}]})",                   // no url
      R"({"type":"t.cn","lines":[{"url":"u"}]})",                                       // neither link nor error
      R"({"type":"t.cn","lines":[{"url":"u","link":"l","error":"e"}]})",                // both
      R"({"type":"t.cn","lines":[{"url":"u","error":"e","code":"abc"}]})",              // a code without a link
      R"({"type":"t.cn","lines":[{"url":"u","link":"l","code":"a\"><script>"}]})",      // no code's form
      R"({"type":"t.cn","lines":[{"url":1,"link":"l"}]})",
      R"({"type":"t.cn","lines":[{"url":"u","link":"l","extra":"x"}]})",
  };
  for (const char* content : malformed) {
    SCOPED_TRACE(content);
    EXPECT_EQ(ParseBatchContent("Ab3dE5xAb3dE5xAb3dE5x9", Made, content), std::nullopt);
  }
}

TEST(BatchId, IsTwentyTwoLettersAndDigitsNeverTheSameTwice) {
  // A set keeps equal ids once, so its size reaches 1000 only if no two were the same.
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = MintBatchId();
    EXPECT_TRUE(IsBatchId(id)) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 1000u);
  // The lengths are 0, 21 and 23, then 22 with a last character that is neither an ASCII letter
  // nor a digit.
  for (const char* text : {"", "Ab3dE5xAb3dE5xAb3dE5x", "Ab3dE5xAb3dE5xAb3dE5x99", "Ab3dE5xAb3dE5xAb3dE5x-",
                           "Ab3dE5xAb3dE5xAb3dE5x.", "Ab3dE5xAb3dE5xAb3dE5x\xe4"}) {
    EXPECT_FALSE(IsBatchId(text)) << text;
  }
}

}  // namespace
