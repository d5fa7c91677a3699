/*
 * Turns the figures of one batch into an HTML page or a CSV table. Both walk the lines by index,
 * and `figures.visits` runs parallel to `figures.record.lines`, so it must hold an entry for every
 * line, refused ones included. The page works out its order as a list of indices and draws one row
 * per index, leaving the figures untouched. Both take their day columns from LastDays with
 * `figures.today`, so that heads and cells line up.
 */
#include "web/batch_page.h"

#include <algorithm>
#include <numeric>

#include "core/form_decoding.h"
#include "core/utc_time.h"
#include "core/utf8_repair.h"
#include "core/zone_time.h"
#include "service/link_details.h"
#include "web/page_layout.h"
#include "web/web_files.h"

namespace {

// The page is one folder down from the relay's own paths.
constexpr std::string_view Root = "../";

// Cuts off the year and its dash, so 2027-03-09 is shown as 03-09; the column heads keep the whole
// day in their datetime attribute.
std::string ShortDay(std::chrono::sys_days day) { return FormatDay(day).substr(5); }

// The lines' numbers in the order shown: by visits, most first, lines of
// equal visits in their order; links the relay does not count last.
std::vector<size_t> OrderOf(const BatchFigures& figures, BatchOrder order) {
  std::vector<size_t> shown(figures.record.lines.size());
  std::iota(shown.begin(), shown.end(), 0);
  if (order == BatchOrder::Visits) {
    // An empty code counts as -1, below a link with 0 visits. Totals of 3, uncounted, 0 and 3 give
    // the keys 3, -1, 0, 3 and so the indices 0, 3, 2, 1; the stable sort keeps 0 before 3.
    const auto key = [&figures](size_t i) {
      return figures.record.lines[i].code.empty() ? -1 : figures.visits[i].total;
    };
    std::stable_sort(shown.begin(), shown.end(), [&key](size_t a, size_t b) { return key(a) > key(b); });
  }
  return shown;
}

Markup Sorting(const std::string& id, BatchOrder order) {
  // The way back to the lines' order names the page by its id, since a relative address with a
  // path drops the query; an empty href would keep `?sort=visits`.
  const Markup byLines = order == BatchOrder::Lines
                             ? Markup::Trusted("<strong aria-current=\"page\">原顺序</strong>")
                             : FillTemplate("<a id=\"sort-lines\" href=\"{{id}}\">原顺序</a>", {{"id", Markup::Text(id)}});
  const Markup byVisits = order == BatchOrder::Visits
                              ? Markup::Trusted("<strong aria-current=\"page\">访问最多的在前</strong>")
                              : Markup::Trusted("<a id=\"sort-visits\" href=\"?sort=visits\">访问最多的在前</a>");
  Markup both = byLines;
  both += Markup::Trusted(" · ");
  both += byVisits;
  return both;
}

// `i` is the line's index in the record, not its place on the page, so its number stays the same
// under either order. Whatever its kind, a row fills the same columns: number, address, link,
// visits and one per day.
Markup Row(const BatchFigures& figures, size_t i, const std::vector<DailyVisits>& days) {
  const BatchRecordLine& line = figures.record.lines[i];
  Markup cells;
  if (!line.error.empty()) {
    // The error spans the link, the visits and the days, hence the 2: with 7 days it would be 9
    // columns. An uncounted link has its own link cell and spans one less.
    cells = FillTemplate("<td class=\"error\" colspan=\"{{span}}\">{{error}}</td>",
                         {{"span", Markup::Number(static_cast<std::int64_t>(days.size()) + 2)},
                          {"error", Markup::Text(line.error)}});
  } else {
    cells = FillTemplate("<td class=\"link\">{{link}}</td>", {{"link", Markup::Link(line.link)}});
    if (line.code.empty()) {
      cells += FillTemplate("<td class=\"count uncounted\" colspan=\"{{span}}\">不由本服务计数</td>",
                            {{"span", Markup::Number(static_cast<std::int64_t>(days.size()) + 1)}});
    } else {
      cells += FillTemplate("<td class=\"count\"><a href=\"{{root}}{{code}}+\">{{total}}</a></td>",
                            {{"root", Markup::Text(Root)},
                             {"code", Markup::Text(line.code)},
                             {"total", Markup::Number(figures.visits[i].total)}});
      for (const DailyVisits& day : LastDays(figures.visits[i], figures.today)) {
        cells += FillTemplate(day.visits == 0 ? "<td class=\"day none\">{{n}}</td>" : "<td class=\"day\">{{n}}</td>",
                              {{"n", Markup::Number(day.visits)}});
      }
    }
  }
  return FillTemplate(
      "<tr><td class=\"number\">{{number}}</td><td class=\"address\">{{url}}</td>{{cells}}</tr>\n",
      {{"number", Markup::Number(static_cast<std::int64_t>(i) + 1)},
       {"url", Markup::Text(line.name.empty() ? line.url : line.url + " " + line.name)},
       {"cells", cells}});
}

}  // namespace

BatchOrder BatchOrderOf(std::string_view query) {
  const auto fields = ParseForm(query);
  if (!fields) return BatchOrder::Lines;
  const auto sort = fields->find("sort");
  return sort != fields->end() && sort->second == "visits" ? BatchOrder::Visits : BatchOrder::Lines;
}

std::string RenderBatchPage(const BatchPageView& view) {
  const BatchFigures& figures = view.figures;
  // Empty visits give the days alone, to head the columns; Row asks LastDays again for a line's
  // counts, with the same `today`.
  const std::vector<DailyVisits> days = LastDays(LinkVisits{}, figures.today);
  Markup heads;
  for (const DailyVisits& day : days) {
    heads += FillTemplate("<th class=\"day\"><time datetime=\"{{iso}}\">{{day}}</time></th>",
                          {{"iso", Markup::Text(FormatDay(day.day))}, {"day", Markup::Text(ShortDay(day.day))}});
  }
  Markup rows;
  std::int64_t total = 0, recent = 0, refused = 0;
  for (size_t i = 0; i < figures.record.lines.size(); ++i) {
    if (!figures.record.lines[i].error.empty()) ++refused;
    total += figures.visits[i].total;
    for (const DailyVisits& day : figures.visits[i].daily) recent += day.visits;
  }
  for (size_t i : OrderOf(figures, view.order)) rows += Row(figures, i, days);
  // The names in this list and the slots in batch.html must match both ways, or FillTemplate
  // throws and no page is made.
  const Markup main = FillTemplate(
      WebFile("batch.html"),
      {{"created_iso", Markup::Text(FormatIsoZoneTime(figures.record.created, view.zoneOffset))},
       {"created", Markup::Text(FormatZoneTime(figures.record.created, view.zoneOffset))},
       {"type", Markup::Text(figures.record.type)},
       {"count", Markup::Number(static_cast<std::int64_t>(figures.record.lines.size()))},
       {"refused", Markup::Number(refused)},
       {"visits", Markup::Number(total)},
       {"chart_days", Markup::Number(ChartDays)},
       {"recent", Markup::Number(recent)},
       {"id", Markup::Text(figures.record.id)},
       {"sorting", Sorting(figures.record.id, view.order)},
       {"day_heads", heads},
       {"rows", rows},
       {"first_day", Markup::Text(FormatDay(days.front().day))},
       {"today", Markup::Text(FormatDay(figures.today))},
       {"zone", Markup::Text(ZoneName(view.zoneOffset))},
       {"keep_days", Markup::Number(view.keepDays)}});
  // Nothing of it is for search engines, nor to be followed from it.
  return RenderLayout("批次的访问统计", Markup::Trusted("<meta name=\"robots\" content=\"noindex, nofollow\">\n"), main,
                      Root);
}

// The text is repaired first, so that the check for a formula sees the first byte as it will be
// written. Quotes inside are doubled: `a"b` becomes `"a""b"`, and `=1+1` becomes `"'=1+1"`.
std::string CsvCell(std::string_view text) {
  const std::string repaired = RepairUtf8(text);
  std::string cell = "\"";
  // What spreadsheets start a formula with, or skip over before one.
  if (!repaired.empty() && std::string_view("=+-@\t\r").find(repaired.front()) != std::string_view::npos) cell += '\'';
  for (const char c : repaired) {
    if (c == '"') cell += '"';
    cell += c;
  }
  return cell + "\"";
}

std::string BatchCsv(const BatchFigures& figures, std::chrono::minutes zoneOffset) {
  const std::vector<DailyVisits> days = LastDays(LinkVisits{}, figures.today);
  // Without this mark some spreadsheet programs read the file in a local code page and garble its
  // Chinese text.
  std::string csv = "\xEF\xBB\xBF";
  // Every cell is written with a comma after it, and the CR overwrites the row's last comma. Call
  // it only right after a cell, or it would eat other text.
  const auto endRow = [&csv] {
    csv.back() = '\r';
    csv += '\n';
  };
  for (const char* head : {"address", "link", "created", "visits"}) csv += CsvCell(head) + ",";
  for (const DailyVisits& day : days) csv += CsvCell(FormatDay(day.day)) + ",";
  csv += CsvCell("error") + ",";
  endRow();
  const std::string created = FormatIsoZoneTime(figures.record.created, zoneOffset);
  for (size_t i = 0; i < figures.record.lines.size(); ++i) {
    const BatchRecordLine& line = figures.record.lines[i];
    // A line without a code gets empty cells rather than 0, which would read as a link nobody
    // visited. The cells are still written, to keep `error` in its column.
    const bool counted = !line.code.empty();
    csv += CsvCell(line.url) + ",";
    csv += CsvCell(line.link) + "," + CsvCell(created) + ",";
    csv += CsvCell(counted ? std::to_string(figures.visits[i].total) : "") + ",";
    const std::vector<DailyVisits> lineDays = LastDays(figures.visits[i], figures.today);
    for (const DailyVisits& day : lineDays) csv += CsvCell(counted ? std::to_string(day.visits) : "") + ",";
    csv += CsvCell(line.error) + ",";
    endRow();
  }
  return csv;
}
