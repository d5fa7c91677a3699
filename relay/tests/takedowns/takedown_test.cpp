// Taking links down on either engine, with the real binary as operators
// run it: two relays over one database, a link cached by both, then the
// block command: both answer 410 within a couple of seconds, count no
// visit, show the block on the link's page and JSON and refuse the
// address anew; unblock restores the redirect. The commands change a
// list of codes whole or not at all, and reports from the public are
// stored, limited, listed and closed by a block.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>

#include <chrono>
#include <cstdio>
#include <memory>

#include "core/gbk_messages.h"
#include "core/gbk_to_utf8.h"
#include "free_port.h"
#include "relay_command.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "store_engines.h"
#include "text_count.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
namespace json = boost::json;

// The relays poll the blocks once a second; the rest is room for a
// loaded machine.
constexpr auto BlockSeenBound = 8s;
constexpr const char* BrowserAccept = "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char* JsonType = "application/json";

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The tab-separated fields of one line of a command's output.
std::vector<std::string> FieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}


template <class Storage>
class TakedownTest : public EngineDatabaseTest<Storage> {
 protected:
  using EngineDatabaseTest<Storage>::Database;

  std::unique_ptr<RelayProcess> Start(const std::vector<std::string>& options = {}) {
    auto relay = std::make_unique<RelayProcess>(RelayArguments(Database(), options));
    EXPECT_NE(relay->port(), 0) << relay->ErrorOutput();
    return relay;
  }

  CommandOutcome Command(std::vector<std::string> arguments) const {
    arguments.push_back("--db");
    arguments.push_back(Database());
    return RunRelayCommand(arguments);
  }

  static std::string Mint(int port, const std::string& url) {
    HttpClient client(port);
    const auto link = client.Post("/url.php", "url=" + url + "&type=t.cn", FormType);
    EXPECT_TRUE(link && link->status == 200) << (link ? link->body : "no answer");
    return link ? PathOf(link->body).substr(1) : "";
  }

  static json::object LinkJson(int port, const std::string& code) {
    HttpClient client(port);
    const auto answer = client.Get("/api/links/" + code);
    EXPECT_TRUE(answer && answer->status == 200);
    return answer ? json::parse(answer->body).as_object() : json::object();
  }

  static std::int64_t VisitsShown(int port, const std::string& code) {
    return LinkJson(port, code).at("visits").as_int64();
  }

  // One report of `code` sent to `port` from `client`.
  static std::optional<HttpReply> ReportFrom(int port, const std::string& client, const std::string& code,
                                             const std::string& reason = "phishing") {
    HttpClient sender(port);
    sender.ConnectFrom(client);
    return sender.Post("/api/report", R"({"link":")" + code + R"(","reason":")" + reason + R"("})", JsonType);
  }

  // SQL text of the character `code`, as the engine writes it.
  static std::string Char(int code) {
    return std::string(Storage::OnServer ? "chr(" : "char(") + std::to_string(code) + ")";
  }
};

using Engines = testing::Types<SqliteStorage, PostgresStorage>;
TYPED_TEST_SUITE(TakedownTest, Engines, EngineNames);

TYPED_TEST(TakedownTest, ABlockReachesEveryRelayAtOnceAndUnblockRestoresTheRedirect) {
  const auto first = this->Start();
  const auto second = this->Start();
  const std::string address = "http://phish.example/login?next=bank";
  const std::string code = this->Mint(first->port(), address);
  // Followed through both, so that both hold it in their caches.
  for (const auto* relay : {first.get(), second.get()}) {
    HttpClient client(relay->port());
    ASSERT_EQ(client.Get("/" + code)->status, 301);
  }
  // Every visit so far written, so that each relay shows the same count.
  ASSERT_TRUE(WaitUntil([&] { return this->VisitsShown(first->port(), code) == 2 &&
                                     this->VisitsShown(second->port(), code) == 2; },
                        BlockSeenBound));

  const CommandOutcome blocked = this->Command({"block", code, "--reason", "仿冒银行 <script>alert(1)</script>"});
  ASSERT_EQ(blocked.exitCode, 0) << blocked.errors;
  EXPECT_NE(blocked.output.find("blocked 1 link"), std::string::npos) << blocked.output;
  for (const auto* relay : {first.get(), second.get()}) {
    EXPECT_TRUE(WaitUntil([&] { return StatusOf(relay->port(), "HEAD", "/" + code) == 410; }, BlockSeenBound));
  }

  for (const auto* relay : {first.get(), second.get()}) {
    HttpClient program(relay->port());
    const auto line = program.Get("/" + code);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status, 410);
    EXPECT_EQ(line->body, message::LinkBlocked);
    EXPECT_EQ(line->Header("Location"), "");
    EXPECT_EQ(program.Head("/" + code)->status, 410);

    HttpClient browser(relay->port());
    browser.AddHeader(BrowserAccept);
    const auto page = browser.Get("/" + code);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 410);
    EXPECT_TRUE(page->Header("Content-Type").starts_with("text/html")) << page->Header("Content-Type");
    EXPECT_NE(page->body.find("仿冒银行 &lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << page->body;
    EXPECT_EQ(page->body.find("<script>"), std::string::npos);
    EXPECT_EQ(page->body.find("phish.example"), std::string::npos);
    EXPECT_NE(page->body.find("href=\"./report\""), std::string::npos);

    // The visits above counted nothing; the page and JSON say blocked and
    // hide the address.
    const json::object link = this->LinkJson(relay->port(), code);
    EXPECT_EQ(link.at("visits").as_int64(), 2);
    EXPECT_EQ(link.at("blocked"), json::value(true));
    EXPECT_EQ(link.at("reason").as_string(), "仿冒银行 <script>alert(1)</script>");
    EXPECT_FALSE(link.contains("address"));
    const auto info = browser.Get("/" + code + "+");
    ASSERT_TRUE(info && info->status == 200);
    EXPECT_NE(info->body.find("已停用"), std::string::npos);
    EXPECT_EQ(info->body.find("phish.example"), std::string::npos);

    // The same address asked for anew gets a refusal, not the blocked link.
    const auto again = program.Post("/url.php", "url=" + address + "&type=t.cn", FormType);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 403);
    EXPECT_EQ(again->body, message::AddressBlocked);
    const auto batch = program.Post("/api/batch", R"({"type":"t.cn","urls":[")" + address + R"(","http://fine.example/"]})",
                                    JsonType);
    ASSERT_TRUE(batch && batch->status == 200);
    const json::array lines = json::parse(batch->body).at("links").as_array();
    EXPECT_TRUE(lines.at(0).as_object().contains("error")) << batch->body;
    EXPECT_TRUE(lines.at(1).as_object().contains("short")) << batch->body;
  }

  const CommandOutcome shown = this->Command({"show", code});
  ASSERT_EQ(shown.exitCode, 0) << shown.errors;
  const std::vector<std::string> fields = FieldsOf(LinesOf(shown.output).at(0));
  ASSERT_GE(fields.size(), 7u) << shown.output;
  EXPECT_EQ(fields[0], code);
  EXPECT_EQ(fields[2], address);
  EXPECT_EQ(fields[4], "2");
  EXPECT_EQ(fields[5], "blocked");

  const CommandOutcome unblocked = this->Command({"unblock", code});
  ASSERT_EQ(unblocked.exitCode, 0) << unblocked.errors;
  for (const auto* relay : {first.get(), second.get()}) {
    EXPECT_TRUE(WaitUntil([&] { return StatusOf(relay->port(), "HEAD", "/" + code) == 301; }, BlockSeenBound));
    EXPECT_FALSE(this->LinkJson(relay->port(), code).at("blocked").as_bool());
  }
}

TYPED_TEST(TakedownTest, CommandsChangeAListWholeOrNotAtAll) {
  const auto relay = this->Start();
  const std::string a = this->Mint(relay->port(), "http://one.example/");
  const std::string b = this->Mint(relay->port(), "http://two.example/");

  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* says;  // on standard error
  };
  const Case cases[] = {
      {{"block", a, "Nope9999", "--reason", "x"}, 1, "no link with code Nope9999"},
      {{"block", a, "not a code"}, 1, "not a code"},
      {{"block"}, 2, "wants CODE"},
      {{"block", a, "--reson", "x"}, 2, "unknown option --reson"},
      {{"unblock", b, "Nope9999"}, 1, "no link with code Nope9999"},
      {{"show", "Nope9999"}, 1, "no link with code Nope9999"},
      {{"recent", "0"}, 2, "N wants"},
      {{"find", "x", "--limit", "many"}, 2, "--limit wants"},
  };
  for (const Case& c : cases) {
    const CommandOutcome result = this->Command(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments.front() << ": " << result.errors;
    EXPECT_NE(result.errors.find(c.says), std::string::npos) << result.errors;
  }
  // Nothing of the refused lists was applied.
  for (const std::string& code : {a, b}) {
    const CommandOutcome shown = this->Command({"show", code});
    EXPECT_EQ(FieldsOf(shown.output).at(5).substr(0, 6), "active") << shown.output;
  }
  const CommandOutcome both = this->Command({"block", a, b});
  ASSERT_EQ(both.exitCode, 0) << both.errors;
  const CommandOutcome again = this->Command({"block", a});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.output.find("blocked already: " + a), std::string::npos) << again.output;
}

TYPED_TEST(TakedownTest, ADatabaseOutOfReachIsOneClearLineAndAFailure) {
  std::string database;
  if constexpr (TypeParam::OnServer) {
    database = "postgresql://postgres@127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/none";
  } else {
    database = this->storage_->directory.File("missing.db");
  }
  const CommandOutcome result = RunRelayCommand({"block", "Abc1234", "--db", database});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(LinesOf(result.errors).size(), 1u) << result.errors;
  EXPECT_NE(result.errors.find("tessaro-relay block:"), std::string::npos) << result.errors;
}

// A blocked address is refused anew in every spelling of the same page,
// and a block already in the database whose address is not in that one
// spelling still is; a different page on the same host is not blocked.
TYPED_TEST(TakedownTest, ABlockRefusesEverySpellingOfItsAddressAnew) {
  const auto relay = this->Start();
  const std::string plain = this->Mint(relay->port(), "http://phish.example/login");
  const std::string dotted = this->Mint(relay->port(), "http://Other.Example.:80/a/b?");
  const CommandOutcome blocked = this->Command({"block", plain, dotted});
  ASSERT_EQ(blocked.exitCode, 0) << blocked.errors;
  const auto status = [&](const std::string& url) {
    HttpClient client(relay->port());
    const auto answer = client.Post("/url.php", "url=" + url + "&type=t.cn", FormType);
    if (answer && answer->status == 403) {
      EXPECT_EQ(answer->body, message::AddressBlocked) << url;
    }
    return answer ? answer->status : 0;
  };
  ASSERT_TRUE(WaitUntil([&] { return status("http://phish.example/login") == 403; }, BlockSeenBound));
  for (const char* url : {"http://phish.example./login", "http://phish.example/login?", "http://phish.example/login%23",
                          "http://phish.example/%6Cogin", "http://phish.example/./login", "HTTP://PHISH.EXAMPLE/login",
                          "http://phish.example:80/login", "http://phish.example/x/../login", "http://other.example/a/b",
                          "http://other.example/a/./b%3F"}) {
    // "%23" and "%3F" stand for the '#' and '?' the form would otherwise
    // take as its own.
    EXPECT_EQ(status(url), 403) << url;
  }
  for (const char* url : {"http://phish.example/Login", "http://phish.example/login?next=1",
                          "http://phish.example:8080/login", "https://phish.example/login"}) {
    EXPECT_EQ(status(url), 200) << url;
  }
}

TYPED_TEST(TakedownTest, FindByHostOrTextRecentAndShowListOneLinkALineNewestFirst) {
  const auto relay = this->Start();
  const std::string old = this->Mint(relay->port(), "http://bad.example/a");
  const std::string sub = this->Mint(relay->port(), "http://login.bad.example/b");
  const std::string other = this->Mint(relay->port(), "http://good.example/bad.example");
  const std::string lookalike = this->Mint(relay->port(), "http://notbank.example/?bank.example");
  const std::string ported = this->Mint(relay->port(), "https://www.bank.example.:8443/x");
  const std::string mapped = this->Mint(relay->port(), "http://[::ffff:1.2.3.4]/m");
  const std::string dotted = this->Mint(relay->port(), "http://1.2.3.4:8080/d");
  const std::string chinese = this->Mint(relay->port(), "http://例子.测试/x");
  const std::string newest = this->Mint(relay->port(), "http://elsewhere.example/");

  const auto codes = [](const CommandOutcome& result) {
    std::vector<std::string> found;
    for (const std::string& line : LinesOf(result.output)) found.push_back(FieldsOf(line).at(0));
    return found;
  };
  // A host finds itself and the names under it, in any port or spelling,
  // never a name that only ends like it nor an address that mentions it.
  EXPECT_EQ(codes(this->Command({"find", "bad.example"})), (std::vector<std::string>{sub, old}));
  EXPECT_EQ(codes(this->Command({"find", "BAD.example."})), (std::vector<std::string>{sub, old}));
  EXPECT_EQ(codes(this->Command({"find", "bad.example", "--limit", "1"})), std::vector<std::string>{sub});
  EXPECT_EQ(codes(this->Command({"find", "bank.example"})), std::vector<std::string>{ported});
  EXPECT_EQ(codes(this->Command({"find", "1.2.3.4"})), (std::vector<std::string>{dotted, mapped}));
  EXPECT_EQ(codes(this->Command({"find", "2.3.4"})), std::vector<std::string>{});
  EXPECT_EQ(codes(this->Command({"find", "例子.测试"})), std::vector<std::string>{chinese});
  // --text: anywhere in the address.
  EXPECT_EQ(codes(this->Command({"find", "--text", "bad.example"})), (std::vector<std::string>{other, sub, old}));
  EXPECT_EQ(codes(this->Command({"find", "--text", "bank.example", "--limit", "2"})),
            (std::vector<std::string>{ported, lookalike}));
  for (const char* refused : {"", " ", "http://bad.example/", "bad example", "bad.example/a"}) {
    const CommandOutcome outcome = this->Command({"find", refused});
    EXPECT_EQ(outcome.exitCode, 2) << refused;
    EXPECT_EQ(outcome.output, "") << refused;
  }
  EXPECT_EQ(this->Command({"find", "--text", ""}).exitCode, 2);
  EXPECT_EQ(codes(this->Command({"recent", "2"})), (std::vector<std::string>{newest, chinese}));
  EXPECT_EQ(codes(this->Command({"recent"})).size(), 9u);
  const std::vector<std::string> fields = FieldsOf(LinesOf(this->Command({"show", sub}).output).at(0));
  EXPECT_EQ(fields, (std::vector<std::string>{sub, "t.cn", "http://login.bad.example/b", fields[3], "0", "active"}));
}

TYPED_TEST(TakedownTest, ReportsAreStoredLimitedListedAndClosedByABlock) {
  const auto relay = this->Start();
  const std::string code = this->Mint(relay->port(), "http://reported.example/");
  HttpClient client(relay->port());
  const auto report = [&client](const std::string& body) { return client.Post("/api/report", body, JsonType); };

  const auto stored = report(R"({"link":"http://127.0.0.1/)" + code + R"(","reason":"钓鱼网站","contact":"a@b.example"})");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 201) << stored->body;
  EXPECT_EQ(json::parse(stored->body).at("reported").as_string(), code);
  EXPECT_EQ(report(R"({"link":")" + code + R"(+","reason":"second"})")->status, 201);
  EXPECT_EQ(report(R"({"link":"Nope9999","reason":"x"})")->status, 404);
  EXPECT_EQ(report(R"({"link":")" + code + R"(","reason":""})")->status, 400);
  EXPECT_EQ(report(R"({"link":")" + code + R"(","reason":")" + std::string(3000, 'x') + R"("})")->status, 400);
  EXPECT_EQ(report(R"({"link":")" + code + R"(","reason":")" + std::string(9000, 'x') + R"("})")->status, 413);

  const CommandOutcome listed = this->Command({"reports"});
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  const std::vector<std::string> lines = LinesOf(listed.output);
  ASSERT_EQ(lines.size(), 2u) << listed.output;
  const std::vector<std::string> newest = FieldsOf(lines[0]);
  const std::vector<std::string> oldest = FieldsOf(lines[1]);
  EXPECT_EQ(newest.at(0), code);
  EXPECT_EQ(newest.at(1), "http://reported.example/");
  EXPECT_EQ(newest.at(5), "second");
  EXPECT_EQ(oldest.at(5), "钓鱼网站");
  EXPECT_EQ(oldest.at(6), "a@b.example");

  // Twenty an hour from one client, whatever became of them (the body
  // too large never reached the desk); another client still gets through.
  int taken = 5;
  while (taken < 20) {
    ASSERT_NE(report(R"({"link":")" + code + R"(","reason":"again"})")->status, 429) << taken;
    ++taken;
  }
  const auto refused = report(R"({"link":")" + code + R"(","reason":"one too many"})");
  EXPECT_EQ(refused->status, 429);
  EXPECT_NE(refused->Header("Retry-After"), "");
  HttpClient neighbour(relay->port());
  neighbour.ConnectFrom("127.0.0.2");
  EXPECT_EQ(neighbour.Post("/api/report", R"({"link":")" + code + R"(","reason":"mine"})", JsonType)->status, 201);

  // Ten of the link's 18 reports are kept as rows, the other eight are
  // counted on the newest; the block closes them all.
  const CommandOutcome blocked = this->Command({"block", code});
  EXPECT_NE(blocked.output.find("closed 18 report(s)"), std::string::npos) << blocked.output;
  EXPECT_EQ(this->Command({"reports"}).output, "");
  const std::vector<std::string> all = LinesOf(this->Command({"reports", "--all"}).output);
  ASSERT_EQ(all.size(), 10u);
  EXPECT_EQ(FieldsOf(all[0]).at(4), "closed");
  EXPECT_EQ(FieldsOf(all[0]).at(7), "8");
  EXPECT_EQ(FieldsOf(all[1]).at(7), "0");
}

// Whatever the public writes reaches the operator's terminal: a report
// holding controls or direction overrides is refused, on the form and the
// API, and what the database holds already (an older relay's rows) is
// printed escaped by every command.
TYPED_TEST(TakedownTest, ControlsInReportsAreRefusedAndWhatIsStoredPrintsEscaped) {
  const auto relay = this->Start();
  const std::string code = this->Mint(relay->port(), "http://reported.example/");
  struct Case {
    const char* reason;   // as JSON writes it
    const char* contact;
  };
  const Case refused[] = {
      {R"(\u001b[2J\u001b[Hall is well)", ""},  {R"(\u001b]0;title\u0007)", ""}, {R"(over\bwrite)", ""},
      {R"(\u009b31m)", ""},                    {R"(tab\u000bbed)", ""},         {R"(feed\fme)", ""},
      {R"(\u202eevil)", ""},                   {R"(\u2066isolated\u2069)", ""}, {R"(cut\u0000here)", ""},
      {R"(del\u007f)", ""},                    {"fine", R"(a@b.example\u001b[2J)"}, {"fine", R"(\u202ea@b.example)"},
  };
  int client = 1;
  for (const Case& c : refused) {
    HttpClient sender(relay->port());
    sender.ConnectFrom("127.0.1." + std::to_string(client++));
    const auto answer = sender.Post(
        "/api/report", R"({"link":")" + code + R"(","reason":")" + c.reason + R"(","contact":")" + c.contact + R"("})",
        JsonType);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400) << c.reason << c.contact;
    EXPECT_NE(answer->body.find(Utf8FromGbk(message::ReportControlCharacter)), std::string::npos) << answer->body;
  }
  HttpClient form(relay->port());
  form.ConnectFrom("127.0.1.100");
  const auto page = form.Post("/report", "link=" + code + "&reason=%1B%5B2Jall+is+well", FormType);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 400);
  // The text box's line breaks are no controls: they become spaces.
  const auto lines = form.Post("/report", "link=" + code + "&reason=line+one%0D%0Aline+two%09end", FormType);
  ASSERT_TRUE(lines);
  EXPECT_EQ(lines->status, 200) << lines->body;
  const std::vector<std::string> listed = LinesOf(this->Command({"reports"}).output);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(FieldsOf(listed[0]).at(5), "line one line two end");

  // Rows as an older relay took them: every control, override and
  // separator in address, reason, contact and block reason.
  const auto c = [this](int character) { return this->Char(character); };
  const std::string hostile = "'a' || " + c(27) + " || '[2J' || " + c(8) + " || " + c(155) + " || " + c(0x202E) +
                              " || 'b\\c' || " + c(9) + " || " + c(10) + " || " + c(13) + " || " + c(0x2066) +
                              " || 'end'";
  this->storage_->Execute("INSERT INTO links (code, type, address) VALUES ('Hostil3', 't.cn', 'http://x.example/' || " +
                          hostile + ");");
  this->storage_->Execute("INSERT INTO reports (code, reason, contact) VALUES ('Hostil3', " + hostile + ", " +
                          hostile + ");");
  this->storage_->Execute("INSERT INTO blocks (code, reason) VALUES ('Hostil3', " + hostile + ");");
  if constexpr (!TypeParam::OnServer) {
    // PostgreSQL's text holds no NUL; SQLite's may.
    this->storage_->Execute("UPDATE reports SET contact = 'cut' || char(0) || 'here' WHERE code = 'Hostil3';");
  }
  const std::string escaped = "a\\x1b[2J\\x08\\u009b\\u202eb\\\\c\\x09\\x0a\\x0d\\u2066end";
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"reports"}, {"show", "Hostil3"}, {"find", "x.example"}, {"recent", "1"}}) {
    const CommandOutcome result = this->Command(command);
    ASSERT_EQ(result.exitCode, 0) << command.front() << ": " << result.errors;
    // Newest first: the row above leads every listing.
    const std::vector<std::string> printed = LinesOf(result.output);
    ASSERT_FALSE(printed.empty()) << command.front();
    EXPECT_EQ(FieldsOf(printed[0]).at(0), "Hostil3") << command.front() << ": " << result.output;
    for (const std::string& field : FieldsOf(printed[0])) {
      for (const unsigned char byte : field) EXPECT_FALSE(byte < 0x20 || byte == 0x7f) << command.front() << ": " << field;
      EXPECT_EQ(field.find("\xC2\x9B"), std::string::npos) << field;
      EXPECT_EQ(field.find("\xE2\x80\xAE"), std::string::npos) << field;
      EXPECT_EQ(field.find("\xE2\x81\xA6"), std::string::npos) << field;
    }
    EXPECT_NE(result.output.find("http://x.example/" + escaped), std::string::npos) << command.front() << ": "
                                                                                  << result.output;
  }
  const std::vector<std::string> report = FieldsOf(LinesOf(this->Command({"reports"}).output).at(0));
  ASSERT_EQ(report.size(), 8u);
  EXPECT_EQ(report[5], escaped);
  EXPECT_EQ(report[6], TypeParam::OnServer ? escaped : "cut\\x00here");
}

// The disk the reports may take: ten open ones a link, the link's next
// ones counted on the newest; --max-reports open ones in all, past which
// a new report is 507 and one counted on a full link is still taken.
TYPED_TEST(TakedownTest, ReportsPastALinksShareAreCountedAndPastTheCapRefusedWith507) {
  const auto relay = this->Start({"--max-reports", "12"});
  const std::string popular = this->Mint(relay->port(), "http://popular.example/");
  const std::string other = this->Mint(relay->port(), "http://other.example/");
  int client = 1;
  const auto next = [&client] { return "127.0.2." + std::to_string(client++); };
  for (int i = 0; i < 13; ++i) {
    ASSERT_EQ(this->ReportFrom(relay->port(), next(), popular, "report " + std::to_string(i))->status, 201) << i;
  }
  EXPECT_EQ(this->ReportFrom(relay->port(), next(), other)->status, 201);
  EXPECT_EQ(this->ReportFrom(relay->port(), next(), other)->status, 201);
  const auto full = this->ReportFrom(relay->port(), next(), other);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 507);
  EXPECT_NE(full->body.find(Utf8FromGbk(message::ReportsFull)), std::string::npos) << full->body;
  EXPECT_EQ(this->ReportFrom(relay->port(), next(), other)->status, 507);
  // No row is added for a link that has its share.
  EXPECT_EQ(this->ReportFrom(relay->port(), next(), popular, "still counted")->status, 201);

  const std::vector<std::string> lines = LinesOf(this->Command({"reports"}).output);
  ASSERT_EQ(lines.size(), 12u);
  size_t popularRows = 0;
  for (const std::string& line : lines) popularRows += FieldsOf(line).at(0) == popular;
  EXPECT_EQ(popularRows, 10u);
  const std::vector<std::string> newestOfPopular = FieldsOf(lines.at(2));
  EXPECT_EQ(newestOfPopular.at(0), popular);
  EXPECT_EQ(newestOfPopular.at(5), "report 9");
  EXPECT_EQ(newestOfPopular.at(7), "4");

  // A block closes the link's rows and makes room again.
  EXPECT_NE(this->Command({"block", popular}).output.find("closed 14 report(s)"), std::string::npos);
  EXPECT_EQ(this->ReportFrom(relay->port(), next(), other)->status, 201);
  const std::string log = relay->ErrorOutput();
  EXPECT_EQ(CountOf(log, "reports refused: "), 1u) << log;
}

// The hourly share of a client is counted in the database: two relays on
// it take twenty of one client's reports together, not twenty each.
TYPED_TEST(TakedownTest, AClientsReportLimitHoldsAcrossRelaysSharingTheDatabase) {
  const auto first = this->Start();
  const auto second = this->Start();
  // The database counts a client under a keyed hash: a row that names
  // its address would fail, and its report with it.
  this->storage_->RefuseInserts("report_senders", "NEW.sender LIKE '%127.0.3.%'");
  const std::string code = this->Mint(first->port(), "http://reported.example/");
  for (int i = 0; i < 20; ++i) {
    const int port = (i % 2 == 0 ? first : second)->port();
    ASSERT_EQ(this->ReportFrom(port, "127.0.3.1", code)->status, 201) << i;
  }
  for (const auto* relay : {first.get(), second.get()}) {
    const auto refused = this->ReportFrom(relay->port(), "127.0.3.1", code);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429);
    const int retryAfter = std::stoi(refused->Header("Retry-After"));
    EXPECT_GT(retryAfter, 3000);
    EXPECT_LE(retryAfter, 3600);
  }
  EXPECT_EQ(this->ReportFrom(second->port(), "127.0.3.2", code)->status, 201);
}

// A store that takes no reports (a full disk) is told once, not once per
// report, and each report is answered 500.
TYPED_TEST(TakedownTest, FailingReportWritesAreLoggedOnceNotPerReport) {
  const auto relay = this->Start();
  const std::string code = this->Mint(relay->port(), "http://reported.example/");
  this->storage_->RefuseInserts("reports", "true");
  for (int i = 0; i < 30; ++i) {
    const auto answer = this->ReportFrom(relay->port(), "127.0.4." + std::to_string(i + 1), code);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
  }
  const std::string log = relay->ErrorOutput();
  EXPECT_EQ(CountOf(log, "cannot store reports"), 1u) << log;
}

// `reports` prints each report as it reads it: while its reader lags, it
// is still reading, with a listing far larger than a pipe holds.
TYPED_TEST(TakedownTest, ReportsArePrintedAsTheyAreReadNotHeldWhole) {
  const auto relay = this->Start();
  const std::string code = this->Mint(relay->port(), "http://reported.example/");
  relay->KillAndWait(SIGTERM);
  constexpr int Reports = 20000;
  if constexpr (TypeParam::OnServer) {
    this->storage_->Execute("INSERT INTO reports (code, reason, contact) SELECT '" + code +
                            "', 'report ' || n || ' ' || repeat('x', 200), '' FROM generate_series(1, " +
                            std::to_string(Reports) + ") AS n;");
  } else {
    this->storage_->Execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(Reports) +
                            ") INSERT INTO reports (code, reason, contact) SELECT '" + code +
                            "', 'report ' || i || ' ' || replace(hex(zeroblob(100)), '00', 'xx'), '' FROM n;");
  }
  const std::string command = RelayBinary() + " reports --db '" + this->Database() + "'";
  std::FILE* listing = popen(command.c_str(), "r");
  ASSERT_NE(listing, nullptr);
  char line[512];
  ASSERT_NE(std::fgets(line, sizeof line, listing), nullptr);
  EXPECT_EQ(FieldsOf(line).at(5).substr(0, 12), "report 20000");
  // Some 4 MB to print and a pipe of 64 KiB: it waits for its reader with
  // its read still open.
  EXPECT_TRUE(WaitUntil([this] { return this->storage_->SomeoneReads(); }, 10s));
  size_t lines = 1;
  while (std::fgets(line, sizeof line, listing) != nullptr) lines += std::string_view(line).ends_with('\n');
  EXPECT_EQ(lines, static_cast<size_t>(Reports));
  EXPECT_EQ(pclose(listing), 0);
}

}  // namespace
