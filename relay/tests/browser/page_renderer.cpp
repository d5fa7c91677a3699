// Renders the relay's pages for the browser tests, standing in for the
// routes until they serve them:
//   page_renderer files DIR BASE   writes DIR/index.html (the empty bulk
//                                  page), DIR/info.html, DIR/missing.html,
//                                  DIR/static/* and DIR/headers.txt
//   page_renderer bulk-post BASE   reads a POST / body on standard input and
//                                  writes the status line and the page
// BASE is where short links point (http://127.0.0.1:PORT/). Short links
// are made up in input order; an address naming a scheme other than http
// or https is refused, as the relay refuses it.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "ascii_text.h"
#include "bulk_form.h"
#include "bulk_page.h"
#include "gbk_messages.h"
#include "info_page.h"
#include "page_headers.h"
#include "static_files.h"
#include "utc_time.h"
#include "utf8_text.h"

namespace {

constexpr const char* HostileAddress =
    R"(http://example.com/?q=<script>alert('x')</script>&a="b"&c="><img src=x onerror=alert(1)>)";

void Write(const std::filesystem::path& path, std::string_view content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

Checked<std::string> StandInShorten(const std::string& line, const std::string& base, int& minted) {
  const std::string address = LowerAscii(TrimWhiteSpace(line));
  const size_t scheme = address.find("://");
  if (scheme != std::string::npos && address.substr(0, scheme) != "http" && address.substr(0, scheme) != "https") {
    return Refusal{400, message::BadScheme};
  }
  return base + "Code" + std::to_string(100 + minted++);
}

int WriteFiles(const std::filesystem::path& directory, const std::string& base) {
  using namespace std::chrono;
  const sys_days today = UtcDay(system_clock::now());
  // Eleven days with visits in the chart, and 12 visits before it.
  LinkVisits visits{12, {}};
  for (int back = 0; back < ChartDays; back += 3) visits.daily.push_back({today - days(29 - back), 1 + back % 7});
  visits.daily.push_back({today, 5});
  for (const DailyVisits& day : visits.daily) visits.total += day.visits;
  const LinkFigures figures{"Code100", "t.cn", HostileAddress, base + "Code100",
                            floor<seconds>(system_clock::now()) - hours(50), visits, today};
  Write(directory / "index.html", RenderBulkPage({}));
  Write(directory / "info.html", RenderInfoPage(figures));
  Write(directory / "missing.html", RenderNotFoundPage());
  for (const char* path : {"/static/bulk.js", "/static/pages.css"}) {
    const auto file = FindStaticFile(path);
    Write(directory / std::string(path).substr(1), file->body);
  }
  std::string headers;
  for (const HeaderField& field : PageSecurityHeaders) {
    headers += std::string(field.name) + ": " + std::string(field.value) + "\n";
  }
  Write(directory / "headers.txt", headers);
  return 0;
}

int AnswerBulkPost(const std::string& base) {
  const std::string body{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  const BulkSubmission submission = ParseBulkSubmission(body);
  BulkPageView view{submission.urls, submission.type, std::nullopt, std::nullopt};
  int status = 200;
  if (!submission.request.ok()) {
    status = submission.request.refusal().status;
    view.refusal = submission.request.refusal();
  } else {
    int minted = 0;
    std::vector<ShortenedLine> lines;
    for (const std::string& url : submission.request.value().urls) {
      lines.push_back({url, StandInShorten(url, base, minted)});
    }
    view.results = std::move(lines);
  }
  std::cout << status << "\n" << RenderBulkPage(view);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "files" && argc == 4) return WriteFiles(argv[2], argv[3]);
  if (command == "bulk-post" && argc == 3) return AnswerBulkPost(argv[2]);
  std::cerr << "usage: page_renderer files DIR BASE | bulk-post BASE\n";
  return 2;
}
