/*
 * Builds the bulk page from a BulkPageView, with what was sent filled into the form again. One
 * template serves an empty form, a refused post and a table of results; an absent notice or result
 * becomes empty markup, because FillTemplate wants a value for every slot. Results walks the
 * shortened lines once and builds both the table's rows and the plain text to copy. Addresses,
 * names and messages are escaped on the way in, while the page's own literals enter as they are.
 */
#include "web/bulk_page.h"

#include <algorithm>

#include "core/gbk_to_utf8.h"
#include "core/zone_time.h"
#include "service/type_tokens.h"
#include "web/page_layout.h"
#include "web/web_files.h"

namespace {

// Goes into the page unescaped, so it must stay a literal of HTML.
constexpr const char* NameHint =
    "<p class=\"hint\" id=\"name-hint\">想要自己的短链名？在网址后空一格写上它（4 到 32 个字母、数字、- 或 _），"
    "如 <code>example.com/sale sale-2027</code>。</p>\n";

// The operator's bound on every link's life, said beside the fields.
Markup LifetimeHint(std::uint32_t days) {
  // Below, one value fills both places named `days`: with 30, the hint gives 30 as the longest
  // life and as the one a link gets when the field is empty.
  if (days == 0) return Markup();
  return FillTemplate("本服务的短链最长有效 <span id=\"max-lifetime\">{{days}}</span> 天，不填有效期即为 {{days}} 天。",
                      {{"days", Markup::Number(days)}});
}

// One radio button per service; an unknown type picks none.
Markup TypeChoices(const std::string& picked) {
  Markup choices;
  for (std::string_view type : TypeTokens) {
    // The match is exact, case included. `picked` is only compared, and what is written out is the
    // token from the list.
    choices += FillTemplate(
        R"(<label><input type="radio" name="type" value="{{type}}"{{checked}}> {{type}}</label>)"
        "\n",
        {{"type", Markup::Text(type)}, {"checked", Markup::Trusted(type == picked ? " checked" : "")}});
  }
  return choices;
}

// The QR code of a link the relay serves; other links have none here.
Markup QrCell(const std::string& code) {
  // The empty cell keeps the row at as many columns as the others.
  if (code.empty()) return Markup::Trusted("<td class=\"qr\"></td>");
  return FillTemplate(
      R"(<td class="qr"><a href="{{code}}.svg"><img src="{{code}}.svg" width="96" height="96" loading="lazy" )"
      R"(alt="短链 {{code}} 的二维码"></a></td>)",
      {{"code", Markup::Text(code)}});
}

Markup ResultRow(size_t number, const ShortenedLine& line, const std::string& code) {
  // The test decides which half of the answer is read: value() of a link that was made, refusal()
  // of one that was not.
  const Markup answer =
      line.link.ok()
          ? FillTemplate("<td class=\"link\">{{link}}</td>", {{"link", Markup::Link(line.link.value())}})
          : FillTemplate("<td class=\"error\">{{error}}</td>", {{"error", Markup::Text(RefusalText(line.link.refusal()))}});
  return FillTemplate(
      "<tr><td class=\"number\">{{number}}</td><td class=\"address\">{{url}}</td>{{answer}}{{qr}}</tr>\n",
      {{"number", Markup::Number(static_cast<std::int64_t>(number))},
       {"url", Markup::Text(line.name.empty() ? line.url : line.url + " " + line.name)},
       {"answer", answer},
       {"qr", QrCell(code)}});
}

// The rows, and the box of links to copy: one line per row, in the same
// order, a refused row's line left empty, so that line N of the copy is
// always the link of address N.
Markup BatchNote(const std::optional<BulkBatchLink>& batch) {
  if (!batch) return Markup();
  return FillTemplate(
      "<p class=\"batch\">这批短链的访问统计（可下载为表格）：<a id=\"batch-link\" href=\"{{path}}\">{{address}}</a><br>"
      "<span class=\"hint\">只有知道这个地址的人能打开它，请自己保存好。</span></p>\n",
      {{"path", Markup::Text(batch->path)}, {"address", Markup::Text(batch->address)}});
}

Markup Results(const std::vector<ShortenedLine>& lines, const std::vector<std::string>& codes,
               const std::optional<BulkBatchLink>& batch) {
  Markup rows;
  std::string links;
  std::int64_t linkCount = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // There may be fewer codes than lines, or none at all; a line past their end gets no QR code.
    rows += ResultRow(i + 1, lines[i], i < codes.size() ? codes[i] : std::string());
    // Added before refused lines are skipped, so that they too take up a line: A, refused, C give
    // A, an empty line and C.
    if (i > 0) links += '\n';
    if (!lines[i].link.ok()) continue;
    ++linkCount;
    links += lines[i].link.value();
  }
  const std::int64_t count = static_cast<std::int64_t>(lines.size());
  // `link_rows` follows the number of addresses but stays within 2 to 12: 1 address gives 2, 5
  // give 5 and 40 give 12.
  return FillTemplate(WebFile("bulk_results.html"),
                      {{"count", Markup::Number(count)},
                       {"refused", Markup::Number(count - linkCount)},
                       {"batch", BatchNote(batch)},
                       {"rows", rows},
                       {"link_rows", Markup::Number(std::clamp<std::int64_t>(count, 2, 12))},
                       {"links", Markup::Text(links)},
                       {"link_count", Markup::Number(linkCount)}});
}

}  // namespace

std::string RenderBulkPage(const BulkPageView& view) {
  const Markup notice =
      view.refusal ? FillTemplate("<p class=\"notice\" role=\"alert\">{{text}}</p>\n",
                                  {{"text", Markup::Text(RefusalText(*view.refusal))}})
                   : Markup();
  // The sent text is escaped, so an address holding `</textarea>` or a quote cannot end the field
  // it is shown in.
  const Markup main = FillTemplate(WebFile("bulk.html"),
                                   {{"max_lines", Markup::Number(static_cast<std::int64_t>(MaxBatchUrls))},
                                    {"urls", Markup::Text(view.urls)},
                                    {"name_hint", Markup::Trusted(view.namesAllowed ? NameHint : "")},
                                    {"expires", Markup::Text(view.expires)},
                                    {"max_visits", Markup::Text(view.maxVisits)},
                                    {"zone", Markup::Text(ZoneName(view.zoneOffset))},
                                    {"lifetime", LifetimeHint(view.maxLifetimeDays)},
                                    {"types", TypeChoices(view.type)},
                                    {"notice", notice},
                                    {"results", view.results ? Results(*view.results, view.ownCodes, view.batch) : Markup()}});
  return RenderLayout("批量缩短网址", Markup::Trusted("<script src=\"static/bulk.js\" defer></script>\n"), main);
}
