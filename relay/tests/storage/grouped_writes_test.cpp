// Writes of many threads in groups: each gets its own answer, a burst is
// written in fewer groups than writes, and a group's failure is its
// writes' alone.
#include "storage/grouped_writes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(GroupedWritesTest, EachWriteGetsItsOwnAnswerAndABurstSharesGroups) {
  std::atomic<int> groups{0};
  std::atomic<int> written{0};
  GroupedWrites<int, int> writes([&](const std::vector<const int*>& requests) {
    ++groups;
    written += static_cast<int>(requests.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a flush's time, for the others to queue
    std::vector<int> answers;
    for (const int* request : requests) answers.push_back(*request * 2);
    return answers;
  });
  constexpr int Threads = 16, Each = 50;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < Each; ++i) {
        const int request = t * 1000 + i;
        if (writes.Write(request) != request * 2) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(written.load(), Threads * Each);
  EXPECT_LT(groups.load(), Threads * Each);
}

TEST(GroupedWritesTest, AFailedGroupFailsItsWritesAndTheNextOneWorks) {
  bool fail = true;
  GroupedWrites<int, int> writes([&](const std::vector<const int*>& requests) {
    if (fail) throw std::runtime_error("disk full");
    return std::vector<int>(requests.size(), 7);
  });
  EXPECT_THROW(writes.Write(1), std::runtime_error);
  fail = false;
  EXPECT_EQ(writes.Write(2), 7);
}

}  // namespace
