/*
 * Checks the decoding of form posts at two levels: PercentDecode on a single encoded value, then
 * ParseForm on a whole body. Both return an optional that is empty when an escape is malformed,
 * while a successful result may itself be an empty string or an empty map. The tests of
 * well-formed bodies therefore assert the optional before they read fields from it.
 */
#include <gtest/gtest.h>

#include <optional>

#include "core/form_decoding.h"

namespace {

struct DecodeCase {
  const char* encoded;
  // nullopt means the input is refused, which differs from "", the valid result of decoding
  // nothing.
  std::optional<std::string> decoded;
};

TEST(PercentDecode, FollowsPhpFormRules) {
  const DecodeCase cases[] = {
      {"", ""},
      {"a b", "a b"},  // the program sends spaces raw
      {"a+b", "a b"},
      {"%2B", "+"},    // and a plus as %2B
      {"%2b%2F%3a", "+/:"},
      {"%E4%B8%AD", "\xE4\xB8\xAD"},
      {"%25", "%"},
      {"%2525", "%25"},  // decoded once only
      {"%00", std::string(1, '\0')},
      {"%", std::nullopt},
      {"%4", std::nullopt},
      {"abc%", std::nullopt},
      {"%G1", std::nullopt},
      {"%1G", std::nullopt},
      {"%%41", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PercentDecode(c.encoded), c.decoded) << "encoded: " << c.encoded;
  }
}

TEST(ParseForm, ReadsTheBodyTheProgramSends) {
  // The program's body for 'a/b?c=1 d': every punctuation byte escaped,
  // the space raw, the token unescaped.
  const auto fields = ParseForm("url=a%2Fb%3Fc%3D1 d&type=dwz.cn");
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->at("url"), "a/b?c=1 d");
  EXPECT_EQ(fields->at("type"), "dwz.cn");
}

TEST(ParseForm, IgnoresOrderAndOtherFields) {
  const auto fields = ParseForm("type=t.cn&x=1&&url=%26%3D%23&flag");
  ASSERT_TRUE(fields);
  // The body must be split at & and = before values are decoded; decoding first would turn %26
  // into a separator and cut this value short.
  EXPECT_EQ(fields->at("url"), "&=#");
  EXPECT_EQ(fields->at("type"), "t.cn");
  EXPECT_EQ(fields->at("flag"), "");
  // type, x, url and flag: the empty piece between the two ampersands adds no field.
  EXPECT_EQ(fields->size(), 4u);
}

TEST(ParseForm, KeepsEverythingAfterTheFirstEqualsSign) {
  const auto fields = ParseForm("url=a=b=c");
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->at("url"), "a=b=c");
}

TEST(ParseForm, LaterFieldOfTheSameNameWins) {
  const auto fields = ParseForm("url=first&url=second");
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->at("url"), "second");
}

TEST(ParseForm, RefusesAMalformedEscapeAnywhere) {
  EXPECT_FALSE(ParseForm("url=http%3A%2F%2Fx.com%2&type=t.cn"));
  // A bad escape refuses the whole body even in a field other than url and type, and below even in
  // a name.
  EXPECT_FALSE(ParseForm("url=x&type=t.cn&junk=%zz"));
  EXPECT_FALSE(ParseForm("u%rl=x&type=t.cn"));
}

TEST(ParseForm, EmptyBodyHasNoFields) {
  const auto fields = ParseForm("");
  ASSERT_TRUE(fields);
  EXPECT_TRUE(fields->empty());
}

}  // namespace
