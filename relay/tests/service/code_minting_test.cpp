#include <gtest/gtest.h>

#include <map>
#include <set>

#include "service/code_minting.h"

namespace {

TEST(MintCode, HasTheLengthAndAlphabetAsked) {
  for (size_t length : {7u, 8u, 12u}) {
    const std::string code = MintCode(length);
    EXPECT_EQ(code.size(), length);
    EXPECT_EQ(code.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos)
        << code;
  }
}

TEST(MintCode, RepeatsNoneOfManyAndIsNoCounter) {
  std::set<std::string> seen;
  std::string previous = MintCode(MinCodeLength);
  int sharedPrefixes = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string code = MintCode(MinCodeLength);
    EXPECT_TRUE(seen.insert(code).second) << "repeated " << code;
    // Consecutive codes of a counter share all but their last characters.
    if (code.compare(0, 5, previous, 0, 5) == 0) ++sharedPrefixes;
    previous = code;
  }
  EXPECT_LT(sharedPrefixes, 5);
}

TEST(MintCode, DrawsEveryCharacterEquallyOften) {
  // A plain "byte % 62" would make 0-7 a fifth more likely than the rest.
  std::map<char, int> counts;
  constexpr int Codes = 20000;
  for (int i = 0; i < Codes; ++i) {
    for (char c : MintCode(MinCodeLength)) ++counts[c];
  }
  ASSERT_EQ(counts.size(), 62u);
  const double expected = Codes * MinCodeLength / 62.0;
  for (const auto& [c, count] : counts) {
    // 15% is seven standard deviations here; the bias above is 21%.
    EXPECT_NEAR(count, expected, expected * 0.15) << "character " << c;
  }
}

}  // namespace
