// A batch's page and CSV with the real binary on either engine: a bulk
// post of 1,000 lines gets the address of its batch, whose page and CSV
// list every line with its link and the visits made through the
// redirects, escaped, the CSV read by Python's csv module with its
// formula-like cells made safe; another relay on the same database shows
// the same batch. Ids that are not a batch's are 404 and cost the rate.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "relay_command.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "store_engines.h"
#include "wait_until.h"

namespace {

namespace json = boost::json;
using namespace std::chrono_literals;
constexpr const char* JsonType = "application/json";

template <class Storage>
class BatchPagesTest : public EngineDatabaseTest<Storage> {};

using Engines = testing::Types<SqliteStorage, PostgresStorage>;
TYPED_TEST_SUITE(BatchPagesTest, Engines, EngineNames);

// Lines that a spreadsheet would run as formulas were they left as they
// are; each is refused, and shows as sent.
const std::vector<std::string> FormulaLines = {
    "=HYPERLINK(\"http://evil.example/\",\"x\")",
    "+cmd|' /C calc'!A0",
    "-2+3",
    "@SUM(1+1)*cmd|' /C calc'!A0",
};
const std::string MarkupLine = "http://batch.example/<b>bold</b>,\"quoted\"";
constexpr size_t NamedLine = 5;
constexpr const char* WantedName = "-dash-name";
constexpr size_t LineCount = 1000;
// Line 20 is visited most, lines 10 to 59 i % 7 times.
constexpr size_t TopLine = 20;

std::string UrlOf(size_t line) {
  if (line < FormulaLines.size()) return FormulaLines[line];
  if (line == FormulaLines.size()) return MarkupLine;
  return "http://batch.example/" + std::to_string(line);
}

int VisitsOf(size_t line) {
  if (line == TopLine) return 25;
  return line >= 10 && line < 60 ? static_cast<int>(line % 7) : 0;
}

struct PostedBatch {
  std::string path;                // /b/<id>
  std::vector<std::string> links;  // "" for a refused line
};

PostedBatch PostThousandLines(int port) {
  json::array urls;
  for (size_t i = 0; i < LineCount; ++i) {
    if (i == NamedLine) {
      urls.push_back(json::object{{"url", UrlOf(i)}, {"alias", WantedName}});
    } else {
      urls.push_back(json::string(UrlOf(i)));
    }
  }
  HttpClient client(port);
  const auto reply = client.Post("/api/batch", json::serialize(json::object{{"type", "t.cn"}, {"urls", urls}}), JsonType);
  EXPECT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no answer");
  if (!reply || reply->status != 200) return {};
  const json::value answer = json::parse(reply->body);
  PostedBatch batch;
  batch.path = PathOf(std::string(answer.at("batch").as_string()));
  for (const json::value& line : answer.at("links").as_array()) {
    const json::string* link = line.as_object().if_contains("short") ? &line.at("short").as_string() : nullptr;
    batch.links.push_back(link != nullptr ? std::string(*link) : "");
  }
  return batch;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

std::string Text(const json::value& cell) { return std::string(cell.as_string()); }

// The CSV as Python's csv module reads it.
json::object ReadCsv(const std::string& csv) {
  const CommandOutcome read = RunCommand("/usr/bin/python3", {TESSARO_BATCH_CSV_READER}, csv);
  EXPECT_EQ(read.exitCode, 0) << read.errors;
  return read.exitCode == 0 ? json::parse(read.output).as_object() : json::object();
}

TYPED_TEST(BatchPagesTest, AThousandLineBatchsPageAndCsvShowEveryLineWithItsVisits) {
  const auto relay = LaunchRelay(this->Database());
  const PostedBatch batch = PostThousandLines(relay->port());
  ASSERT_EQ(batch.links.size(), LineCount);
  ASSERT_TRUE(batch.path.starts_with("/b/")) << batch.path;
  EXPECT_EQ(batch.path.size(), 3 + 22u);
  for (size_t i = 0; i < FormulaLines.size(); ++i) EXPECT_EQ(batch.links[i], "") << FormulaLines[i];
  EXPECT_EQ(batch.links[NamedLine], "http://127.0.0.1/" + std::string(WantedName));

  HttpClient visitor(relay->port());
  for (size_t i = 0; i < LineCount; ++i) {
    for (int visit = 0; visit < VisitsOf(i); ++visit) {
      const auto redirect = visitor.Get(PathOf(batch.links[i]));
      ASSERT_TRUE(redirect && redirect->status / 100 == 3) << i;
    }
  }

  HttpClient reader(relay->port());
  const auto page = reader.Get(batch.path);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_EQ(page->Header("Cache-Control"), "no-store");
  EXPECT_EQ(page->Header("X-Robots-Tag"), "noindex, nofollow");
  EXPECT_NE(page->body.find("<meta name=\"robots\" content=\"noindex, nofollow\">"), std::string::npos);
  EXPECT_EQ(Count(page->body, "<tr><td class=\"number\">"), LineCount);
  // What the lines sent is text on the page, never markup.
  EXPECT_EQ(page->body.find("<b>bold</b>"), std::string::npos);
  EXPECT_NE(page->body.find("&lt;b&gt;bold&lt;/b&gt;,&quot;quoted&quot;"), std::string::npos);
  EXPECT_NE(page->body.find("<td class=\"address\">+cmd|&#39; /C calc&#39;!A0</td>"), std::string::npos);
  // Line 21 (number 21) shown with its 25 visits.
  EXPECT_NE(page->body.find(">25</a></td>"), std::string::npos);

  // Sorted by visits, the most visited line comes first, the lines that
  // were never visited keep their order after the others.
  const auto sorted = reader.Get(batch.path + "?sort=visits");
  ASSERT_TRUE(sorted && sorted->status == 200);
  const size_t firstRow = sorted->body.find("<tr><td class=\"number\">");
  EXPECT_EQ(sorted->body.substr(firstRow, 28), "<tr><td class=\"number\">21</t");

  const auto csv = reader.Get(batch.path + ".csv");
  ASSERT_TRUE(csv);
  ASSERT_EQ(csv->status, 200);
  EXPECT_EQ(csv->Header("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv->Header("Cache-Control"), "no-store");
  EXPECT_EQ(csv->Header("X-Robots-Tag"), "noindex, nofollow");
  EXPECT_TRUE(csv->Header("Content-Disposition").starts_with("attachment; filename=\"batch-"));
  const json::object read = ReadCsv(csv->body);
  EXPECT_EQ(read.at("bom"), true);
  EXPECT_EQ(read.at("crlf"), true);
  const json::array& rows = read.at("rows").as_array();
  ASSERT_EQ(rows.size(), LineCount + 1);
  const json::array& header = rows[0].as_array();
  ASSERT_EQ(header.size(), 4u + 30 + 1);
  EXPECT_EQ(Text(header[0]), "address");
  EXPECT_EQ(Text(header[1]), "link");
  EXPECT_EQ(Text(header[2]), "created");
  EXPECT_EQ(Text(header[3]), "visits");
  EXPECT_EQ(Text(header[34]), "error");
  const std::string created(rows[1].as_array()[2].as_string());
  EXPECT_EQ(created.size(), std::string("2027-01-04T10:00:00+08:00").size()) << created;
  for (size_t i = 0; i < LineCount; ++i) {
    SCOPED_TRACE(UrlOf(i));
    const json::array& row = rows[i + 1].as_array();
    ASSERT_EQ(row.size(), header.size());
    EXPECT_EQ(Text(row[2]), created);
    if (i < FormulaLines.size()) {
      // Shown as text: the apostrophe keeps a spreadsheet from running it.
      EXPECT_EQ(Text(row[0]), "'" + FormulaLines[i]);
      EXPECT_EQ(Text(row[1]), "");
      EXPECT_EQ(Text(row[3]), "");
      EXPECT_NE(Text(row[34]), "");
      continue;
    }
    EXPECT_EQ(Text(row[0]), UrlOf(i));
    EXPECT_EQ(Text(row[1]), batch.links[i]);
    EXPECT_EQ(Text(row[3]), std::to_string(VisitsOf(i)));
    // All the visits fell today, the last day.
    EXPECT_EQ(Text(row[33]), std::to_string(VisitsOf(i)));
    EXPECT_EQ(Text(row[32]), "0");
    EXPECT_EQ(Text(row[34]), "");
  }

  // Another relay on the database shows the same batch, its visits once
  // written.
  const auto other = LaunchRelay(this->Database());
  HttpClient otherReader(other->port());
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto again = otherReader.Get(batch.path + ".csv");
        return again && again->status == 200 && again->body == csv->body;
      },
      10s));
}

TEST(BatchPages, IdsOfNoBatchAre404LikeAnyUnknownPathAndCostTheRate) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--limit-loopback", "yes", "--rate-limit", "1", "--rate-burst", "5"});
  HttpClient maker(relay->port());
  maker.ConnectFrom("127.0.0.2");
  const auto made = maker.Post("/api/batch", R"({"type": "t.cn", "urls": ["http://one.example/"]})", JsonType);
  ASSERT_TRUE(made && made->status == 200);
  const std::string path = PathOf(std::string(json::parse(made->body).at("batch").as_string()));
  EXPECT_EQ(maker.Get(path)->status, 200);

  HttpClient guesser(relay->port());
  const auto unknown = guesser.Get("/no/such/path");
  ASSERT_TRUE(unknown && unknown->status == 404);
  const std::vector<std::string> guesses = {
      path.substr(0, path.size() - 1) + (path.back() == 'A' ? "B" : "A"),  // a well-formed id of no batch
      path.substr(0, path.size() - 1),                                     // one character short
      path + "A",                                                          // one too many
      path.substr(0, path.size() - 1) + "-",                               // no id's character
      path.substr(0, path.size() - 1) + "B.csv",
  };
  for (const std::string& guess : guesses) {
    SCOPED_TRACE(guess);
    const auto answer = guesser.Get(guess);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->body, unknown->body);
  }
  // The burst is spent: the next look is refused, the batch's own too,
  // however right its id, while another client still gets it.
  const auto limited = guesser.Get(path);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status, 429);
  HttpClient owner(relay->port());
  owner.ConnectFrom("127.0.0.3");
  EXPECT_EQ(owner.Get(path + ".csv")->status, 200);

  // Crawlers are kept off, and nothing but the results leads there.
  const auto robots = owner.Get("/robots.txt");
  ASSERT_TRUE(robots);
  EXPECT_NE(robots->body.find("\nDisallow: /b/\n"), std::string::npos);
  const auto bulk = owner.Get("/");
  ASSERT_TRUE(bulk && bulk->status == 200);
  EXPECT_EQ(bulk->body.find("b/"), std::string::npos);
}

TEST(BatchPages, ABulkPageFormsResultsLinkToTheirBatchAndNoBatchIsKeptWithBatchDaysZero) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"));
  HttpClient client(relay->port());
  const auto page = client.Post("/", "type=t.cn&urls=http%3A%2F%2Fform.example%2F", FormType);
  ASSERT_TRUE(page && page->status == 200);
  const size_t link = page->body.find("<a id=\"batch-link\" href=\"b/");
  ASSERT_NE(link, std::string::npos);
  const std::string id = page->body.substr(link + std::string("<a id=\"batch-link\" href=\"b/").size(), 22);
  const auto batch = client.Get("/b/" + id);
  ASSERT_TRUE(batch && batch->status == 200);
  EXPECT_NE(batch->body.find("http://form.example/"), std::string::npos);
  ASSERT_EQ(relay->KillAndWait(SIGTERM), 0);
  // The sweep drops what was made before its second, so it must have passed.
  const auto made = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  ASSERT_TRUE(WaitUntil([&] { return std::chrono::system_clock::now() >= made + 1s; }, 3s));

  const auto keepingNone = LaunchRelay(directory.File("links.db"), {"--batch-days", "0"});
  HttpClient again(keepingNone->port());
  const auto plain = again.Post("/api/batch", R"({"type": "t.cn", "urls": ["http://one.example/"]})", JsonType);
  ASSERT_TRUE(plain && plain->status == 200);
  EXPECT_FALSE(json::parse(plain->body).as_object().contains("batch"));
  // Its sweep dropped the batch kept before.
  EXPECT_TRUE(WaitUntil([&] { return again.Get("/b/" + id)->status == 404; }, 10s));
}

}  // namespace
