// Followed links kept in memory: bounded, and the ones in use stay.
#include <gtest/gtest.h>

#include "link_cache.h"

namespace {

std::string Code(int i) { return "C" + std::to_string(i); }
std::string Address(int i) { return "http://x.com/" + std::to_string(i); }

TEST(LinkCache, KeepsWhatIsInUseWithinItsBound) {
  // Room for a few dozen links in all.
  LinkCache cache(16 * 2 * 400);
  cache.Remember(Code(0), Address(0));
  for (int i = 1; i <= 5000; ++i) {
    cache.Remember(Code(i), Address(i));
    ASSERT_EQ(cache.Find(Code(0)), Address(0)) << "a link followed all along is kept, at " << i;
  }
  EXPECT_EQ(cache.Find(Code(5000)), Address(5000));
  int kept = 0;
  for (int i = 1; i <= 5000; ++i) kept += cache.Find(Code(i)).has_value() ? 1 : 0;
  EXPECT_LT(kept, 200) << "the cache grew past its bound";
  EXPECT_EQ(cache.Find("never"), std::nullopt);
}

}  // namespace
