// Visits counted by the real binary on either engine, as its users start
// it: every GET of a short link counts one, nothing else does; the counts
// survive a clean restart exactly, and a kill -9 once they are in the
// database (the relay writes them once a second) loses none of them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <boost/json.hpp>

#include <chrono>
#include <limits>
#include <memory>
#include <thread>

#include "core/utc_time.h"
#include "relay_command.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "store_engines.h"
#include "text_count.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

// How often each of the links below is opened.
constexpr int VisitsOf[] = {1, 2, 7, 30};

template <class Storage>
class VisitCountsTest : public testing::Test {
 protected:
  void SetUp() override {
    if constexpr (Storage::OnServer) REQUIRE_POSTGRES();
    storage_.emplace();
  }

  std::string Database() const {
    if constexpr (Storage::OnServer) {
      return storage_->uri;
    } else {
      return storage_->path;
    }
  }

  std::unique_ptr<RelayProcess> Start(std::vector<std::string> options = {}) {
    return LaunchRelay(Database(), options);
  }

  // Mints one link per entry of VisitsOf and opens each that often; HEADs,
  // pages and JSON of them on the way count nothing.
  std::vector<std::string> MintAndVisit(int port) {
    HttpClient client(port);
    std::vector<std::string> codes;
    for (size_t i = 0; i < std::size(VisitsOf); ++i) {
      const auto link = client.Post("/url.php", "url=http://visited.example/" + std::to_string(i) + "&type=t.cn",
                                    FormType);
      EXPECT_TRUE(link && link->status == 200);
      if (!link) return {};
      codes.push_back(PathOf(link->body).substr(1));
    }
    for (size_t i = 0; i < codes.size(); ++i) {
      for (int visit = 0; visit < VisitsOf[i]; ++visit) {
        const auto redirect = client.Get("/" + codes[i] + (visit % 2 == 1 ? "?utm_source=x" : ""));
        EXPECT_TRUE(redirect && redirect->status == 301);
        // A browser that kept it would not come back to be counted.
        EXPECT_EQ(redirect->Header("Cache-Control"), "no-store");
        EXPECT_EQ(client.Head("/" + codes[i])->status, 301);
        EXPECT_EQ(client.Get("/" + codes[i] + "+")->status, 200);
      }
    }
    EXPECT_EQ(client.Get("/Nope9999")->status, 404);
    return codes;
  }

  // Each code's total and the sum of its days, as /api/links answers them.
  std::vector<std::pair<std::int64_t, std::int64_t>> Counts(int port, const std::vector<std::string>& codes) {
    HttpClient client(port);
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;
    for (const std::string& code : codes) {
      const auto answer = client.Get("/api/links/" + code);
      EXPECT_TRUE(answer && answer->status == 200);
      if (!answer) return {};
      const boost::json::object link = boost::json::parse(answer->body).as_object();
      EXPECT_EQ(link.at("code").as_string(), code);
      const boost::json::array& daily = link.at("daily").as_array();
      EXPECT_EQ(daily.size(), 30u);
      std::int64_t days = 0;
      for (const auto& day : daily) days += day.as_object().at("visits").as_int64();
      counts.emplace_back(link.at("visits").as_int64(), days);
    }
    return counts;
  }

  // Whether the database holds every visit of VisitsOf for `codes` within
  // `bound`, read there as a restarted relay would read it.
  bool Stored(const std::vector<std::string>& codes, std::chrono::seconds bound) {
    std::unique_ptr<VisitStore> store;
    if constexpr (Storage::OnServer) {
      store = storage_->Engine(1)->OpenVisits();
    } else {
      store = storage_->Engine()->OpenVisits();
    }
    return WaitUntil(
        [&] {
          bool all = codes.size() == std::size(VisitsOf);
          for (size_t i = 0; all && i < codes.size(); ++i) {
            all = store->ReadVisits(codes[i], std::chrono::sys_days{}).total == VisitsOf[i];
          }
          return all;
        },
        bound);
  }

  static std::vector<std::pair<std::int64_t, std::int64_t>> Expected() {
    std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    for (int visits : VisitsOf) expected.emplace_back(visits, visits);
    return expected;
  }

  std::optional<Storage> storage_;
};

using Engines = testing::Types<SqliteStorage, PostgresStorage>;
TYPED_TEST_SUITE(VisitCountsTest, Engines, EngineNames);

TYPED_TEST(VisitCountsTest, SurviveACleanRestartExactly) {
  std::vector<std::string> codes;
  {
    const auto relay = this->Start();
    codes = this->MintAndVisit(relay->port());
    // Shown at once, written or not.
    EXPECT_EQ(this->Counts(relay->port(), codes), this->Expected());
    const int status = relay->KillAndWait(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << relay->ErrorOutput();
  }
  const auto restarted = this->Start();
  EXPECT_EQ(this->Counts(restarted->port(), codes), this->Expected());
}

TYPED_TEST(VisitCountsTest, AKillOnceTheyAreWrittenLosesNothing) {
  std::vector<std::string> codes;
  {
    const auto relay = this->Start();
    codes = this->MintAndVisit(relay->port());
    // Written once a second; the bound is for a loaded machine.
    ASSERT_TRUE(this->Stored(codes, 30s)) << "the counts never reached the database";
    const int status = relay->KillAndWait(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }
  const auto restarted = this->Start();
  EXPECT_EQ(this->Counts(restarted->port(), codes), this->Expected());
}

TYPED_TEST(VisitCountsTest, CountingSwitchedOffCountsNothingAndShowsWhatIsStored) {
  std::vector<std::string> codes;
  {
    const auto relay = this->Start();
    codes = this->MintAndVisit(relay->port());
    relay->KillAndWait(SIGTERM);
  }
  const auto relay = this->Start({"--count-visits", "no"});
  HttpClient client(relay->port());
  for (int i = 0; i < 5; ++i) {
    const auto redirect = client.Get("/" + codes[0]);
    EXPECT_EQ(redirect->status, 301);
    // Nothing to come back for: browsers may keep it.
    EXPECT_EQ(redirect->Header("Cache-Control"), "");
  }
  EXPECT_EQ(this->Counts(relay->port(), codes), this->Expected());
}

// A day holds no more visits than relays can count in it: an import of
// more is refused by its line, and days that an older relay let grow to
// the largest int64_t are read and added to as that bound, so that no
// total overflows, in the relay (a sanitizer build would abort) or in the
// engine's sum() (a page that fails for good).
TYPED_TEST(VisitCountsTest, ADayHoldsNoMoreThanRelaysCanCountAndNoTotalOverflows) {
  const auto importLine = [](const std::string& code, const std::string& count) {
    return R"({"code":")" + code + R"(","type":"t.cn","address":"http://import.example/)" + code +
           R"(","created":"2026-12-30T12:00:00Z","visits":{"2026-12-30":)" + count + "}}\n";
  };
  for (const std::string& count : {std::to_string(MaxVisitsPerDay + 1),
                                   std::to_string(std::numeric_limits<std::int64_t>::max())}) {
    const CommandOutcome refused = RunRelayCommand({"import", "--db", this->Database()}, importLine("Over1234", count));
    EXPECT_EQ(refused.exitCode, 1) << count;
    EXPECT_NE(refused.errors.find("line 1"), std::string::npos) << refused.errors;
  }
  const CommandOutcome taken =
      RunRelayCommand({"import", "--db", this->Database()}, importLine("Full1234", std::to_string(MaxVisitsPerDay)));
  ASSERT_EQ(taken.exitCode, 0) << taken.errors;

  // Today (on the relay's UTC clock) and another day at the largest count.
  const std::string today = FormatDay(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
  const std::string largest = std::to_string(std::numeric_limits<std::int64_t>::max());
  this->storage_->Execute("INSERT INTO links (code, type, address) VALUES ('Huge123', 't.cn', 'http://huge.example/');"
                          "INSERT INTO visits (code, day, count) VALUES ('Huge123', '2026-01-01', " + largest +
                          "), ('Huge123', '" + today + "', " + largest + ");");
  const auto relay = this->Start({"--time-zone", "+00:00"});
  HttpClient client(relay->port());
  for (const char* code : {"Huge123", "Full1234"}) ASSERT_EQ(client.Get(std::string("/") + code)->status, 301) << code;
  const auto total = [&client](const std::string& code) -> std::int64_t {
    const auto answer = client.Get("/api/links/" + code);
    if (!answer || answer->status != 200) return -1;
    return boost::json::parse(answer->body).at("visits").as_int64();
  };
  // Once written, today's count stays at the bound.
  EXPECT_TRUE(WaitUntil([&] { return total("Huge123") == 2 * MaxVisitsPerDay; }, 30s)) << total("Huge123");
  EXPECT_EQ(total("Full1234"), MaxVisitsPerDay + 1);
  EXPECT_EQ(client.Get("/Huge123+")->status, 200);
  EXPECT_EQ(client.Get("/healthz")->status, 200);
  const CommandOutcome shown = RunRelayCommand({"show", "Huge123", "--db", this->Database()});
  ASSERT_EQ(shown.exitCode, 0) << shown.errors;
  EXPECT_NE(shown.output.find("\t" + std::to_string(2 * MaxVisitsPerDay) + "\t"), std::string::npos) << shown.output;
  const int status = relay->KillAndWait(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << relay->ErrorOutput();
  EXPECT_EQ(CountOf(relay->ErrorOutput(), "runtime error"), 0u) << relay->ErrorOutput();
}

}  // namespace
