// LocalBackend against a store in memory with scripted outcomes: the
// retries, the race and the failures that a real database shows only rarely.
#include <gtest/gtest.h>

#include "core/gbk_messages.h"
#include "link_wishes.h"
#include "memory_link_store.h"
#include "service/local_backend.h"

namespace {

using Outcome = InsertResult::Outcome;

TEST(LocalBackend, AnswersAnExistingLinkWithoutMinting) {
  MemoryLinkStore store;
  store.Add({"Known12", "t.cn", "http://x.com/"});
  LocalBackend backend(store, "http://s.example/", 7);
  NoNewLinkChecks gate;
  const auto link = backend.Shorten("t.cn", "http://x.com/", gate);
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(link.value(), "http://s.example/Known12");
  // Records each code offered to the store, refused ones included, so an empty list shows that no
  // insert was even tried.
  EXPECT_TRUE(store.insertedCodes.empty());
}

// The store is empty when the address is looked up, and the scripted insert then reports that
// another request stored it in between. The answer must carry that request's code, as the one
// minted here was never stored.
TEST(LocalBackend, TakesTheRaceWinnersCode) {
  MemoryLinkStore store;
  store.script = {{Outcome::AddressTaken, "Winner1"}};
  LocalBackend backend(store, "http://s.example/", 7);
  NoNewLinkChecks gate;
  EXPECT_EQ(backend.Shorten("t.cn", "http://x.com/", gate).value(), "http://s.example/Winner1");
}

// Four scripted collisions make five inserts: the first three codes have 7 characters, the fourth
// and fifth have 8. With the script used up, the store takes the fifth.
TEST(LocalBackend, RetriesTakenCodesWithLongerOnes) {
  MemoryLinkStore store;
  for (int i = 0; i < 4; ++i) store.script.push_back({Outcome::CodeTaken, ""});
  LocalBackend backend(store, "http://s.example/", 7);
  NoNewLinkChecks gate;
  const auto link = backend.Shorten("t.cn", "http://x.com/", gate);
  ASSERT_TRUE(link.ok());
  ASSERT_EQ(store.insertedCodes.size(), 5u);
  EXPECT_EQ(store.insertedCodes[0].size(), 7u);
  EXPECT_EQ(store.insertedCodes[2].size(), 7u);
  EXPECT_EQ(store.insertedCodes[3].size(), 8u);  // grown after three collisions
  // The link must name the code that was stored at last, not one of the four refused.
  EXPECT_EQ(link.value(), "http://s.example/" + store.insertedCodes.back());
}

TEST(LocalBackend, GivesUpAfterEndlessCollisions) {
  MemoryLinkStore store;
  // Far more collisions than the backend has tries, so the script cannot run out and let an insert
  // succeed.
  for (int i = 0; i < 100; ++i) store.script.push_back({Outcome::CodeTaken, ""});
  LocalBackend backend(store, "http://s.example/", 7);
  NoNewLinkChecks gate;
  const auto link = backend.Shorten("t.cn", "http://x.com/", gate);
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.refusal().status, 500);
  EXPECT_EQ(link.refusal().message, message::NoFreeCode);
  // Only a loose limit: the exact number of tries may change without breaking this test, but they
  // must end.
  EXPECT_LT(store.insertedCodes.size(), 20u);
}

// A gate that lets an address through without a look-up, or only after one.
class UnseenChecks : public NoNewLinkChecks {
 public:
  explicit UnseenChecks(bool unseen) : unseen_(unseen) {}
  // The same answer for every address. It spares the look-up only over a store whose insert tells
  // repeats; the third case below shows it without effect elsewhere.
  bool AdmitUnseen() override { return unseen_; }

 private:
  bool unseen_;
};

// The same address is shortened twice. Without look-ups both calls reach the insert, and the
// second gets the stored code from the conflict. With look-ups the second call finds the pair and
// inserts nothing, which makes two look-ups and one insert.
TEST(LocalBackend, WhereTheInsertTellsRepeatsOnlyAGateThatAsksForItLooksUpFirst) {
  struct Case {
    bool storeTells;
    bool gateLetsUnseen;
    int lookups;  // of the new address and then of its repeat
  };
  for (const Case c : {Case{true, true, 0}, Case{true, false, 2}, Case{false, true, 2}}) {
    SCOPED_TRACE(testing::Message() << "store tells " << c.storeTells << ", gate lets " << c.gateLetsUnseen);
    MemoryLinkStore store;
    store.tellsRepeats = c.storeTells;
    LocalBackend backend(store, "http://s.example/", 7);
    UnseenChecks gate(c.gateLetsUnseen);
    const auto made = backend.Shorten("t.cn", "http://x.com/", gate);
    ASSERT_TRUE(made.ok());
    const auto repeat = backend.Shorten("t.cn", "http://x.com/", gate);
    ASSERT_TRUE(repeat.ok());
    EXPECT_EQ(repeat.value(), made.value()) << "the stored code comes back from the insert's conflict";
    EXPECT_EQ(store.pairLookups, c.lookups);
    // Two codes offered where nothing was looked up, though only the first was kept, as the size
    // of the store shows next.
    EXPECT_EQ(store.insertedCodes.size(), c.lookups == 0 ? 2u : 1u);
    EXPECT_EQ(store.Size(), 1u);
  }
}

TEST(LocalBackend, AStorageFailureIsAGbkLine) {
  MemoryLinkStore store;
  // The store's own error text must not reach the client: the refusal is compared with the fixed
  // message alone.
  store.Fail(MemoryLinkStore::Reads, "disk I/O error");
  LocalBackend backend(store, "http://s.example/", 7);
  NoNewLinkChecks gate;
  const auto link = backend.Shorten("t.cn", "http://x.com/", gate);
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.refusal().status, 500);
  EXPECT_EQ(link.refusal().message, message::StorageFailed);
}

// A gate of one line of a batch: lets its link through unless told to
// refuse it, and records what it was told.
class LineChecks : public NewLinkChecks {
 public:
  std::optional<Refusal> Admit() override {
    // Counted before the refusal, so this is how often the gate was asked, not how often it let a
    // link pass.
    ++admitted;
    if (refuse) return Refusal{429, "quota"};
    return std::nullopt;
  }
  void Stored() override { ++stored; }
  // Keeps a copy of the text, since the error is only lent for the call.
  void StorageFailed(const StorageError& error) override { failures.push_back(error.what()); }

  // To be set before the batch is run; the gate reads it when asked.
  bool refuse = false;
  int admitted = 0;
  int stored = 0;
  std::vector<std::string> failures;
};

// One gate for each line of a batch.
struct LineChecksList {
  // The gates get their final number before their addresses are taken. Adding one later could move
  // them all and leave the pointers dangling, and a copy of the list would still point into the
  // original.
  explicit LineChecksList(size_t lines) : gates(lines) {
    for (LineChecks& gate : gates) pointers.push_back(&gate);
  }
  // Sums one counter over the gates, chosen by a pointer to member, as in
  // Total(&LineChecks::stored).
  int Total(int LineChecks::*figure) const {
    int total = 0;
    for (const LineChecks& gate : gates) total += gate.*figure;
    return total;
  }

  std::vector<LineChecks> gates;
  // Owns nothing: the form in which ShortenBatch takes the gates, one for each line in the order
  // of the lines.
  std::vector<NewLinkChecks*> pointers;
};

// Three addresses, each given twice, of which one is stored already. The store must see a single
// call with two rows, in the order in which the addresses first appear, and all six lines still
// get their links.
TEST(LocalBackendBatch, StoresEachAddressWithoutALinkOnceInOneCall) {
  MemoryLinkStore store;
  store.Add({"Known12", "t.cn", "http://known.example/"});
  LocalBackend backend(store, "http://s.example/", 7);
  const std::vector<std::string> addresses = {"http://a.example/", "http://known.example/", "http://b.example/",
                                              "http://a.example/", "http://known.example/", "http://b.example/"};
  LineChecksList gates(addresses.size());
  const auto links = backend.ShortenBatch("t.cn", PlainWishes(addresses), gates.pointers);

  ASSERT_EQ(store.batches.size(), 1u);
  const std::vector<StoredLink>& batch = store.batches.front();
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].address, "http://a.example/");
  EXPECT_EQ(batch[1].address, "http://b.example/");
  EXPECT_EQ(batch[0].type, "t.cn");
  const std::vector<std::string> expected = {"http://s.example/" + batch[0].code, "http://s.example/Known12",
                                             "http://s.example/" + batch[1].code};
  ASSERT_EQ(links.size(), addresses.size());
  for (size_t i = 0; i < links.size(); ++i) EXPECT_EQ(links[i].value(), expected[i % 3]) << i;
  // Only the first line of each new address passes its gate.
  for (size_t i = 0; i < addresses.size(); ++i) {
    const bool first = i == 0 || i == 2;
    EXPECT_EQ(gates.gates[i].admitted, first ? 1 : 0) << i;
    EXPECT_EQ(gates.gates[i].stored, first ? 1 : 0) << i;
  }

  EXPECT_TRUE(backend.ShortenBatch("t.cn", {}, {}).empty());
  EXPECT_EQ(store.batches.size(), 1u) << "an empty batch stores nothing";
}

TEST(LocalBackendBatch, KeepsAGatesRefusalToItsOwnAddress) {
  MemoryLinkStore store;
  LocalBackend backend(store, "http://s.example/", 7);
  LineChecksList gates(4);
  gates.gates[1].refuse = true;
  const auto links = backend.ShortenBatch(
      "t.cn", PlainWishes({"http://a.example/", "http://b.example/", "http://c.example/", "http://b.example/"}),
      gates.pointers);

  ASSERT_EQ(store.batches.size(), 1u);
  ASSERT_EQ(store.batches[0].size(), 2u);
  EXPECT_EQ(store.batches[0][1].address, "http://c.example/");
  EXPECT_TRUE(links[0].ok());
  EXPECT_TRUE(links[2].ok());
  for (size_t i : {1u, 3u}) {
    ASSERT_FALSE(links[i].ok()) << i;
    EXPECT_EQ(links[i].refusal().status, 429);
  }
  EXPECT_EQ(gates.Total(&LineChecks::stored), 2);
}

TEST(LocalBackendBatch, TriesOnlyTheTakenCodesAgainInAFurtherCall) {
  MemoryLinkStore store;
  // Outcomes are used up row by row: the first address is stored, the second meets a taken code,
  // the third was stored by another request meanwhile.
  store.script = {{Outcome::Inserted, ""}, {Outcome::CodeTaken, ""}, {Outcome::AddressTaken, "Winner1"}};
  LocalBackend backend(store, "http://s.example/", 7);
  LineChecksList gates(3);
  const auto links =
      backend.ShortenBatch("t.cn", PlainWishes({"http://a.example/", "http://b.example/", "http://c.example/"}),
                           gates.pointers);

  ASSERT_EQ(store.batches.size(), 2u);
  ASSERT_EQ(store.batches[1].size(), 1u);
  EXPECT_EQ(store.batches[1][0].address, "http://b.example/");
  // A retry needs a newly minted code; the same one would collide again.
  EXPECT_NE(store.batches[1][0].code, store.batches[0][1].code);
  EXPECT_EQ(links[0].value(), "http://s.example/" + store.batches[0][0].code);
  EXPECT_EQ(links[1].value(), "http://s.example/" + store.batches[1][0].code);
  EXPECT_EQ(links[2].value(), "http://s.example/Winner1");
  // Admitted once each; the race's loser stored nothing of its own.
  EXPECT_EQ(gates.Total(&LineChecks::admitted), 3);
  EXPECT_EQ(gates.gates[2].stored, 0);
  // Told once, although its address took two calls to store.
  EXPECT_EQ(gates.gates[1].stored, 1);
}

TEST(LocalBackendBatch, RefusesOnlyWhatItCouldNotStore) {
  const struct {
    const char* name;
    bool failBatches;
    int collisions;
    const char* message;
    // One for the two lines of the failed address, and none for collisions, where the store itself
    // worked.
    int failuresTold;
  } cases[] = {
      {"store fails", true, 0, message::StorageFailed, 1},
      {"endless collisions", false, 100, message::NoFreeCode, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryLinkStore store;
    store.Add({"Known12", "t.cn", "http://known.example/"});
    if (c.failBatches) store.Fail(MemoryLinkStore::Batches, "disk I/O error");
    for (int i = 0; i < c.collisions; ++i) store.script.push_back({Outcome::CodeTaken, ""});
    LocalBackend backend(store, "http://s.example/", 7);
    LineChecksList gates(3);
    const auto links = backend.ShortenBatch(
        "t.cn", PlainWishes({"http://new.example/", "http://known.example/", "http://new.example/"}), gates.pointers);
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[1].value(), "http://s.example/Known12");
    for (size_t i : {0u, 2u}) {
      ASSERT_FALSE(links[i].ok());
      EXPECT_EQ(links[i].refusal().status, 500);
      EXPECT_EQ(links[i].refusal().message, c.message);
    }
    EXPECT_LT(store.batches.size(), 20u);
    // No gate may hear of a stored link here, for nothing new was kept.
    EXPECT_EQ(gates.Total(&LineChecks::stored), 0);
    // Summed over the gates, so that a failure reported to both lines of the address would show as
    // 2.
    int told = 0;
    for (const LineChecks& gate : gates.gates) told += static_cast<int>(gate.failures.size());
    EXPECT_EQ(told, c.failuresTold) << "a failure of the store is told once";
  }
}

}  // namespace
