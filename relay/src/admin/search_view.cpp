/*
 * Renders the search page from results already found, and translates between SearchBy and the
 * words used in the query. The form comes first and keeps what was asked; a problem or an empty
 * search ends the page there. Otherwise the links follow, with a second form for the next page
 * when there is one.
 */
#include "admin/search_view.h"

#include <array>
#include <utility>

#include "admin/link_rows.h"

namespace {

// The order here is the order in the menu. A SearchBy left out could not be picked in the form.
constexpr std::array<std::pair<SearchBy, const char*>, 4> Choices = {{
    {SearchBy::Host, "网站（含其下的名字）"},
    {SearchBy::Text, "网址中的文字"},
    {SearchBy::Code, "短链代码"},
    {SearchBy::Creator, "创建者标记"},
}};

}  // namespace

std::optional<SearchBy> ParseSearchBy(std::string_view word) {
  // Compares with SearchByWord, so the words are spelled in one place and both directions agree. A
  // new SearchBy must be added to this list too, or its word is not recognised. Case counts:
  // "Host" gives nothing.
  for (const SearchBy by : {SearchBy::Code, SearchBy::Text, SearchBy::Host, SearchBy::Creator}) {
    if (word == SearchByWord(by)) return by;
  }
  return std::nullopt;
}

const char* SearchByWord(SearchBy by) {
  switch (by) {
    case SearchBy::Code:
      return "code";
    case SearchBy::Text:
      return "text";
    case SearchBy::Creator:
      return "creator";
    case SearchBy::Host:
      // Leaves the switch for the return below, which gives the function an answer on every path.
      break;
  }
  return "host";
}

Markup RenderSearch(const SearchResults& results, std::chrono::minutes zoneOffset) {
  // A GET form: a search changes nothing, and its address can be kept.
  Markup main = Markup::Trusted(
      "<h1>查找短链</h1>\n<form method=\"get\" action=\"./search\" class=\"search\" id=\"search-form\">\n"
      "<label>按 <select name=\"by\" id=\"search-by\">");
  for (const auto& [by, label] : Choices) {
    main += Markup::Trusted("<option value=\"");
    main += Markup::Text(SearchByWord(by));
    main += Markup::Trusted(by == results.by ? "\" selected>" : "\">");
    main += Markup::Text(label);
    main += Markup::Trusted("</option>");
  }
  main += Markup::Trusted("</select></label>\n<input type=\"search\" name=\"q\" id=\"search-text\" required value=\"");
  main += Markup::Text(results.wanted);
  main += Markup::Trusted("\" aria-label=\"要查找的内容\">\n<button type=\"submit\" id=\"search-button\">查找</button>\n</form>\n");
  if (!results.problem.empty()) {
    main += Markup::Trusted("<p class=\"notice\" role=\"alert\" id=\"search-problem\">");
    main += Markup::Text(results.problem);
    main += Markup::Trusted("</p>\n");
    return main;
  }
  // No search was made yet, so the form stands alone instead of above an empty table.
  if (results.wanted.empty()) return main;
  main += Markup::Trusted("<p class=\"note\">最新的在前，每页 ");
  main += Markup::Number(static_cast<std::int64_t>(SearchPageSize));
  main += Markup::Trusted(" 条。</p>\n");
  main += LinkTable(results.links, zoneOffset);
  // Repeats the search in hidden fields, so the next page continues the one shown even if the text
  // box above was edited meanwhile.
  if (!results.nextAfter.empty()) {
    main += Markup::Trusted("<form method=\"get\" action=\"./search\" class=\"next-page\">");
    main += HiddenField("by", SearchByWord(results.by));
    main += HiddenField("q", results.wanted);
    main += HiddenField("after", results.nextAfter);
    main += Markup::Trusted("<button type=\"submit\" id=\"next-page\">下一页</button></form>\n");
  }
  return main;
}
