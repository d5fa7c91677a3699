// LocalBackend against a scripted store: the retries, the race and the
// failures that a real database shows only rarely.
#include <gtest/gtest.h>

#include <deque>

#include "gbk_messages.h"
#include "local_backend.h"

namespace {

using Outcome = InsertResult::Outcome;

// Answers each Insert with the next scripted result and records the codes.
class ScriptedStore : public LinkStore {
 public:
  std::optional<std::string> FindAddressByCode(const std::string&) override { return std::nullopt; }
  std::optional<std::string> FindCodeByTypeAndAddress(const std::string&, const std::string&) override {
    if (failFinds) throw StorageError("disk I/O error");
    return existing;
  }
  InsertResult Insert(const StoredLink& link) override {
    insertedCodes.push_back(link.code);
    if (script.empty()) return {Outcome::Inserted, ""};
    InsertResult next = script.front();
    script.pop_front();
    return next;
  }
  std::uint64_t CountLinks() override { return insertedCodes.size(); }
  void ProbeWrite() override {}

  std::optional<std::string> existing;
  bool failFinds = false;
  std::deque<InsertResult> script;
  std::vector<std::string> insertedCodes;
};

TEST(LocalBackend, AnswersAnExistingLinkWithoutMinting) {
  ScriptedStore store;
  store.existing = "Known12";
  LocalBackend backend(store, "http://s.example/", 7);
  OpenGate gate;
  const auto link = backend.Shorten("t.cn", "http://x.com/", gate);
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(link.value(), "http://s.example/Known12");
  EXPECT_TRUE(store.insertedCodes.empty());
}

TEST(LocalBackend, TakesTheRaceWinnersCode) {
  ScriptedStore store;
  store.script = {{Outcome::AddressTaken, "Winner1"}};
  LocalBackend backend(store, "http://s.example/", 7);
  OpenGate gate;
  EXPECT_EQ(backend.Shorten("t.cn", "http://x.com/", gate).value(), "http://s.example/Winner1");
}

TEST(LocalBackend, RetriesTakenCodesWithLongerOnes) {
  ScriptedStore store;
  for (int i = 0; i < 4; ++i) store.script.push_back({Outcome::CodeTaken, ""});
  LocalBackend backend(store, "http://s.example/", 7);
  OpenGate gate;
  const auto link = backend.Shorten("t.cn", "http://x.com/", gate);
  ASSERT_TRUE(link.ok());
  ASSERT_EQ(store.insertedCodes.size(), 5u);
  EXPECT_EQ(store.insertedCodes[0].size(), 7u);
  EXPECT_EQ(store.insertedCodes[2].size(), 7u);
  EXPECT_EQ(store.insertedCodes[3].size(), 8u);  // grown after three collisions
  EXPECT_EQ(link.value(), "http://s.example/" + store.insertedCodes.back());
}

TEST(LocalBackend, GivesUpAfterEndlessCollisions) {
  ScriptedStore store;
  for (int i = 0; i < 100; ++i) store.script.push_back({Outcome::CodeTaken, ""});
  LocalBackend backend(store, "http://s.example/", 7);
  OpenGate gate;
  const auto link = backend.Shorten("t.cn", "http://x.com/", gate);
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.refusal().status, 500);
  EXPECT_EQ(link.refusal().message, message::NoFreeCode);
  EXPECT_LT(store.insertedCodes.size(), 20u);
}

TEST(LocalBackend, AStorageFailureIsAGbkLine) {
  ScriptedStore store;
  store.failFinds = true;
  LocalBackend backend(store, "http://s.example/", 7);
  OpenGate gate;
  const auto link = backend.Shorten("t.cn", "http://x.com/", gate);
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.refusal().status, 500);
  EXPECT_EQ(link.refusal().message, message::StorageFailed);
}

}  // namespace
