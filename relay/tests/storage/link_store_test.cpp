// What every LinkStore engine must do, run against each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "link_wishes.h"
#include "service/local_backend.h"
#include "storage/postgres/postgres_link_store.h"
#include "storage/sqlite/sqlite_link_store.h"
#include "store_engines.h"
#include "wait_until.h"

namespace {

using Outcome = InsertResult::Outcome;

// Each engine type gives the suite the same two calls: Open for one more store on the same
// storage, and Writes for a store's write figures. LinkStore itself is not asked for figures, so
// Writes casts to the concrete store.
struct SqliteEngine : SqliteStorage {
  std::unique_ptr<LinkStore> Open() const { return Engine()->OpenLinks(); }
  // A cast to a reference throws std::bad_cast if the store belongs to another engine, so a
  // mismatch stops the test rather than giving wrong figures.
  static InsertQueue::Figures Writes(LinkStore& store) { return dynamic_cast<SqliteLinkStore&>(store).WriteFigures(); }
};

// The same two calls as the other engine has. Tests reach them through TypeParam and engine_, so
// the names and signatures of the two must stay alike.
struct PostgresEngine : PostgresStorage {
  std::unique_ptr<LinkStore> Open() const { return Engine(4)->OpenLinks(); }
  static InsertQueue::Figures Writes(LinkStore& store) {
    return dynamic_cast<PostgresLinkStore&>(store).WriteFigures();
  }
};

// The base depends on the Engine parameter, so the tests must write this->store_ and
// this->engine_; the bare names would not be found.
template <class Engine>
class LinkStoreConformance : public StoreConformance<Engine> {};

using Engines = testing::Types<SqliteEngine, PostgresEngine>;

// Every TYPED_TEST below is compiled and run once for each type in Engines, with that type as
// TypeParam. A new engine joins all of them by being added to that list.
TYPED_TEST_SUITE(LinkStoreConformance, Engines, EngineNames);

// Many threads on each of `stores` insert links drawn from a small set of
// codes and addresses, so that codes and pairs collide across threads and
// stores; every answer must then agree with what the storage holds.
void RaceAndCheck(const std::vector<LinkStore*>& stores, int threadsPerStore, int perThread) {
  // What one thread sent and what it was told. The result given here is only a starting value:
  // Insert's answer replaces it before the attempt is kept.
  struct Attempt {
    StoredLink link;
    InsertResult result{Outcome::Inserted, ""};
  };
  const int threadCount = threadsPerStore * static_cast<int>(stores.size());
  // Sized before any thread starts, so each thread appends only to its own inner vector and needs
  // no lock. The outer vector must not grow while they run.
  std::vector<std::vector<Attempt>> attempts(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, t] {
      // Threads are dealt to the stores in turn: with two stores, the even ones use the first and
      // the odd ones the second.
      LinkStore& store = *stores[t % stores.size()];
      for (int i = 0; i < perThread; ++i) {
        // Different for every insert of the race: with 40 per thread, insert 5 of thread 2 is
        // number 85.
        const int n = t * perThread + i;
        // Every third code and every fifth address is shared with others.
        const std::string code = n % 3 == 0 ? "Shared" + std::to_string(n % 7) : "Own" + std::to_string(n);
        // Shared addresses end in 0 to 10 and the others start at 101, so the two kinds never
        // meet. Number 15 sends Shared1 with address 4. Number 70 sends Own70 with address 4 too,
        // and so collides on the pair; number 36 sends Shared1 with address 136 and collides on
        // the code.
        const std::string address = "http://x.com/" + std::to_string(n % 5 == 0 ? n % 11 : 100 + n);
        Attempt attempt{{code, "t.cn", address}};
        attempt.result = store.Insert(attempt.link);
        attempts[t].push_back(attempt);
      }
    });
  }
  // The answers are judged only after all threads have ended: the vectors are read without a lock,
  // and the storage no longer changes.
  for (auto& thread : threads) thread.join();

  // One store judges the answers of all of them, so a link that another store inserted has to be
  // visible through this one.
  LinkStore& judge = *stores.front();
  for (const auto& perThreadAttempts : attempts) {
    for (const Attempt& attempt : perThreadAttempts) {
      // Looked up for each outcome, since the pair's stored code is what both Inserted and
      // AddressTaken make a claim about.
      const auto stored = judge.FindCodeByTypeAndAddress("t.cn", attempt.link.address);
      switch (attempt.result.outcome) {
        case Outcome::Inserted:
          EXPECT_EQ(stored, attempt.link.code);
          break;
        case Outcome::AddressTaken:
          EXPECT_EQ(stored, attempt.result.existingCode);
          break;
        // The code must be held by a link of another address. Had it been the same address, the
        // pair itself was stored, and the answer should have been AddressTaken.
        case Outcome::CodeTaken: {
          const auto holder = judge.FindAddressByCode(attempt.link.code);
          // ASSERT leaves the function here, so that an empty holder is not dereferenced below. It
          // may be used because the function returns void.
          ASSERT_TRUE(holder) << attempt.link.code << " was called taken but is free";
          EXPECT_NE(*holder, attempt.link.address);
          break;
        }
      }
    }
  }
}

// Threads on each of `stores` insert the same pair under codes of their
// own: exactly one wins, and every thread is told the winner's code.
void RaceForOnePair(const std::vector<LinkStore*>& stores, int threadsPerStore) {
  const int threadCount = threadsPerStore * static_cast<int>(stores.size());
  std::atomic<int> inserted{0};
  // One slot for each thread, written by that thread alone and read after the join.
  std::vector<std::string> codesSeen(threadCount);
  std::vector<std::thread> threads;
  for (int i = 0; i < threadCount; ++i) {
    threads.emplace_back([&, i] {
      // Counting from 10 keeps the codes equally long: 16 threads send Racer10 to Racer25.
      const std::string code = "Racer" + std::to_string(10 + i);
      const InsertResult result = stores[i % stores.size()]->Insert({code, "t.cn", "http://race.example/"});
      if (result.outcome == Outcome::Inserted) {
        ++inserted;
        codesSeen[i] = code;
      } else {
        // A loser notes the code it was told. An answer of CodeTaken would bring no winner's code
        // here and so fail the comparison below.
        codesSeen[i] = result.existingCode;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(inserted.load(), 1);
  // Together with the single insert counted above, equal entries mean that every loser was told
  // the winner's code.
  for (const auto& code : codesSeen) EXPECT_EQ(code, codesSeen.front());
  // Asked of every store, so that a store which only lost the race must find the winner's row as
  // well.
  for (LinkStore* store : stores)
    EXPECT_EQ(store->FindCodeByTypeAndAddress("t.cn", "http://race.example/"), codesSeen.front());
}

TYPED_TEST(LinkStoreConformance, FindsWhatWasInsertedBothWays) {
  LinkStore& store = *this->store_;
  EXPECT_EQ(store.Insert({"Abc1234", "t.cn", "http://x.com/"}).outcome, Outcome::Inserted);
  EXPECT_EQ(store.FindAddressByCode("Abc1234"), "http://x.com/");
  EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn", "http://x.com/"), "Abc1234");
  EXPECT_EQ(store.FindAddressByCode("abc1234"), std::nullopt);  // codes are case-sensitive
  EXPECT_EQ(store.FindAddressByCode(""), std::nullopt);
  EXPECT_EQ(store.FindCodeByTypeAndAddress("is.gd", "http://x.com/"), std::nullopt);
  // Without its last slash this is another address: the lookup compares the text as it was stored
  // and does not normalise it.
  EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn", "http://x.com"), std::nullopt);
}

TYPED_TEST(LinkStoreConformance, TellsATakenCodeFromATakenAddress) {
  LinkStore& store = *this->store_;
  // ASSERT rather than EXPECT, since every answer below depends on this link being there.
  ASSERT_EQ(store.Insert({"Code001", "t.cn", "http://x.com/"}).outcome, Outcome::Inserted);

  const InsertResult sameAddress = store.Insert({"Code002", "t.cn", "http://x.com/"});
  EXPECT_EQ(sameAddress.outcome, Outcome::AddressTaken);
  EXPECT_EQ(sameAddress.existingCode, "Code001");

  // The code is held and the pair is new, so the code alone is to blame.
  EXPECT_EQ(store.Insert({"Code001", "t.cn", "http://y.com/"}).outcome, Outcome::CodeTaken);
  // Both taken at once: the pair's link is the answer that matters.
  const InsertResult both = store.Insert({"Code001", "t.cn", "http://x.com/"});
  EXPECT_EQ(both.outcome, Outcome::AddressTaken);
  EXPECT_EQ(both.existingCode, "Code001");
  // The same address under another type is another link.
  EXPECT_EQ(store.Insert({"Code003", "is.gd", "http://x.com/"}).outcome, Outcome::Inserted);
  // The refused insert left no row behind, and the refused reuse of Code001 did not change the
  // address it leads to.
  EXPECT_EQ(store.FindAddressByCode("Code002"), std::nullopt);
  EXPECT_EQ(store.FindAddressByCode("Code001"), "http://x.com/");
}

TYPED_TEST(LinkStoreConformance, StoresHostileAndLongTextAsData) {
  LinkStore& store = *this->store_;
  // The text holds what would end a quoted SQL string, start a comment or escape a character, and
  // $1, which PostgreSQL reads as a parameter. It must come back byte for byte.
  const std::string hostile = "http://x.com/?q=');DROP TABLE links;--\\'\"$1";
  // 13 characters of prefix and 2,035 more make an address of 2,048.
  const std::string longest = "http://x.com/" + std::string(2035, 'a');
  ASSERT_EQ(store.Insert({"Code001", "t.cn'--", hostile}).outcome, Outcome::Inserted);
  ASSERT_EQ(store.Insert({"Code002", "t.cn", longest}).outcome, Outcome::Inserted);
  EXPECT_EQ(store.FindAddressByCode("Code001"), hostile);
  // The type carries a quote as well, so the lookup by pair has two awkward values to pass.
  EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn'--", hostile), "Code001");
  EXPECT_EQ(store.FindAddressByCode("Code002"), longest);
  EXPECT_EQ(store.FindAddressByCode("' OR '1'='1"), std::nullopt);
}

TYPED_TEST(LinkStoreConformance, CountsTheLinksOfAllItsStoresAndProbesWithoutLeavingALink) {
  LinkStore& store = *this->store_;
  const std::unique_ptr<LinkStore> other = this->engine_->Open();
  // The count must start at zero for the bounds below to hold.
  EXPECT_EQ(store.CountLinks(), 0u);
  store.ProbeWrite();
  ASSERT_EQ(store.Insert({"Code001", "t.cn", "http://x.com/1"}).outcome, Outcome::Inserted);
  ASSERT_EQ(other->Insert({"Code002", "t.cn", "http://x.com/2"}).outcome, Outcome::Inserted);
  // This insert and the next are refused, which is what sets the number of links tried apart from
  // the number stored.
  ASSERT_EQ(store.Insert({"Code003", "t.cn", "http://x.com/1"}).outcome, Outcome::AddressTaken);
  ASSERT_EQ(store.Insert({"Code001", "t.cn", "http://x.com/3"}).outcome, Outcome::CodeTaken);
  ASSERT_EQ(store.Insert({"Code004", "is.gd", "http://x.com/1"}).outcome, Outcome::Inserted);
  for (int i = 0; i < 3; ++i) other->ProbeWrite();
  // Exact, or a close estimate: never below what is stored, never above
  // what was tried.
  for (LinkStore* each : {&store, other.get()}) {
    EXPECT_GE(each->CountLinks(), 3u);
    // Five inserts were tried and three of them stored. The four probes must not count as links:
    // three links and four probes would already make 7.
    EXPECT_LE(each->CountLinks(), 5u);
  }
  // The address came with a taken code, so nothing of it may have been kept.
  EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn", "http://x.com/3"), std::nullopt);
}

TYPED_TEST(LinkStoreConformance, KeepsLinksAcrossReopening) {
  this->store_->Insert({"Code001", "t.cn", "http://x.com/"});
  // The first store is closed before the second opens, so what is found next can only come from
  // the storage and not from a store's memory.
  this->store_.reset();
  const std::unique_ptr<LinkStore> reopened = this->engine_->Open();
  EXPECT_EQ(reopened->FindAddressByCode("Code001"), "http://x.com/");
  // The rule of one link for a pair must survive reopening too, not only the rows.
  EXPECT_EQ(reopened->Insert({"Code002", "t.cn", "http://x.com/"}).outcome, Outcome::AddressTaken);
}

TYPED_TEST(LinkStoreConformance, OneWinnerWhenManyThreadsInsertTheSameAddress) {
  RaceForOnePair({this->store_.get()}, 16);
}

// Sixteen threads again, but split over two stores, so a lock inside one store cannot decide the
// winner; the storage they share has to.
TYPED_TEST(LinkStoreConformance, OneWinnerWhenTwoStoresRaceForTheSameAddress) {
  const std::unique_ptr<LinkStore> other = this->engine_->Open();
  RaceForOnePair({this->store_.get(), other.get()}, 8);
}

// 32 threads of 40 inserts each make 1,280 attempts on one store.
TYPED_TEST(LinkStoreConformance, EveryOutcomeOfConcurrentInsertsMatchesTheStorage) {
  RaceAndCheck({this->store_.get()}, 32, 40);
}

// 24 threads in all, 12 on each store, so that collisions also happen between stores.
TYPED_TEST(LinkStoreConformance, EveryOutcomeOfTwoRacingStoresMatchesTheStorage) {
  const std::unique_ptr<LinkStore> other = this->engine_->Open();
  RaceAndCheck({this->store_.get(), other.get()}, 12, 40);
}

TYPED_TEST(LinkStoreConformance, FindsAWholeLinkWithTheTimeItWasMade) {
  LinkStore& store = *this->store_;
  // Cut to whole seconds so that the bounds and the created times can be compared in the same
  // unit.
  const auto now = [] { return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()); };
  const auto before = now();
  ASSERT_EQ(store.Insert({"Whole01", "is.gd", "http://x.com/?q=\"<b>\""}).outcome, Outcome::Inserted);
  // The second link goes in by a batch, so both ways of writing must record the time.
  ASSERT_EQ(store.InsertBatch({{"Whole02", "t.cn", "http://y.com/"}}).front().outcome, Outcome::Inserted);
  const auto after = now();

  const auto one = store.FindLink("Whole01");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->code, "Whole01");
  EXPECT_EQ(one->type, "is.gd");
  EXPECT_EQ(one->address, "http://x.com/?q=\"<b>\"");
  // The storage's clock is this machine's; a second either side for the
  // rounding of each.
  EXPECT_GE(one->created, before - std::chrono::seconds(1));
  EXPECT_LE(one->created, after + std::chrono::seconds(1));
  const auto two = store.FindLink("Whole02");
  ASSERT_TRUE(two);
  EXPECT_EQ(two->address, "http://y.com/");
  // Inserted later, so not older. The two may be equal, because the times can fall in the same
  // second.
  EXPECT_GE(two->created, one->created);

  EXPECT_EQ(store.FindLink("whole01"), std::nullopt);
  EXPECT_EQ(store.FindLink("' OR '1'='1"), std::nullopt);
  // Compares the whole record, time included, as read by a store opened only for this line.
  EXPECT_EQ(this->engine_->Open()->FindLink("Whole01"), one) << "another store reads the same record";
}

TYPED_TEST(LinkStoreConformance, AnswersEachLinkOfABatchAsInsertWould) {
  LinkStore& store = *this->store_;
  ASSERT_EQ(store.Insert({"Old0001", "t.cn", "http://old.example/"}).outcome, Outcome::Inserted);
  // The order of the cases matters: the later ones collide with links that earlier ones put in.
  // For example, New0003 is refused because New0001 already brought a.example.
  const struct {
    StoredLink link;
    InsertResult expected;
  } cases[] = {
      {{"New0001", "t.cn", "http://a.example/"}, {Outcome::Inserted, ""}},
      {{"New0002", "t.cn", "http://old.example/"}, {Outcome::AddressTaken, "Old0001"}},  // stored before
      {{"Old0001", "t.cn", "http://b.example/"}, {Outcome::CodeTaken, ""}},
      {{"New0003", "t.cn", "http://a.example/"}, {Outcome::AddressTaken, "New0001"}},   // earlier in the batch
      {{"New0001", "t.cn", "http://c.example/"}, {Outcome::CodeTaken, ""}},             // earlier in the batch
      {{"New0004", "is.gd", "http://a.example/"}, {Outcome::Inserted, ""}},             // another type
      {{"New0004", "is.gd", "http://a.example/"}, {Outcome::AddressTaken, "New0004"}},  // sent twice
  };
  std::vector<StoredLink> batch;
  std::vector<InsertResult> expected;
  for (const auto& c : cases) {
    batch.push_back(c.link);
    expected.push_back(c.expected);
  }
  // The whole list is compared at once, so the number of answers and their order must match the
  // links sent.
  EXPECT_EQ(store.InsertBatch(batch), expected);

  EXPECT_EQ(store.FindAddressByCode("New0001"), "http://a.example/");
  EXPECT_EQ(store.FindAddressByCode("New0004"), "http://a.example/");
  // The refused link that reused this code for b.example must not have replaced the stored
  // address.
  EXPECT_EQ(store.FindAddressByCode("Old0001"), "http://old.example/");
  for (const char* code : {"New0002", "New0003"}) EXPECT_EQ(store.FindAddressByCode(code), std::nullopt) << code;
  // Both addresses came with taken codes, so neither may have a row, though other links of the
  // same batch were stored.
  for (const char* address : {"http://b.example/", "http://c.example/"}) {
    EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn", address), std::nullopt) << address;
  }
  EXPECT_TRUE(store.InsertBatch({}).empty());

  // The batch's pairs looked up all at once, repeats and misses among them.
  const std::vector<std::optional<std::string>> codes = {"New0001", std::nullopt, "Old0001", "New0001", std::nullopt};
  // One answer for each address asked, in the order asked: a miss holds its place with an empty
  // value, and a repeat is answered again.
  EXPECT_EQ(store.FindCodesByTypeAndAddresses("t.cn", {"http://a.example/", "http://b.example/", "http://old.example/",
                                                       "http://a.example/", "' OR '1'='1"}),
            codes);
  // old.example is stored under t.cn alone, so under is.gd it is a miss, while a.example gives the
  // code it has for that type.
  EXPECT_EQ(store.FindCodesByTypeAndAddresses("is.gd", {"http://old.example/", "http://a.example/"}),
            (std::vector<std::optional<std::string>>{std::nullopt, "New0004"}));
  EXPECT_TRUE(store.FindCodesByTypeAndAddresses("t.cn", {}).empty());
}

TYPED_TEST(LinkStoreConformance, StoresNoneOfABatchThatFailsPartway) {
  LinkStore& store = *this->store_;
  // The condition matches one address only, so the storage accepts the other links and fails on
  // the one chosen.
  this->engine_->RefuseInserts("links", "NEW.address = 'http://refused.example/'");
  std::vector<StoredLink> batch;
  for (int i = 0; i < 50; ++i) {
    batch.push_back({"Part" + std::to_string(100 + i), "t.cn", "http://p.com/" + std::to_string(i)});
  }
  // Put last, so that fifty good links go before the one that fails and there is something to roll
  // back.
  batch.push_back({"Fault01", "t.cn", "http://refused.example/"});
  EXPECT_THROW(store.InsertBatch(batch), StorageError);
  // Checks the fifty good links too: the error must undo what the transaction had already written.
  for (const StoredLink& link : batch) EXPECT_EQ(store.FindAddressByCode(link.code), std::nullopt) << link.code;

  // Nothing of the failed transaction is left over for the next writes.
  batch.pop_back();
  // The same fifty links again. If any had been left behind, its pair or code would now be
  // answered as taken.
  const std::vector<InsertResult> results = store.InsertBatch(batch);
  EXPECT_TRUE(std::all_of(results.begin(), results.end(),
                          [](const InsertResult& r) { return r.outcome == Outcome::Inserted; }));
  EXPECT_EQ(store.Insert({"Single1", "t.cn", "http://single.example/"}).outcome, Outcome::Inserted);
  // The last of the fifty: i of 49 gives code Part149 and address 49.
  EXPECT_EQ(store.FindAddressByCode("Part149"), "http://p.com/49");
}

// Waits until `holds` is true of the store's write figures; fails the test
// after a minute, far past what a loaded machine needs.
template <class Engine, class Condition>
bool AwaitWrites(LinkStore& store, const Condition& holds) {
  // The figures are read anew at each check. The callers hand the result to EXPECT_TRUE and carry
  // on, so that the lock they hold is still let go and their threads joined after a timeout.
  return WaitUntil([&] { return holds(Engine::Writes(store)); }, std::chrono::minutes(1), std::chrono::milliseconds(0));
}

// What the inserts of one group came to: a result, or the error's text.
struct GroupAnswers {
  // The two lists run in step with the inserts. A stored or refused insert fills its result and
  // leaves its error empty; one that threw does the opposite.
  std::vector<std::optional<InsertResult>> results;
  std::vector<std::string> errors;
};

// Inserts `first` while the storage's write lock is held elsewhere, so
// that its group waits; then `rest` from a thread each: on a store that
// writes several groups at once, the first of them each in a group of its
// own, one a writer, until every writer waits; then the others, which
// must queue behind them; then lets the writes go. Answers every insert's
// outcome, `first`'s at [0]; `groupsAfter` gets how many groups the store
// had taken by the end, counting from `first`'s as 1.
template <class Engine>
GroupAnswers InsertBehindAHeldGroup(const Engine& engine, LinkStore& store, const StoredLink& first,
                                    const std::vector<StoredLink>& rest, std::uint64_t& groupsAfter) {
  // Built once and const, since the threads all read it by reference until they are joined.
  const std::vector<StoredLink> links = [&] {
    std::vector<StoredLink> all{first};
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
  }();
  // Full length from the start, so each thread fills only its own places without a lock.
  GroupAnswers answers{std::vector<std::optional<InsertResult>>(links.size()), std::vector<std::string>(links.size())};
  // Taken before any insert, as the count runs on through the store's life; a second call on the
  // same store must not count the groups of the first.
  const std::uint64_t groupsBefore = Engine::Writes(store).groups;
  std::vector<std::thread> threads;
  // A StorageError is an expected answer and is kept as text. It has to be caught within the
  // thread, since an exception that leaves a thread's function ends the whole program.
  const auto insert = [&](size_t i) {
    try {
      answers.results[i] = store.Insert(links[i]);
    } catch (const StorageError& error) {
      answers.errors[i] = error.what();
    }
  };
  const size_t writers = Engine::Writes(store).writers;
  // Once each writer has its insert, at least one must remain to queue behind them.
  EXPECT_LT(writers, links.size());
  {
    // The hold must end with this block, before the joins below: the threads wait for the lock, so
    // joining them while it is held would never return.
    const WriteHold hold = engine.HoldWrites();
    for (size_t i = 0; i < writers; ++i) {
      threads.emplace_back(insert, i);
      // Each insert must be seen taken before the next one starts, or two could share a group. A
      // new group with nobody waiting means a writer has it: if the store had taken 10 groups,
      // insert 2 is awaited as group 13.
      EXPECT_TRUE(AwaitWrites<Engine>(store, [&](const InsertQueue::Figures& f) {
        return f.groups == groupsBefore + i + 1 && f.waiting == 0;
      })) << "the group of insert " << i << " never started";
    }
    // By now every writer is busy, so these can start together; in whichever order they arrive,
    // they can only queue.
    for (size_t i = writers; i < links.size(); ++i) threads.emplace_back(insert, i);
    // The lock is let go only when all of them are queued. One that came later could miss the
    // shared group and make the count of groups vary from run to run.
    EXPECT_TRUE(AwaitWrites<Engine>(store, [&](const InsertQueue::Figures& f) {
      return f.waiting == links.size() - writers;
    })) << "the other inserts never queued";
  }
  for (auto& thread : threads) thread.join();
  groupsAfter = Engine::Writes(store).groups - groupsBefore;
  return answers;
}

// Counting from 100 keeps the codes of one prefix equally long: "Next" and 40 give Next100 to
// Next139, with addresses ending in 0 to 39.
std::vector<StoredLink> NumberedLinks(const std::string& prefix, int count) {
  std::vector<StoredLink> links;
  for (int i = 0; i < count; ++i) {
    links.push_back({prefix + std::to_string(100 + i), "t.cn", "http://" + prefix + ".example/" + std::to_string(i)});
  }
  return links;
}

TYPED_TEST(LinkStoreConformance, InsertsArrivingDuringAWriteAreAllInTheNextGroup) {
  LinkStore& store = *this->store_;
  const std::vector<StoredLink> rest = NumberedLinks("Next", 40);
  std::uint64_t groups = 0;
  const GroupAnswers answers =
      InsertBehindAHeldGroup(*this->engine_, store, {"First01", "t.cn", "http://first.example/"}, rest, groups);
  if (TypeParam::OnServer) {
    EXPECT_GT(TypeParam::Writes(store).writers, 1u) << "a server takes several groups at once";
  }
  // With one writer, the 41 inserts take 2 groups: the first alone, then 40 together. With four
  // writers they would take 5: four alone, then 37 together.
  EXPECT_EQ(groups, TypeParam::Writes(store).writers + 1)
      << "a group for each writer's first insert, then one for all that queued behind them";
  // Starts at the held insert itself, which must succeed once the lock is free.
  for (size_t i = 0; i < answers.results.size(); ++i) {
    EXPECT_EQ(answers.errors[i], "") << i;
    EXPECT_EQ(answers.results[i], InsertResult(Outcome::Inserted, "")) << i;
  }
  for (const StoredLink& link : rest) EXPECT_EQ(store.FindAddressByCode(link.code), link.address);
}

TYPED_TEST(LinkStoreConformance, AGroupThatFailsFailsOnlyItsOwnInserts) {
  LinkStore& store = *this->store_;
  // Set before the inserts start. The refused link goes first and therefore has a group to itself,
  // so its failure has no other insert to take along.
  this->engine_->RefuseInserts("links", "NEW.address = 'http://refused.example/'");
  const std::vector<StoredLink> rest = NumberedLinks("After", 20);
  std::uint64_t groups = 0;
  const GroupAnswers answers =
      InsertBehindAHeldGroup(*this->engine_, store, {"Refuse1", "t.cn", "http://refused.example/"}, rest, groups);
  // The failed group counts as well, and the queued inserts are not split up or tried again in
  // further groups.
  EXPECT_EQ(groups, TypeParam::Writes(store).writers + 1);
  EXPECT_FALSE(answers.results[0]);
  EXPECT_NE(answers.errors[0], "");
  // Starts at 1, leaving out the refused insert; those in other writers' groups and those in the
  // queued group must all be stored.
  for (size_t i = 1; i < answers.results.size(); ++i) {
    EXPECT_EQ(answers.results[i], InsertResult(Outcome::Inserted, "")) << i << ": " << answers.errors[i];
  }
  EXPECT_EQ(store.FindAddressByCode("Refuse1"), std::nullopt);
}

TYPED_TEST(LinkStoreConformance, AGroupWhoseCommitFailsAnswersEachInsertWithTheErrorAndNoneWithALink) {
  // The fault reaches stores opened after it.
  const std::unique_ptr<CommitFault> fault = this->engine_->FailCommits();
  const std::unique_ptr<LinkStore> store = this->engine_->Open();
  fault->Fail(true);
  const std::vector<StoredLink> rest = NumberedLinks("Lost", 30);
  std::uint64_t groups = 0;
  const GroupAnswers failed =
      InsertBehindAHeldGroup(*this->engine_, *store, {"Lost001", "t.cn", "http://lost.example/"}, rest, groups);
  // The failing commits change nothing in the grouping: a writer whose group failed still takes
  // the queued ones.
  EXPECT_EQ(groups, TypeParam::Writes(*store).writers + 1);
  // All the inserts of a group must fail with its commit. An answer given after the row was
  // written but before the commit would show here as a result.
  for (size_t i = 0; i < failed.results.size(); ++i) {
    EXPECT_FALSE(failed.results[i]) << i << " was answered as stored";
    EXPECT_NE(failed.errors[i], "") << i;
  }
  fault->Fail(false);
  // Read through the fixture's own store, which was opened before the fault was set up and so is
  // not touched by it.
  for (const StoredLink& link : rest) EXPECT_EQ(this->store_->FindAddressByCode(link.code), std::nullopt) << link.code;
  EXPECT_EQ(this->store_->FindAddressByCode("Lost001"), std::nullopt);

  // The same inserts once the storage takes writes again: the writer goes on.
  const GroupAnswers stored =
      InsertBehindAHeldGroup(*this->engine_, *store, {"Lost001", "t.cn", "http://lost.example/"}, rest, groups);
  // The helper counts from a fresh start, so this is the second round alone, again one group for
  // each writer and one for the queue.
  EXPECT_EQ(groups, TypeParam::Writes(*store).writers + 1);
  for (size_t i = 0; i < stored.results.size(); ++i) {
    // Inserted, and not taken, also shows that the failed round left neither codes nor pairs
    // behind.
    EXPECT_EQ(stored.results[i], InsertResult(Outcome::Inserted, "")) << i << ": " << stored.errors[i];
  }
  for (const StoredLink& link : rest) EXPECT_EQ(this->store_->FindAddressByCode(link.code), link.address);
}

// What inserts handed over were told, by their place.
struct ToldInserts {
  // The lists get their full length here and never grow, so an insert's place stays valid while
  // callbacks write to it.
  explicit ToldInserts(size_t count) : results(count), errors(count) {}
  // The callback keeps a pointer to this object, which must therefore stay in place until every
  // insert has been told; the tests wait for that with AwaitInsertsHandedOver.
  LinkStore::InsertDone For(size_t i) {
    return [this, i](std::exception_ptr failure, InsertResult result) {
      std::lock_guard lock(mutex);
      try {
        // An exception_ptr can be read only by throwing it again. A null one means the insert went
        // through and the result counts.
        if (failure) std::rethrow_exception(failure);
        results[i] = result;
      } catch (const StorageError& error) {
        errors[i] = error.what();
      }
      // Counted for failures and successes alike, and only after the answer is in its place, all
      // under the one lock.
      ++told;
    };
  }
  size_t Told() {
    std::lock_guard lock(mutex);
    return told;
  }

  // Guards the three members below while callbacks may still come. Once all inserts have been
  // awaited, the tests read the lists without it.
  std::mutex mutex;
  std::vector<std::optional<InsertResult>> results;
  std::vector<std::string> errors;
  // Counts calls rather than filled places, so an insert told twice would make the total too high
  // and be noticed.
  size_t told = 0;
};

TYPED_TEST(LinkStoreConformance, InsertsHandedOverReturnAtOnceAndAreToldAfterTheirCommit) {
  LinkStore& store = *this->store_;
  // Stored beforehand so that the last link handed over below repeats its pair.
  ASSERT_EQ(store.Insert({"Stored1", "t.cn", "http://stored.example/"}), InsertResult(Outcome::Inserted, ""));
  std::vector<StoredLink> links = NumberedLinks("Later", 20);
  links.push_back({"Repeat1", "t.cn", "http://stored.example/"});
  ToldInserts told(links.size());
  {
    // Held until all are handed over by this one thread. If InsertLater waited for its commit, the
    // loop would never end, as the lock is let go only after it.
    const WriteHold hold = this->engine_->HoldWrites();
    // One thread hands them all over: none waits for its commit.
    for (size_t i = 0; i < links.size(); ++i) store.InsertLater(links[i], told.For(i));
    EXPECT_EQ(told.Told(), 0u) << "told while the commit was held back";
  }
  // Has to come after the block above: with the lock still held, the commits it waits for could
  // not happen.
  store.AwaitInsertsHandedOver();
  ASSERT_EQ(told.Told(), links.size());
  // Leaves out the last link, which is the repeat and is checked by itself below.
  for (size_t i = 0; i + 1 < links.size(); ++i) {
    EXPECT_EQ(told.results[i], InsertResult(Outcome::Inserted, "")) << i << ": " << told.errors[i];
    EXPECT_EQ(store.FindAddressByCode(links[i].code), links[i].address);
  }
  EXPECT_EQ(told.results.back(), InsertResult(Outcome::AddressTaken, "Stored1")) << "a repeat is told the stored code";
}

TYPED_TEST(LinkStoreConformance, InsertsHandedOverWhoseCommitFailsAreToldTheErrorAndNoneIsStored) {
  const std::unique_ptr<CommitFault> fault = this->engine_->FailCommits();
  const std::unique_ptr<LinkStore> store = this->engine_->Open();
  fault->Fail(true);
  const std::vector<StoredLink> links = NumberedLinks("Failed", 10);
  ToldInserts told(links.size());
  for (size_t i = 0; i < links.size(); ++i) store->InsertLater(links[i], told.For(i));
  // The fault stays on until every insert has been told. Switched off earlier, it could let a late
  // group commit and be stored.
  store->AwaitInsertsHandedOver();
  fault->Fail(false);
  ASSERT_EQ(told.Told(), links.size());
  for (size_t i = 0; i < links.size(); ++i) {
    EXPECT_FALSE(told.results[i]) << i;
    EXPECT_NE(told.errors[i], "") << i;
    // Asked of the fixture's store, so the answer comes from the storage and not from the store
    // whose commits failed.
    EXPECT_EQ(this->store_->FindAddressByCode(links[i].code), std::nullopt) << i;
  }
}

TYPED_TEST(LinkStoreConformance, ABatchOfAThousandGivesTheLinksThatOneByOneCallsWould) {
  LocalBackend backend(*this->store_, "http://s.example/", 7);
  NoNewLinkChecks gate;
  // 1,000 lines: 700 distinct addresses, every tenth line repeating an
  // earlier one, and 100 of them shortened before, one by one.
  std::vector<std::string> addresses;
  for (int i = 0; addresses.size() < 1000; ++i) {
    if (i % 10 == 9) addresses.push_back(addresses[static_cast<size_t>(i) * 7 % addresses.size()]);
    addresses.push_back("http://bulk.example/" + std::to_string(i));
  }
  // Drops the one line too many, which leaves 909 different addresses and 91 repeats.
  addresses.resize(1000);
  std::map<std::string, std::string> before;
  // Every ninth line, 112 in all, is shortened before the batch, so the batch meets stored links,
  // new ones and repeats of both.
  for (size_t i = 0; i < addresses.size(); i += 9) {
    before[addresses[i]] = backend.Shorten("t.cn", addresses[i], gate).value();
  }

  // One entry for each address, all pointing to the same gate, which must outlive the call.
  const std::vector<NewLinkChecks*> gates(addresses.size(), &gate);
  const std::vector<Checked<std::string>> links = backend.ShortenBatch("t.cn", PlainWishes(addresses), gates);
  ASSERT_EQ(links.size(), addresses.size());
  std::map<std::string, std::string> linkOf;
  std::set<std::string> distinctLinks;
  for (size_t i = 0; i < links.size(); ++i) {
    ASSERT_TRUE(links[i].ok()) << addresses[i];
    // emplace leaves an entry that is already there, so at gives the first link seen for this
    // address, and later repeats are held against that one.
    const auto [at, isNew] = linkOf.emplace(addresses[i], links[i].value());
    EXPECT_EQ(at->second, links[i].value()) << "a repeat of " << addresses[i] << " got another link";
    if (before.contains(addresses[i])) {
      EXPECT_EQ(links[i].value(), before[addresses[i]]) << addresses[i];
    }
    distinctLinks.insert(links[i].value());
  }
  // The loop above has shown that each address has one link. Fewer links than addresses would then
  // mean that one link serves two of them.
  EXPECT_EQ(distinctLinks.size(), linkOf.size()) << "two addresses share a link";
  // What the batch stored is what one-by-one calls now find.
  for (const auto& [address, link] : linkOf) ASSERT_EQ(backend.Shorten("t.cn", address, gate).value(), link) << address;
  for (const auto& [address, link] : linkOf) {
    // Cutting the 17 characters of the base address leaves the code, which must lead back to the
    // address in the store itself.
    ASSERT_EQ(this->store_->FindAddressByCode(link.substr(std::string("http://s.example/").size())), address);
  }
}

// Threads on each of `stores` insert the same pairs under codes of their
// own, some one link at a time and some as whole batches in different
// orders: each pair gets one row, and every answer names it.
void RaceBatchesAndSingles(const std::vector<LinkStore*>& stores, int pairs) {
  constexpr int SingleThreads = 3;
  constexpr int BatchThreads = 3;
  struct Answer {
    std::string address;
    std::string code;  // the code sent
    InsertResult result;
  };
  // Six threads for each store, so 12 with two stores, each with a list of answers and a failure
  // text of its own.
  std::vector<std::vector<Answer>> answers(stores.size() * (SingleThreads + BatchThreads));
  std::vector<std::string> failures(answers.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < answers.size(); ++t) {
    threads.emplace_back([&, t] {
      LinkStore& store = *stores[t % stores.size()];
      // With two stores, threads 0 to 5 insert one by one and 6 to 11 in batches. Since t % 2
      // chooses the store, each store gets three of either kind.
      const bool batching = t / stores.size() >= SingleThreads;
      std::vector<StoredLink> links;
      for (int i = 0; i < pairs; ++i) {
        // The x keeps the codes apart: thread 1 with pair 12 sends T1x12 and thread 11 with pair 2
        // sends T11x2, which would otherwise both be T112.
        links.push_back(
            {"T" + std::to_string(t) + "x" + std::to_string(i), "t.cn", "http://race.example/" + std::to_string(i)});
      }
      // Forwards, backwards and shuffled, so that transactions holding
      // many pairs meet each other's in every order.
      if (t % 3 == 1) std::reverse(links.begin(), links.end());
      // Seeded with the thread's number, so each run shuffles alike. With two stores, each one has
      // a single and a batching thread in each of the three orders.
      if (t % 3 == 2) std::shuffle(links.begin(), links.end(), std::mt19937(static_cast<unsigned>(t)));
      std::vector<InsertResult> results;
      try {
        if (batching) {
          results = store.InsertBatch(links);
        } else {
          for (const StoredLink& link : links) results.push_back(store.Insert(link));
        }
      } catch (const StorageError& error) {
        // Kept for the main thread to report. The thread then ends without answers, as some of its
        // links have no result.
        failures[t] = error.what();  // a deadlock among them, say
        return;
      }
      // Answers are matched to links by place, so this relies on InsertBatch keeping the order
      // sent; at() throws if there are too few.
      for (size_t i = 0; i < links.size(); ++i) answers[t].push_back({links[i].address, links[i].code, results.at(i)});
    });
  }
  for (auto& thread : threads) thread.join();
  // Comes before the judging: a thread that failed has no answers, and the counts below would
  // mislead.
  for (const std::string& failure : failures) ASSERT_EQ(failure, "");

  std::map<std::string, int> insertedPerPair;
  for (const auto& perThread : answers) {
    for (const Answer& answer : perThread) {
      const auto stored = stores.front()->FindCodeByTypeAndAddress("t.cn", answer.address);
      ASSERT_TRUE(stored) << answer.address;
      switch (answer.result.outcome) {
        case Outcome::Inserted:
          ++insertedPerPair[answer.address];
          EXPECT_EQ(*stored, answer.code);
          break;
        case Outcome::AddressTaken:
          EXPECT_EQ(*stored, answer.result.existingCode);
          break;
        // The codes differ by thread and pair, so only a wrong answer can lead here.
        case Outcome::CodeTaken:
          ADD_FAILURE() << answer.code << " was called taken, but every code is sent once";
          break;
      }
    }
  }
  // An address gets an entry only when some thread was told Inserted, so a full map means that no
  // pair went without a winner; the next line rules out a second one.
  EXPECT_EQ(insertedPerPair.size(), static_cast<size_t>(pairs));
  for (const auto& [address, inserted] : insertedPerPair) EXPECT_EQ(inserted, 1) << address;
}

TYPED_TEST(LinkStoreConformance, BatchesRacingSingleInsertsForTheSamePairsGiveOneRowEach) {
  const std::unique_ptr<LinkStore> other = this->engine_->Open();
  // Twelve threads send 300 links each, 3,600 in all, for what must end as 300 rows.
  RaceBatchesAndSingles({this->store_.get(), other.get()}, 300);
}

}  // namespace

namespace {

// A link whose code is a chosen name, marked by the final true. Links written with only three
// fields in these tests are the plain ones.
StoredLink Named(const std::string& name, const std::string& address) { return {name, "t.cn", address, "", true}; }

TYPED_TEST(LinkStoreConformance, ANameIsTakenInAnyCaseAndNeverSharesItsAddress) {
  LinkStore& store = *this->store_;
  ASSERT_EQ(store.Insert({"Plain01", "t.cn", "http://x.com/"}).outcome, Outcome::Inserted);
  // The cases run in this order on one store, and later ones depend on earlier ones: Spring7 must
  // be in before sPRING7 can meet it. Plain01 with its own address would be AddressTaken as a
  // plain link, but as a name it is CodeTaken.
  const struct {
    StoredLink link;
    Outcome outcome;
  } cases[] = {
      {Named("Sale-2027", "http://x.com/"), Outcome::Inserted},  // beside the address's plain link
      {Named("Sale-2027-b", "http://x.com/"), Outcome::Inserted},
      {Named("sale-2027", "http://y.com/"), Outcome::CodeTaken},   // another case of a name
      {Named("SALE-2027", "http://x.com/"), Outcome::CodeTaken},
      {Named("plain01", "http://y.com/"), Outcome::CodeTaken},     // another case of a minted code
      {Named("Plain01", "http://x.com/"), Outcome::CodeTaken},     // the very code, of the same address
      {Named("Spring7", "http://z.com/"), Outcome::Inserted},      // of a minted code's length and alphabet
      {{"sPRING7", "t.cn", "http://w.com/"}, Outcome::CodeTaken},  // a minted code meets a name's other case
      {{"Minted2", "t.cn", "http://z.com/"}, Outcome::Inserted},   // the named address's plain link
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store.Insert(c.link).outcome, c.outcome) << c.link.code;
  }
  EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn", "http://x.com/"), "Plain01") << "a name is never the repeat";
  // Spring7 was stored first for this address, yet the lookup must pass over it and give the plain
  // link.
  EXPECT_EQ(store.FindCodeByTypeAndAddress("t.cn", "http://z.com/"), "Minted2");
  EXPECT_EQ(store.FindAddressByCode("Sale-2027"), "http://x.com/");
  EXPECT_EQ(store.FindAddressByCode("sale-2027"), std::nullopt) << "codes are found as written";

  // In a batch, names of one fold meet the same way: one of them is let in.
  const auto results = store.InsertBatch({Named("Twin_Name", "http://t.com/1"), Named("twin_name", "http://t.com/2"),
                                          {"Batch01", "t.cn", "http://t.com/1"}, Named("Other-01", "http://t.com/1")});
  // Three links for t.com/1 go in side by side, two names and one plain. Only twin_name is
  // refused, for its fold and not for its address.
  EXPECT_EQ(results, (std::vector<InsertResult>{{Outcome::Inserted, ""},
                                                {Outcome::CodeTaken, ""},
                                                {Outcome::Inserted, ""},
                                                {Outcome::Inserted, ""}}));
}

TYPED_TEST(LinkStoreConformance, OneWinnerWhenTwoStoresRaceForOneName) {
  const std::unique_ptr<LinkStore> other = this->engine_->Open();
  const std::vector<LinkStore*> stores = {this->store_.get(), other.get()};
  constexpr int Threads = 16;
  // Each in a case of its own, for an address of its own.
  std::vector<std::string> names;
  // The low four bits of i choose which letters become capitals, each bit ruling every fourth
  // character. For i of 5 the name is RaCe-nAmE. Each bit rules at least one letter, so the 16
  // names all differ in case and in nothing else.
  for (int i = 0; i < Threads; ++i) {
    std::string name = "race-name";
    for (size_t at = 0; at < name.size(); ++at) {
      // The cast to unsigned char is needed because std::toupper is undefined for negative values.
      // The hyphen comes back unchanged.
      if ((i >> (at % 4)) & 1) name[at] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[at])));
    }
    names.push_back(name);
  }
  std::atomic<int> inserted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < Threads; ++i) {
    threads.emplace_back([&, i] {
      // Neighbouring threads use different stores, so the spellings must be held against each
      // other in the storage and not within one store.
      const auto result = stores[i % 2]->Insert(Named(names[i], "http://race.example/" + std::to_string(i)));
      if (result.outcome == Outcome::Inserted) ++inserted;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(inserted.load(), 1);
  // The rows themselves: a server's CountLinks is an estimate that counts
  // the ids the losers drew too.
  const auto stored = std::count_if(names.begin(), names.end(),
                                    [this](const std::string& name) { return this->store_->FindLink(name).has_value(); });
  // A link is found only under the spelling it was stored with, so all 16 are tried; exactly one
  // of them may have a row.
  EXPECT_EQ(stored, 1);
}

}  // namespace
