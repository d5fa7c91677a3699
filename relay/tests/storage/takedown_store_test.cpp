// What the admin pages ask of every TakedownStore engine, run against each
// of them: the overview's counts and tallies over a window of time, the
// listings paged after a code, and the reports of one link.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/utc_time.h"
#include "store_engines.h"

namespace {

using namespace std::chrono_literals;
using std::chrono::sys_seconds;

// A fixed "now", so that the windows of the counts are the test's own.
const sys_seconds Now = std::chrono::sys_days(std::chrono::year(2026) / 5 / 10) + 15h;
// Midnight UTC of Now's day, 15 hours before Now: a link aged exactly 15h falls inside the day and
// one aged 15h + 1s does not.
const sys_seconds DayStart = std::chrono::floor<std::chrono::days>(Now);

// The three stores come from one engine, so links, visits and reports written through one of them
// are what another one counts.
struct Stores {
  Stores() = default;
  explicit Stores(std::unique_ptr<StorageEngine> opened)
      : engine(std::move(opened)),
        links(engine->OpenLinks()),
        visits(engine->OpenVisits()),
        takedowns(engine->OpenTakedowns()) {}

  // Must stay the first member: members are initialised in the order declared, and the other three
  // are opened from it. On destruction the stores then go before their engine.
  std::unique_ptr<StorageEngine> engine;
  std::unique_ptr<LinkStore> links;
  std::unique_ptr<VisitStore> visits;
  std::unique_ptr<TakedownStore> takedowns;
};

struct SqliteEngine : SqliteStorage {
  Stores Open() const { return Stores{Engine()}; }
  // Make's Insert passes no creation time, so the row is backdated afterwards, in whole seconds
  // since the epoch. The code is pasted into the SQL as it is, which suits only codes without
  // quotes.
  void SetCreated(const std::string& code, sys_seconds created) const {
    Execute("UPDATE links SET created = " + std::to_string(created.time_since_epoch().count()) + " WHERE code = '" +
            code + "'");
  }
};

struct PostgresEngine : PostgresStorage {
  Stores Open() const { return Stores{Engine(2)}; }
  // The same backdating, with to_timestamp turning the epoch seconds into a PostgreSQL timestamp.
  void SetCreated(const std::string& code, sys_seconds created) const {
    Execute("UPDATE links SET created = to_timestamp(" + std::to_string(created.time_since_epoch().count()) +
            ") WHERE code = '" + code + "'");
  }
};

template <class Engine>
class TakedownStoreConformance : public StoreConformance<Engine> {
 protected:
  // The base class depends on the template parameter, so its members have to be reached through
  // `this->`.
  TakedownStore& Takedowns() { return *this->store_.takedowns; }

  // A link made `age` before Now, by `creator` ("" for none kept).
  void Make(const std::string& code, const std::string& address, std::chrono::seconds age,
            const std::string& creator = "") {
    // A failed ASSERT here returns from Make alone: the link is not backdated, but the calling
    // test runs on.
    ASSERT_EQ(this->store_.links->Insert({code, "url", address, creator}).outcome, InsertResult::Outcome::Inserted)
        << code;
    this->engine_->SetCreated(code, Now - age);
  }

  // Keeps the order of the listing, so comparing the result checks the sorting as well as the
  // contents.
  static std::vector<std::string> Codes(const std::vector<LinkListing>& links) {
    std::vector<std::string> codes;
    for (const LinkListing& link : links) codes.push_back(link.code);
    return codes;
  }
};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;
TYPED_TEST_SUITE(TakedownStoreConformance, Engines, EngineNames);

// Ages sit on both sides of each bound. Since DayStart there are new1, new2, hour, morn and edge
// (5), and in the last hour new1, new2 and hour (3).
TYPED_TEST(TakedownStoreConformance, CountsTheDayTheHourTheVisitsReportsAndBlocks) {
  TakedownStore& store = this->Takedowns();
  // With nothing stored, the counts must come back as a default TakedownCounts rather than fail.
  EXPECT_EQ(store.Counts(DayStart, Now - 1h, FormatDay(std::chrono::floor<std::chrono::days>(Now))), TakedownCounts{});
  this->Make("new1", "http://a.example/1", 10min);
  this->Make("new2", "http://a.example/2", 59min);
  this->Make("hour", "http://a.example/3", 1h);  // the hour's first second counts
  this->Make("morn", "http://a.example/4", 14h);
  this->Make("edge", "http://a.example/5", 15h);  // the day's first second
  // One second before midnight, so it belongs to the day before.
  this->Make("yday", "http://a.example/6", 15h + 1s);
  this->Make("old", "http://a.example/7", 24h * 40);
  const auto today = std::chrono::floor<std::chrono::days>(Now);
  // Visits count by their own day, not by the age of the link: today's are 5 + 7 = 12, though
  // "old" was made 40 days ago. The 100 of yesterday and the 1000 of tomorrow are large enough to
  // show if a wrong day slips in.
  this->store_.visits->AddVisits({{"new1", today, 5}, {"old", today, 7}, {"old", today - std::chrono::days(1), 100},
                                  {"yday", today + std::chrono::days(1), 1000}});
  // The 1 keeps a link to one report row, on which further reports are counted as repeats.
  const ReportLimits limits{100, 1, 0};
  for (const char* code : {"new1", "new1", "new1", "old", "yday"}) {
    store.AddReport({code, "spam", "", std::string("sender-") + code}, limits);
  }
  // Only "old" has a report to close; "morn" has none. Still open are new1's three and yday's one,
  // the 4 expected below.
  ASSERT_EQ(store.Block({"old", "morn"}, "").reportsClosed, 1);
  // Blocked and unblocked again, "edge" must drop out of the blocked links, leaving old and morn,
  // the final 2.
  ASSERT_EQ(store.Block({"edge"}, "").changed.size(), 1U);
  ASSERT_EQ(store.Unblock({"edge"}).changed.size(), 1U);
  // new1's three reports are one row counting two repeats; old's was
  // closed by its block.
  EXPECT_EQ(store.Counts(DayStart, Now - 1h, FormatDay(today)), (TakedownCounts{5, 3, 12, 4, 2}));
  // The day given as text governs the visits alone: they fall to 0 while the other four figures
  // stay.
  EXPECT_EQ(store.Counts(DayStart, Now - 1h, "2001-01-01"), (TakedownCounts{5, 3, 0, 4, 2}));
}

// Hosts are tallied without scheme, port, path or trailing dot, so h1, h2 and h3 make 3 for
// b.example, and h4 and h6 make 2 for a.example. Among creators mark2 has h3 to h6 (4) and mark1
// has h1 and h2 (2).
TYPED_TEST(TakedownStoreConformance, TalliesHostsAndCreatorsOfTheWindowMostFirst) {
  TakedownStore& store = this->Takedowns();
  const std::string mark1 = "00000000000000a1", mark2 = "00000000000000b2";
  this->Make("h1", "http://b.example/x", 1h, mark1);
  this->Make("h2", "https://b.example:8443/y?z", 2h, mark1);
  this->Make("h3", "http://b.example./", 3h, mark2);  // the trailing dot aside
  this->Make("h4", "http://a.example/", 4h, mark2);
  // The colons inside the brackets belong to the host and only the one after them starts a port,
  // so cutting at the first colon would break this one.
  this->Make("h5", "http://[2001:db8::1]:81/p", 5h, mark2);
  this->Make("h6", "http://a.example/#frag", 6h, mark2);
  // Made without a creator, so its host is tallied but no creator gains by it.
  this->Make("h7", "http://c.example/", 7h);
  this->Make("h8", "http://z.example/", 25h, mark1);  // before the window
  for (int i = 0; i < 3; ++i) this->Make("old" + std::to_string(i), "http://z.example/" + std::to_string(i), 30h);
  const sys_seconds since = Now - 24h;
  EXPECT_EQ(store.TopHostsSince(since, 20), (std::vector<NameTally>{{"b.example", 3},
                                                                    {"a.example", 2},
                                                                    {"[2001:db8::1]", 1},
                                                                    {"c.example", 1}}));
  EXPECT_EQ(store.TopHostsSince(since, 2), (std::vector<NameTally>{{"b.example", 3}, {"a.example", 2}}));
  // The wider window takes in h8 and the three "old" links, and their 4 beats the 3 of b.example.
  EXPECT_EQ(store.TopHostsSince(Now - 48h, 1), (std::vector<NameTally>{{"z.example", 4}}));
  EXPECT_EQ(store.TopCreatorsSince(since, 20), (std::vector<NameTally>{{mark2, 4}, {mark1, 2}}));
  // The cutoff is two and a half hours ago, so h3, h4, h5, h6 and h8 lose their marks (5). Links
  // that never had one are not counted, and mark1 keeps h1 and h2.
  EXPECT_EQ(store.ClearCreatorMarks(Now - 150min), 5);  // h3 on: cleared marks are no creator
  EXPECT_EQ(store.TopCreatorsSince(since, 20), (std::vector<NameTally>{{mark1, 2}}));
  // A window that starts after every link gives an empty list.
  EXPECT_EQ(store.TopHostsSince(Now + 1h, 20), std::vector<NameTally>{});
}

// Three listings over the same 23 links must page alike, each page starting after the last code of
// the one before.
TYPED_TEST(TakedownStoreConformance, ListingsArePagedAfterTheLastCodeNewestFirst) {
  TakedownStore& store = this->Takedowns();
  const std::string mark = "00000000000000c3";
  std::vector<std::string> newestFirst;
  // All these links get the same creation second, so time alone cannot order them, and sorting by
  // code would put p9 ahead of p22. The order expected is that of insertion, reversed.
  for (int i = 0; i < 23; ++i) {
    const std::string code = "p" + std::to_string(i);
    this->Make(code, "http://www.page.example/" + std::to_string(i) + "?needle", 1min, mark);
    // A decoy between each two wanted links, with another host, no "needle" and no creator, which
    // none of the listings may return.
    this->Make("q" + std::to_string(i), "http://other.example/" + std::to_string(i), 1min);
    newestFirst.insert(newestFirst.begin(), code);
  }
  using Lister = std::vector<LinkListing> (*)(TakedownStore&, const ListingPage&, const std::string&);
  // Lambdas turn into plain function pointers only when they capture nothing, so the store, the
  // page and the mark are all passed as arguments.
  const struct {
    const char* what;
    Lister list;
  } listers[] = {
      {"Find", [](TakedownStore& s, const ListingPage& p, const std::string&) { return s.Find({"needle"}, p); }},
      {"FindHost",
       [](TakedownStore& s, const ListingPage& p, const std::string&) { return s.FindHost({"page.example"}, true, p); }},
      {"ByCreator", [](TakedownStore& s, const ListingPage& p, const std::string& m) { return s.ByCreator(m, p); }},
  };
  for (const auto& lister : listers) {
    std::vector<std::string> seen;
    std::string after;
    std::vector<size_t> pageSizes;
    // A right listing ends on its fourth page; the bound stops one that starts over from looping
    // forever.
    for (int page = 0; page < 10; ++page) {
      const auto codes = this->Codes(lister.list(store, {10, after}, mark));
      // Recorded before the break, so the closing empty page shows up as the final 0.
      pageSizes.push_back(codes.size());
      if (codes.empty()) break;
      seen.insert(seen.end(), codes.begin(), codes.end());
      after = codes.back();
    }
    EXPECT_EQ(seen, newestFirst) << lister.what;
    EXPECT_EQ(pageSizes, (std::vector<size_t>{10, 10, 3, 0})) << lister.what;
    // Any code of the listing can serve as the place to go on from, not just the end of an earlier
    // page.
    EXPECT_EQ(this->Codes(lister.list(store, {3, "p20"}, mark)), (std::vector<std::string>{"p19", "p18", "p17"}))
        << lister.what;
    // A code that is gone, or names no link, ends the listing rather than
    // starting it over.
    EXPECT_EQ(lister.list(store, {10, "nosuchcode"}, mark).size(), 0U) << lister.what;
  }
  // Deleting a link leaves no hole: after p6 the listing goes straight on to p4.
  ASSERT_TRUE(store.Delete({"p5"}).unknown.empty());
  EXPECT_EQ(this->Codes(store.FindHost({"page.example"}, true, {50, "p6"})).front(), "p4");
}

TYPED_TEST(TakedownStoreConformance, ReportsOfALinkAndClosingThemWithoutABlock) {
  TakedownStore& store = this->Takedowns();
  // Markup in an address has to come back unchanged, as the store does no escaping.
  this->Make("rep", "http://r.example/<script>", 1h);
  this->Make("calm", "http://r.example/calm", 1h);
  // With room for two rows, reasons 0 and 1 are stored, and 2 and 3 become repeats on the newer
  // row.
  const ReportLimits limits{100, 2, 0};
  for (int i = 0; i < 4; ++i) store.AddReport({"rep", "reason " + std::to_string(i), "", "s" + std::to_string(i)}, limits);
  store.AddReport({"calm", "other", "x@example.org", "t"}, limits);
  auto reports = store.ReportsOf("rep");
  ASSERT_EQ(reports.size(), 2U);
  EXPECT_EQ(reports[0].reason, "reason 1");  // newest first, the repeats counted on it
  EXPECT_EQ(reports[0].repeats, 2);
  EXPECT_EQ(reports[0].link.address, "http://r.example/<script>");
  EXPECT_TRUE(reports[0].open && reports[1].open);

  // Closing counts repeats too: two rows and two repeats make 4, and the unknown code adds
  // nothing.
  EXPECT_EQ(store.CloseReports({"rep", "nosuch"}), 4);
  // Reports already closed are not counted a second time.
  EXPECT_EQ(store.CloseReports({"rep"}), 0);
  reports = store.ReportsOf("rep");
  ASSERT_EQ(reports.size(), 2U) << "closed reports stay listed";
  EXPECT_FALSE(reports[0].open || reports[1].open);
  EXPECT_FALSE(reports[0].link.blocked) << "closing is no block";
  // The report of another link stays open.
  EXPECT_TRUE(store.ReportsOf("calm").front().open);
  EXPECT_EQ(store.ReportsOf("nosuch").size(), 0U);
}

}  // namespace
