// tessaro-relay export and import with the real binary: a file moved to
// PostgreSQL and back, every code redirecting as before, hostile addresses
// kept byte for byte; taken and malformed lines reported by number with
// nothing of them written, on either engine.
#include <gtest/gtest.h>
#include <signal.h>

#include <boost/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "form_encoding.h"
#include "http_client.h"
#include "postgres_environment.h"
#include "relay_command.h"
#include "relay_process.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

// A link as it is to be posted, before form encoding, with how often it is then opened. The counts
// come back later as numbers looked for in the export.
struct PostedLink {
  // Raw UTF-8 text, unescaped; FormFor gets it as it stands, so the quotes, spaces and backslashes
  // below reach the relay only through the form encoding.
  std::string address;
  std::string type;
  // Number of GET requests made for the code. Zero is allowed and leaves the link without any
  // visit.
  int visits;
};

// Addresses that go wrong where text is handled carelessly.
const std::vector<PostedLink> HostileLinks = {
    {"http://例子.测试/路径?q=中文", "t.cn", 2},
    {"http://example.com/搜索?q=北京 天安门#第一", "dwz.cn", 1},
    {"http://example.com/" + std::string(1990, 'a'), "is.gd", 0},
    {"http://example.org/a?x=\"double\"&y='single'&z=\\back\\slash", "t.cn", 3},
    {"http://example.net/%E2%82%AC%25?json={\"k\":[1,2]}", "t.cn", 0},
    {"http://example.com/😀/emoji", "is.gd", 1},
};

// Codes and the Location each redirects to.
using Redirects = std::map<std::string, std::string>;

std::string CodeOf(const std::string& shortLink) { return shortLink.substr(shortLink.rfind('/') + 1); }

// Mints the hostile links on `database` through a real relay and opens
// each as often as it says; answers where each code redirects.
Redirects MintHostileLinks(const std::string& database) {
  auto relay = LaunchRelay(database, {});
  HttpClient client(relay->port());
  Redirects redirects;
  for (const PostedLink& link : HostileLinks) {
    const auto answer = client.Post("/url.php", FormFor(link.address, link.type),
                                    "application/x-www-form-urlencoded");
    // EXPECT rather than ASSERT in this function: the ASSERT macros return without a value, which
    // a function that answers a map cannot do. The checks for an empty answer below do the work of
    // leaving early.
    EXPECT_TRUE(answer && answer->status == 200) << link.address;
    if (!answer) continue;
    const std::string code = CodeOf(answer->body);
    // Visits are made with GET, which counts. The Location is then read with HEAD, which does not,
    // so the total stays exactly link.visits and can be checked in the export.
    for (int visit = 0; visit < link.visits; ++visit) client.Get("/" + code);
    const auto redirect = client.Head("/" + code);
    EXPECT_TRUE(redirect && redirect->status == 301);
    // Keyed by code, so a missing redirect or two links sharing a code makes the map smaller than
    // HostileLinks. The calling test compares the sizes to catch both.
    if (redirect) redirects[code] = redirect->Header("Location");
  }
  // A NUL byte is no part of an address: refused, and never stored.
  const auto nul = client.Post("/url.php", FormFor(std::string("http://example.com/a\0b", 22), "t.cn"),
                               "application/x-www-form-urlencoded");
  // The length 22 handed to the string constructor keeps what a plain literal would lose: 19
  // characters up to the slash after the host, then "a", the NUL and "b". Without it the text
  // would end at the NUL and be an ordinary address.
  EXPECT_TRUE(nul && nul->status == 400);
  // The relay has to be down, with exit code 0, before the caller exports the database from
  // another process.
  EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
  return redirects;
}

// Where each code of `expected` redirects from `database` now, and its
// total of visits as the JSON API gives it.
void ExpectSameRedirects(const std::string& database, const Redirects& expected) {
  auto relay = LaunchRelay(database, {});
  HttpClient client(relay->port());
  for (const auto& [code, location] : expected) {
    SCOPED_TRACE(code);
    // HEAD keeps this check from adding visits. The export compared after it must still equal the
    // one taken before, and a GET here would raise the counts.
    const auto redirect = client.Head("/" + code);
    // A failed ASSERT leaves only this helper, not the test that called it; the trace above names
    // the code it stopped at.
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 301);
    EXPECT_EQ(redirect->Header("Location"), location);
  }
  relay->KillAndWait(SIGTERM);
}

// Counts newline characters, so a last line without one is not counted. The exports checked with
// it are expected to end every line, the last included.
size_t LineCount(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(Archive, AFileMovesToPostgresqlAndBackWithEveryCodeRedirectingTheSame) {
  REQUIRE_POSTGRES();
  TempDirectory directory;
  const std::string file = directory.File("links.db");
  const Redirects redirects = MintHostileLinks(file);
  // Stops here if a link was not minted or did not redirect, since the comparisons further down
  // would then cover fewer links than they seem to.
  ASSERT_EQ(redirects.size(), HostileLinks.size());

  const CommandOutcome fromFile = RunRelayCommand({"export", "--db", file});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.errors;
  // One line for each of the six links and no more, which also shows that the refused NUL address
  // left nothing behind.
  EXPECT_EQ(LineCount(fromFile.output), HostileLinks.size());
  for (const PostedLink& link : HostileLinks) {
    // A link nobody opened has an empty visits object, "{}", so there is no number to look for.
    if (link.visits > 0) {
      // Matches the tail of a visits object, such as "\":3}" after a day. The search runs over the
      // whole output, so it tells that the count is there, not on which line.
      EXPECT_NE(fromFile.output.find("\":" + std::to_string(link.visits) + "}"), std::string::npos);
    }
  }

  const std::string server = SharedPostgres()->CreateDatabase();
  const CommandOutcome intoServer = RunRelayCommand({"import", "--db", server}, fromFile.output);
  ASSERT_EQ(intoServer.exitCode, 0) << intoServer.errors;
  ExpectSameRedirects(server, redirects);

  // Back again: the same lines, in the same order, and a new file that
  // redirects the same.
  const CommandOutcome fromServer = RunRelayCommand({"export", "--db", server});
  ASSERT_EQ(fromServer.exitCode, 0) << fromServer.errors;
  // Compared byte for byte, so field order, escaping, times and the order of the lines all have to
  // survive the change of engine.
  EXPECT_EQ(fromServer.output, fromFile.output);
  const std::string back = directory.File("back.db");
  ASSERT_EQ(RunRelayCommand({"import", "--db", back}, fromServer.output).exitCode, 0);
  EXPECT_EQ(RunRelayCommand({"export", "--db", back}).output, fromFile.output);
  ExpectSameRedirects(back, redirects);

  // Importing it all once more changes nothing: every line is there.
  const CommandOutcome again = RunRelayCommand({"import", "--db", server}, fromFile.output);
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  // The summary is written to the error stream even when the import succeeds, so errors is not
  // empty here although the exit code is 0.
  EXPECT_NE(again.errors.find("imported 0 links"), std::string::npos) << again.errors;
  EXPECT_EQ(RunRelayCommand({"export", "--db", server}).output, fromFile.output);
}

std::string Line(const std::string& code, const std::string& address, const std::string& visits = "{}",
                 const std::string& type = "t.cn") {
  return "{\"code\":\"" + code + "\",\"type\":\"" + type + "\",\"address\":\"" + address +
         "\",\"created\":\"2026-11-02T03:04:05Z\",\"visits\":" + visits + "}";
}

// A reason that goes wrong where text is handled carelessly: Chinese,
// both quotes, a backslash and markup. A newline is no part of a reason:
// the block command refuses it, and import takes it for a malformed line.
const std::string HostileReason = "仿冒\"银行\"登录页 'x' \\ </script><b>";

// Whether the relay on `port` answers `blocked` with 410 and its reason
// (on the JSON API too) and redirects `open` to `location`. `bound`: how
// long the relay may take to learn of the block (it polls the blocks once
// a second; the rest is room for a loaded machine).
void ExpectBlocked(int port, const std::string& blocked, const std::string& open, const std::string& location,
                   std::chrono::seconds bound = std::chrono::seconds(0)) {
  // Needs a block with HostileReason already stored. The default bound of zero is for a relay
  // started after the block was written; a relay that was running before needs time to see it.
  HttpClient client(port);
  // HEAD, which counts no visit while the block is not yet seen.
  WaitUntil(
      [&] {
        const auto gone = client.Head("/" + blocked);
        // A request that got no answer ends the wait too, so a dead relay is reported by the
        // ASSERT below at once instead of using up the bound. The result of the wait is dropped,
        // because the GET that follows decides.
        return !gone || gone->status == 410;
      },
      bound);
  // This GET is refused with 410 and must not count as a visit: the export taken after this helper
  // has run is compared with the one from before.
  const auto gone = client.Get("/" + blocked);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->status, 410);
  const auto details = client.Get("/api/links/" + blocked);
  // The API still answers 200 for a blocked link; the block shows in the body, not in the status.
  ASSERT_TRUE(details && details->status == 200);
  const boost::json::object link = boost::json::parse(details->body).as_object();
  EXPECT_EQ(link.at("blocked"), boost::json::value(true));
  EXPECT_EQ(link.at("reason"), boost::json::value(HostileReason));
  const auto redirect = client.Head("/" + open);
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 301);
  EXPECT_EQ(redirect->Header("Location"), location);
}

TEST(Archive, ABlockMovesToPostgresqlAndBackWithItsTimeAndReason) {
  REQUIRE_POSTGRES();
  TempDirectory directory;
  const std::string file = directory.File("links.db");
  std::string blocked, open, location;
  {
    auto relay = LaunchRelay(file, {});
    HttpClient client(relay->port());
    // Minted in this order so that the blocked link comes first in the export, which the splitting
    // into two lines further down relies on.
    for (std::string* code : {&blocked, &open}) {
      // The comparison turns into 0 for `blocked` and 1 for `open`, which gives the two links
      // different addresses and so different codes.
      const auto answer = client.Post("/url.php", FormFor("http://例子.测试/" + std::to_string(code == &open), "t.cn"),
                                      "application/x-www-form-urlencoded");
      ASSERT_TRUE(answer && answer->status == 200);
      *code = CodeOf(answer->body);
    }
    const auto redirect = client.Head("/" + open);
    ASSERT_TRUE(redirect && redirect->status == 301);
    // Kept as the relay itself gave it, since the Location is not the posted text but the form the
    // relay made of it.
    location = redirect->Header("Location");
    EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
  }
  ASSERT_EQ(RunRelayCommand({"block", blocked, "--reason", HostileReason, "--db", file}).exitCode, 0);
  // A lifted block is no block: the open link's line carries none.
  ASSERT_EQ(RunRelayCommand({"block", open, "--reason", "mistake", "--db", file}).exitCode, 0);
  ASSERT_EQ(RunRelayCommand({"unblock", open, "--db", file}).exitCode, 0);

  const CommandOutcome fromFile = RunRelayCommand({"export", "--db", file});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.errors;
  ASSERT_EQ(LineCount(fromFile.output), 2u);
  // The first line is cut before its newline, and the + 1 below steps over that newline. The
  // second line keeps its own.
  const std::string blockedLine = fromFile.output.substr(0, fromFile.output.find('\n'));
  const std::string openLine = fromFile.output.substr(blockedLine.size() + 1);
  const boost::json::object block = boost::json::parse(blockedLine).as_object().at("blocked").as_object();
  EXPECT_EQ(block.at("reason"), boost::json::value(HostileReason));
  // The time is that of the run, so only its length is checked: 20 characters for a date and time
  // to the second with a Z. That the value itself is kept follows from comparing the whole exports
  // later.
  EXPECT_EQ(block.at("at").as_string().size(), std::string("2026-12-30T12:00:00Z").size());
  EXPECT_EQ(openLine.find("\"blocked\""), std::string::npos) << openLine;

  // Into a database a relay serves already: it learns of the imported
  // block as of one given by the block command.
  const std::string server = SharedPostgres()->CreateDatabase();
  {
    // Started before the import, so the block reaches the database behind this relay's back and
    // has to be picked up while it runs.
    auto relay = LaunchRelay(server, {});
    const CommandOutcome intoServer = RunRelayCommand({"import", "--db", server}, fromFile.output);
    ASSERT_EQ(intoServer.exitCode, 0) << intoServer.errors;
    ExpectBlocked(relay->port(), blocked, open, location, std::chrono::seconds(8));
    EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
  }
  const CommandOutcome fromServer = RunRelayCommand({"export", "--db", server});
  ASSERT_EQ(fromServer.exitCode, 0) << fromServer.errors;
  // Equality covers the time of the block as well: an import that stamped its own time would
  // differ here.
  EXPECT_EQ(fromServer.output, fromFile.output);

  const std::string back = directory.File("back.db");
  ASSERT_EQ(RunRelayCommand({"import", "--db", back}, fromServer.output).exitCode, 0);
  EXPECT_EQ(RunRelayCommand({"export", "--db", back}).output, fromFile.output);
  {
    auto relay = LaunchRelay(back, {});
    // No bound is given, because this relay starts with the block already in its file.
    ExpectBlocked(relay->port(), blocked, open, location);
    EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
  }

  // The same lines again are there already; once the block is lifted
  // there, the blocked line is reported and changes nothing.
  const CommandOutcome again = RunRelayCommand({"import", "--db", server}, fromFile.output);
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  ASSERT_EQ(RunRelayCommand({"unblock", blocked, "--db", server}).exitCode, 0);
  // Kept as the state to return to: after the import that is refused below, the export must still
  // equal this text.
  const std::string lifted = RunRelayCommand({"export", "--db", server}).output;
  EXPECT_EQ(lifted.find("\"blocked\""), std::string::npos) << lifted;
  const CommandOutcome differs = RunRelayCommand({"import", "--db", server}, fromFile.output);
  EXPECT_EQ(differs.exitCode, 1);
  EXPECT_NE(differs.errors.find("line 1: code " + blocked + " is here for the same address with another block"),
            std::string::npos)
      << differs.errors;
  // The open link's line is identical to what is stored, so it is passed over in silence although
  // the import as a whole exits with 1.
  EXPECT_EQ(differs.errors.find("line 2:"), std::string::npos) << differs.errors;
  EXPECT_EQ(RunRelayCommand({"export", "--db", server}).output, lifted);
}

// `line` with one more field after the visits.
std::string WithField(const std::string& line, const std::string& field) {
  // Drops the closing brace, adds the field and closes again: "...\"visits\":{}}" becomes
  // "...\"visits\":{},\"lifted\":true}". The line must therefore end in its brace, without a
  // newline. `field` is raw JSON, key and value.
  return line.substr(0, line.size() - 1) + "," + field + "}";
}

// One line of the import and what should become of it. Its place in the list gives its line
// number, counted from 1, so adding or moving a case needs no other change.
struct ImportCase {
  // Without its newline, which is added when the input is put together.
  std::string line;
  // A part of the report is enough; it is searched for within the report of the same line number.
  const char* report;  // what the line's report says; nullptr: none
  // False also for the identical line of the stored link. That line is in the export, but the
  // expected text already begins with it, and true would ask for it twice.
  bool stored;         // whether the line shows in the export afterwards
};

TEST(Archive, TakenMalformedAndRefusedLinesAreReportedByNumberAndNothingOfThemIsWritten) {
  REQUIRE_POSTGRES();
  TempDirectory directory;
  // Imported on its own before the cases, so that they meet a code, an address and a visit count
  // that are in the database already.
  const std::string existing = Line("Exist01", "http://existing.example/", "{\"2026-11-03\":4}");
  const std::vector<ImportCase> cases = {
      {Line("New0001", "http://new.example/1"), nullptr, true},
      {existing, nullptr, false},  // identical: skipped, its visits not added twice
      {Line("Exist01", "http://other.example/"), "code Exist01 is taken by another address", false},
      {Line("Other01", "http://existing.example/"), "its address has code Exist01", false},
      {"{\"code\":\"Broken1\",", "malformed", false},
      {"[1,2,3]", "malformed", false},
      {Line("NulByte", "http://x.example/\\u0000y"), "control character", false},
      {Line("Unknown", "http://x.example/", "{}", "bit.ly"), "\"type\"", false},
      {"{\"code\":\"NoTime1\",\"type\":\"t.cn\",\"address\":\"http://x.example/\",\"visits\":{}}", "\"created\"",
       false},
      {Line("BadDay1", "http://x.example/", "{\"2026-13-01\":1}"), "\"visits\"", false},
      {Line("Negativ", "http://x.example/", "{\"2026-11-01\":-1}"), "\"visits\"", false},
      {WithField(Line("Lifted1", "http://x.example/"), "\"lifted\":true"), "unknown field", false},
      {WithField(Line("Blocked", "http://x.example/"), "\"blocked\":true"), "\"blocked\"", false},
      {WithField(Line("BadBlk1", "http://x.example/"), "\"blocked\":{\"at\":\"2026-11-02T03:04:05Z\",\"reason\":\"a\\nb\"}"),
       "\"reason\"", false},
      {WithField(Line("BadBlk2", "http://x.example/"), "\"blocked\":{\"at\":\"soon\",\"reason\":\"x\"}"), "\"at\"", false},
      // The stored link, unblocked there, blocked in the line.
      {WithField(existing, "\"blocked\":{\"at\":\"2026-11-04T00:00:00Z\",\"reason\":\"spam\"}"),
       "code Exist01 is here for the same address with another block", false},
      {WithField(Line("NewBlk1", "http://new.example/phish"),
                 "\"blocked\":{\"at\":\"2026-11-04T05:06:07Z\",\"reason\":\"仿冒\\\"银行\\\" \\\\ </script>\"}"),
       nullptr, true},
      {Line("bad code!", "http://x.example/"), "\"code\"", false},
      {Line("New0002", "http://new.example/2%20%22quoted%22%20%E4%B8%AD%E6%96%87", "{\"2026-11-01\":1,\"2026-11-05\":2}"),
       nullptr, true},
      // What a post would refuse, and spellings that the checks reading
      // stored addresses as they are would miss.
      {Line("Raw0001", "http://new.example/2 \\\"quoted\\\" 中文"), "not in the form the relay stores", false},
      {Line("Script1", "javascript:alert(1)"), "refused as a post would be", false},
      {Line("Data001", "data:text/html,<script>alert(1)</script>"), "refused as a post would be", false},
      {Line("Vbs0001", "vbscript:msgbox(1)"), "refused as a post would be", false},
      {Line("File001", "file:///etc/passwd"), "refused as a post would be", false},
      {Line("Own0001", "http://s.example/Exist01"), "refused as a post would be", false},
      {Line("User001", "http://user@listed.example/"), "refused as a post would be", false},
      {Line("Slash01", "http://listed.example\\\\@good.example/"), "refused as a post would be", false},
      {Line("Numbr01", "http://16909060/"), "not in the form the relay stores (http://1.2.3.4/)", false},
      {Line("Unicod1", "http://中文.中国/"), "not in the form the relay stores (http://xn--fiq228c.xn--fiqs8s/)",
       false},
      {Line("Listed1", "https://www.listed.example/login"), "listed host", false},
      {Line("Listed2", "http://1.2.3.4/"), "listed host", false},
      // A key twice: whichever value would win, the line says two things.
      {"{\"code\":\"Dup0001\",\"code\":\"Dup0002\"," + Line("x", "http://x.example/").substr(12),
       "names \"code\" twice", false},
      {Line("DupDay1", "http://x.example/", "{\"2026-11-01\":1,\"2026-11-01\":9}"), "names \"2026-11-01\" twice",
       false},
  };
  const std::string list = directory.File("listed.txt");
  // The stream is a temporary and is closed at the end of this statement, so the list is complete
  // on disk before a command reads it.
  std::ofstream(list) << "listed.example\n1.2.3.4\n";
  const std::vector<std::string> checks = {"--public-base", "http://s.example/", "--blocklist", list};
  for (const std::string& database : {directory.File("links.db"), SharedPostgres()->CreateDatabase()}) {
    SCOPED_TRACE(database);
    // Run without the extra checks, and required to succeed: if this link were absent, the cases
    // about Exist01 would test nothing.
    ASSERT_EQ(RunRelayCommand({"import", "--db", database}, existing + "\n").exitCode, 0);
    std::string input;
    for (const ImportCase& importCase : cases) input += importCase.line + "\n";
    std::vector<std::string> arguments = {"import", "--db", database};
    arguments.insert(arguments.end(), checks.begin(), checks.end());
    const CommandOutcome imported = RunRelayCommand(arguments, input);
    // The exit code is 1 because some lines were refused, although the good lines among them are
    // written. One bad line does not undo the rest.
    EXPECT_EQ(imported.exitCode, 1);
    std::istringstream reports(imported.errors);
    std::map<size_t, std::string> reportOf;
    for (std::string report; std::getline(reports, report);) {
      const size_t at = report.find("line ");
      if (at != std::string::npos) reportOf[std::stoul(report.substr(at + 5))] = report;
    }
    const std::string exported = RunRelayCommand({"export", "--db", database}).output;
    for (size_t i = 0; i < cases.size(); ++i) {
      // Names the case in a failure, cut to 80 characters to keep the message short.
      SCOPED_TRACE("line " + std::to_string(i + 1) + ": " + cases[i].line.substr(0, 80));
      if (cases[i].report == nullptr) {
        EXPECT_EQ(reportOf.count(i + 1), 0u) << reportOf[i + 1];
      } else {
        // For a line that was not reported, operator[] makes an empty string. The search in it
        // finds nothing, so the check fails instead of throwing.
        EXPECT_NE(reportOf[i + 1].find(cases[i].report), std::string::npos) << reportOf[i + 1];
      }
      if (cases[i].stored) {
        EXPECT_NE(exported.find(cases[i].line + "\n"), std::string::npos) << exported;
      }
    }
    // The stored link and the new ones, in their order, nothing else.
    std::string expected = existing + "\n";
    for (const ImportCase& importCase : cases) {
      if (importCase.stored) expected += importCase.line + "\n";
    }
    // The searches above name the case that is missing; this comparison also finds what should not
    // be there, such as a refused line, a visit count added twice or a changed order.
    EXPECT_EQ(exported, expected);
  }
}

TEST(Archive, ImportsInBatchesAndTellsATakenCodeFarIntoTheInput) {
  TempDirectory directory;
  const std::string database = directory.File("links.db");
  // A constexpr, so that size_t{Links} at the end compiles: braces refuse a narrowing conversion
  // from an int that is not a constant.
  constexpr int Links = 12000;  // more than two batches
  std::string input;
  for (int i = 0; i < Links; ++i) {
    // Starting at 1000000 keeps the codes at one length, from C1000000 to C1011999.
    input += Line("C" + std::to_string(1000000 + i), "http://many.example/" + std::to_string(i)) + "\n";
  }
  input += Line("C1000000", "http://many.example/another") + "\n";
  const CommandOutcome imported = RunRelayCommand({"import", "--db", database}, input);
  EXPECT_EQ(imported.exitCode, 1);
  EXPECT_NE(imported.errors.find("line 12001: code C1000000 is taken"), std::string::npos) << imported.errors;
  // The refused last line costs none of the 12000 before it.
  EXPECT_NE(imported.errors.find("imported 12000 links"), std::string::npos) << imported.errors;
  EXPECT_EQ(LineCount(RunRelayCommand({"export", "--db", database}).output), size_t{Links});
}

TEST(Archive, AnExportWhileARelayMintsHoldsWholeLinksFromOneMoment) {
  REQUIRE_POSTGRES();
  TempDirectory directory;
  for (const std::string& database : {directory.File("links.db"), SharedPostgres()->CreateDatabase()}) {
    SCOPED_TRACE(database);
    auto relay = LaunchRelay(database, {"--sync", "normal"});
    // Shared with the minting thread, as is the counter below; both are atomic because the two
    // threads use them without a lock. The thread holds them and the relay by reference, so it has
    // to be joined before they go out of scope.
    std::atomic<bool> stop{false};
    std::atomic<int> minted{0};
    std::thread minter([&] {
      HttpClient client(relay->port());
      while (!stop) {
        // The counter is part of the address, so each success is followed by a new address and a
        // new link. After a failed post the same address is tried again.
        const auto link = client.Post("/url.php", "url=http://busy.example/" + std::to_string(minted.load()) + "&type=t.cn",
                                      "application/x-www-form-urlencoded");
        if (link && link->status == 200) ++minted;
      }
    });
    // Enough links that the export reads several batches of rows while
    // new ones arrive.
    if (!WaitUntil([&] { return minted >= 300; }, std::chrono::seconds(60), std::chrono::milliseconds(0))) {
      stop = true;
      // Joined before FAIL returns from the test: destroying a std::thread that is still joinable
      // ends the whole process.
      minter.join();
      FAIL() << "the relay did not mint";
    }
    // Read before the export starts, and `after` once it has finished. Links counted here were
    // answered earlier and must be in the output, while links minted during the export may or may
    // not be.
    const int before = minted.load();
    const CommandOutcome exported = RunRelayCommand({"export", "--db", database});
    const int after = minted.load();
    stop = true;
    minter.join();
    // Checked only now, because an ASSERT that returned with the minting thread still running
    // would end the process.
    ASSERT_EQ(exported.exitCode, 0) << exported.errors;
    std::istringstream lines(exported.output);
    std::set<std::string> codes;
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      // The opening "{\"code\":\"" has nine characters, so the code starts at index 9 and runs to
      // the next quote.
      const std::string code = line.substr(9, line.find('"', 9) - 9);
      // insert tells by its second value whether the code is new; a link exported twice, for
      // example at the seam between two batches of rows, fails here.
      EXPECT_TRUE(codes.insert(code).second) << line;
      EXPECT_NE(line.find("\"address\":\"http://busy.example/"), std::string::npos) << line;
      // A line that was cut short would not end in its brace.
      EXPECT_EQ(line.back(), '}') << line;
    }
    EXPECT_GE(count, static_cast<size_t>(before));
    // The one post in flight when the export began may be committed, and
    // so exported, before its answer reaches the minter.
    EXPECT_LE(count, static_cast<size_t>(after) + 1);
    relay->KillAndWait(SIGTERM);
  }
}

}  // namespace

namespace {

TEST(Archive, NamedLinksMoveToPostgresqlAndBackBesideTheirAddressesPlainLinks) {
  REQUIRE_POSTGRES();
  TempDirectory directory;
  const std::string file = directory.File("links.db");
  Redirects redirects;
  {
    auto relay = LaunchRelay(file, {});
    HttpClient client(relay->port());
    // One address three times, once plain and twice with a name, so that the plain link and the
    // named ones must be told apart by more than their address.
    const auto answer = client.Post("/api/batch",
                                    R"({"type": "t.cn", "urls": ["http://named.example/",
                                        {"url": "http://named.example/", "alias": "Named-One"},
                                        {"url": "http://named.example/", "alias": "named_two"}]})",
                                    "application/json");
    ASSERT_TRUE(answer && answer->status == 200);
    // `auto` takes the array by value, so it stays valid after the parsed document, a temporary,
    // is gone.
    const auto links = boost::json::parse(answer->body).at("links").as_array();
    for (const auto& link : links) redirects[CodeOf(std::string(link.at("short").as_string()))] = "http://named.example/";
    // Three different codes: neither name was answered with the plain link of the same address.
    ASSERT_EQ(redirects.size(), 3u);
    EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
  }
  const CommandOutcome fromFile = RunRelayCommand({"export", "--db", file});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.errors;
  // The three links, then the batch that made them.
  EXPECT_EQ(std::count(fromFile.output.begin(), fromFile.output.end(), '\n'), 4);
  // Only the named lines say so.
  std::istringstream lines(fromFile.output);
  int namedLines = 0;
  for (std::string line; std::getline(lines, line);) {
    // The batch line is no link and may mention the same codes, so it is left out of the check.
    if (line.starts_with("{\"batch\":")) continue;
    const bool named = line.find("\"named\":true") != std::string::npos;
    namedLines += named;
    // Compares both ways: a named link without the mark fails, and so does a plain link that
    // carries it.
    EXPECT_EQ(named, line.find("\"code\":\"Named-One\"") != std::string::npos ||
                         line.find("\"code\":\"named_two\"") != std::string::npos)
        << line;
  }
  EXPECT_EQ(namedLines, 2);

  const std::string server = SharedPostgres()->CreateDatabase();
  ASSERT_EQ(RunRelayCommand({"import", "--db", server}, fromFile.output).exitCode, 0);
  const CommandOutcome fromServer = RunRelayCommand({"export", "--db", server});
  EXPECT_EQ(fromServer.output, fromFile.output);
  ExpectSameRedirects(server, redirects);
  {
    // Still names: taken in another case, and no repeat of a plain post.
    auto relay = LaunchRelay(server, {});
    HttpClient client(relay->port());
    const auto taken = client.Post(
        "/api/batch", R"({"type": "t.cn", "urls": [{"url": "http://other.example/", "alias": "NAMED-one"}, "http://named.example/"]})",
        "application/json");
    // The batch is answered with 200 although one entry fails; the error stands in that entry.
    ASSERT_TRUE(taken && taken->status == 200);
    const auto answers = boost::json::parse(taken->body).at("links").as_array();
    EXPECT_TRUE(answers.at(0).as_object().contains("error")) << taken->body;
    // The second entry asks for a plain link of an address that also has two names, and must not
    // be given the first name as its code.
    EXPECT_FALSE(std::string(answers.at(1).at("short").as_string()).ends_with("Named-One"));
    EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
  }

  // A named line in another case of a stored name is taken on either engine.
  const std::string renamed = "{\"code\":\"NAMED-ONE\",\"type\":\"t.cn\",\"address\":\"http://x.example/\","
                              "\"created\":\"2026-12-30T12:00:00Z\",\"visits\":{},\"named\":true}\n";
  // Both databases still hold Named-One from above, so the stored spelling differs from the line
  // in case alone.
  for (const std::string& database : {file, server}) {
    const CommandOutcome refused = RunRelayCommand({"import", "--db", database}, renamed);
    EXPECT_EQ(refused.exitCode, 1) << database;
    EXPECT_NE(refused.errors.find("line 1:"), std::string::npos) << refused.errors;
  }
}

TEST(Archive, EndsMoveToPostgresqlAndBackWithTheVisitsTheyHaveUsed) {
  REQUIRE_POSTGRES();
  TempDirectory directory;
  const std::string file = directory.File("links.db");
  std::vector<std::string> codes;  // plain, limited (2 of 3 used), used up, timed
  {
    auto relay = LaunchRelay(file, {});
    HttpClient client(relay->port());
    const auto answer = client.Post("/api/batch",
                                    R"({"type": "t.cn", "urls": ["http://ends.example/",
                                        {"url": "http://ends.example/", "max_visits": 3},
                                        {"url": "http://ends.example/", "max_visits": 1},
                                        {"url": "http://ends.example/", "expires": 30}]})",
                                    "application/json");
    ASSERT_TRUE(answer && answer->status == 200);
    const auto links = boost::json::parse(answer->body).at("links").as_array();
    for (const auto& link : links) {
      // Stored in the order of the request, so the indexes 0 to 3 used below stand for the plain,
      // three-visit, one-visit and timed link.
      codes.push_back(CodeOf(std::string(link.at("short").as_string())));
    }
    // Guards the indexing that follows.
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(client.Get("/" + codes[1])->status, 301);
    EXPECT_EQ(client.Get("/" + codes[1])->status, 301);
    EXPECT_EQ(client.Get("/" + codes[2])->status, 301);
    // The one visit allowed was used by the line before. This refused request does not count, as
    // the export below still says one visit.
    EXPECT_EQ(client.Get("/" + codes[2])->status, 410);
    EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
  }
  const CommandOutcome fromFile = RunRelayCommand({"export", "--db", file});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.errors;
  EXPECT_NE(fromFile.output.find("\"end\":{\"max_visits\":3,\"visits\":2}"), std::string::npos) << fromFile.output;
  // Stops before the value of "used_up", which differs from run to run.
  EXPECT_NE(fromFile.output.find("\"end\":{\"max_visits\":1,\"visits\":1,\"used_up\":"), std::string::npos);
  EXPECT_NE(fromFile.output.find("\"end\":{\"expires\":"), std::string::npos);

  const std::string server = SharedPostgres()->CreateDatabase();
  ASSERT_EQ(RunRelayCommand({"import", "--db", server}, fromFile.output).exitCode, 0);
  // Compared before a relay opens this database, since the visits made next change what it holds.
  EXPECT_EQ(RunRelayCommand({"export", "--db", server}).output, fromFile.output);
  {
    // The limit goes on where it stood, and the plain link is still the address's.
    auto relay = LaunchRelay(server, {});
    HttpClient client(relay->port());
    EXPECT_EQ(client.Get("/" + codes[1])->status, 301);
    // Two of three visits were used before the move, so one was left: the first request redirects
    // and this one is refused. An import that started the count anew would still redirect here.
    EXPECT_EQ(client.Get("/" + codes[1])->status, 410);
    EXPECT_EQ(client.Get("/" + codes[2])->status, 410);
    EXPECT_EQ(client.Get("/" + codes[3])->status, 301);
    const auto plain = client.Post("/url.php", FormFor("http://ends.example/", "t.cn"), "application/x-www-form-urlencoded");
    // A plain post finds the plain link again, not one of the three links with an end to the same
    // address.
    EXPECT_EQ(CodeOf(plain->body), codes[0]);
    EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
  }
  const std::string back = directory.File("back.db");
  // Exported anew, because the visits just made have changed the counts. The way back is therefore
  // compared with this export and not with the first one.
  const CommandOutcome fromServer = RunRelayCommand({"export", "--db", server});
  ASSERT_EQ(RunRelayCommand({"import", "--db", back}, fromServer.output).exitCode, 0);
  EXPECT_EQ(RunRelayCommand({"export", "--db", back}).output, fromServer.output);
}

TEST(Archive, BatchesMoveToPostgresqlAndBackAndShowTheSameLinesAndVisits) {
  REQUIRE_POSTGRES();
  TempDirectory directory;
  const std::string file = directory.File("links.db");
  std::string batchPath, csv;
  {
    auto relay = LaunchRelay(file, {});
    HttpClient client(relay->port());
    // The middle entry cannot become a link, so the batch has three lines but only two links. The
    // export summary below counts just the two.
    const auto answer = client.Post(
        "/api/batch",
        R"({"type": "t.cn", "urls": ["http://batch.example/1", "=not an address", {"url": "http://batch.example/2", "alias": "batch-two"}]})",
        "application/json");
    ASSERT_TRUE(answer && answer->status == 200);
    const auto batch = boost::json::parse(answer->body);
    batchPath = "/b/" + CodeOf(std::string(batch.at("batch").as_string()));
    for (int visit = 0; visit < 2; ++visit) client.Get("/batch-two");
    EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
  }
  {
    // A second run of the relay serves the page, so what is compared later was read from the
    // stored file and not left over in the memory of the run that made the batch.
    auto relay = LaunchRelay(file, {});
    const auto page = HttpClient(relay->port()).Get(batchPath + ".csv");
    ASSERT_TRUE(page && page->status == 200);
    csv = page->body;
    EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
  }
  const CommandOutcome fromFile = RunRelayCommand({"export", "--db", file});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.errors;
  // The summary goes to the error stream and leaves the output to the lines themselves, which can
  // be handed to an import as they are.
  EXPECT_NE(fromFile.errors.find("exported 2 links and 1 batches"), std::string::npos) << fromFile.errors;

  const std::string server = SharedPostgres()->CreateDatabase();
  const CommandOutcome imported = RunRelayCommand({"import", "--db", server}, fromFile.output);
  ASSERT_EQ(imported.exitCode, 0) << imported.errors;
  EXPECT_NE(imported.errors.find("1 batches imported, 0 there already"), std::string::npos) << imported.errors;
  EXPECT_EQ(RunRelayCommand({"export", "--db", server}).output, fromFile.output);
  {
    auto relay = LaunchRelay(server, {});
    const auto page = HttpClient(relay->port()).Get(batchPath + ".csv");
    ASSERT_TRUE(page && page->status == 200);
    // The whole page must be the same text as the one served from the file, the entry that failed
    // included.
    EXPECT_EQ(page->body, csv);
    EXPECT_EQ(relay->KillAndWait(SIGTERM), 0);
  }
  // Once more: there already, which is no fault.
  const CommandOutcome again = RunRelayCommand({"import", "--db", server}, fromFile.output);
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_NE(again.errors.find("0 batches imported, 1 there already"), std::string::npos) << again.errors;

  // A batch line of another form is told by its number, nothing written.
  const std::string malformed =
      "{\"batch\":\"short\",\"created\":\"2026-12-30T12:00:00Z\",\"content\":{\"type\":\"t.cn\",\"lines\":[]}}\n"
      "{\"batch\":\"AAAAAAAAAAAAAAAAAAAAAA\",\"created\":\"2026-12-30T12:00:00Z\",\"content\":{\"lines\":[]}}\n"
      "{\"batch\":\"BBBBBBBBBBBBBBBBBBBBBB\",\"created\":\"2026-12-30T12:00:00Z\",\"content\":{\"type\":\"t.cn\","
      "\"lines\":[{\"url\":\"u\",\"link\":\"l\",\"code\":\"a\\\"><b>\"}]}}\n";
  // The first line has a batch name that is too short, the second lacks the type in its content,
  // and the third has a code with a quote and markup in it. Both databases already hold a good
  // batch, which these lines leave alone.
  for (const std::string& database : {file, server}) {
    const CommandOutcome refused = RunRelayCommand({"import", "--db", database}, malformed);
    EXPECT_EQ(refused.exitCode, 1) << database;
    // Each line is expected to have its own report, so reading goes on after the first malformed
    // one.
    for (const char* line : {"line 1: malformed", "line 2: malformed", "line 3: malformed"}) {
      EXPECT_NE(refused.errors.find(line), std::string::npos) << refused.errors;
    }
    EXPECT_NE(refused.errors.find("0 batches imported"), std::string::npos) << refused.errors;
  }
}

}  // namespace
