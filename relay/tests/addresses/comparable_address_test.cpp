// One text for the spellings of one address, as a block compares them: the
// normalisations of RFC 3986 that keep the page an address reaches.
#include <gtest/gtest.h>

#include "addresses/comparable_address.h"

namespace {

TEST(ComparableAddressTest, SpellingsOfOnePageAreOneText) {
  struct Case {
    const char* address;
    const char* comparable;
  };
  const Case cases[] = {
      {"http://phish.example/login", "http://phish.example/login"},
      {"HTTP://Phish.EXAMPLE/login", "http://phish.example/login"},
      {"http://phish.example./login", "http://phish.example/login"},
      {"http://phish.example:80/login", "http://phish.example/login"},
      {"https://phish.example:443/login", "https://phish.example/login"},
      {"http://phish.example:/login", "http://phish.example/login"},
      {"http://phish.example:0080/login", "http://phish.example/login"},
      {"http://phish.example/login?", "http://phish.example/login"},
      {"http://phish.example/login#", "http://phish.example/login"},
      {"http://phish.example/login?#top", "http://phish.example/login"},
      {"http://phish.example/login#top", "http://phish.example/login"},
      {"http://phish.example/%6Cogin", "http://phish.example/login"},
      {"http://phish.example/%6cOGIN", "http://phish.example/lOGIN"},
      {"http://phish.example/./login", "http://phish.example/login"},
      {"http://phish.example/a/../login", "http://phish.example/login"},
      {"http://phish.example/%2E/login", "http://phish.example/login"},
      {"http://phish.example/../../login", "http://phish.example/login"},
      {"http://phish.example/a/b/..", "http://phish.example/a/"},
      {"http://phish.example/a/.", "http://phish.example/a/"},
      {"http://phish.example", "http://phish.example/"},
      {"http://phish.example?x", "http://phish.example/?x"},
      {"http://[::ffff:102:304]/x", "http://1.2.3.4/x"},
      {"http://[2001:DB8::1]:8080/x", "http://[2001:db8::1]:8080/x"},
      // What changes the page stays: reserved escapes, their case aside,
      // the path's case, a query, another port or scheme.
      {"http://phish.example/a%2fb", "http://phish.example/a%2Fb"},
      {"http://phish.example/%e4%b8%ad", "http://phish.example/%E4%B8%AD"},
      {"http://phish.example/Login?a=%7e", "http://phish.example/Login?a=~"},
      {"http://phish.example/login?a", "http://phish.example/login?a"},
      {"http://phish.example:8080/login", "http://phish.example:8080/login"},
      {"https://phish.example:80/login", "https://phish.example:80/login"},
      {"not an address", "not an address"},
  };
  for (const Case& c : cases) EXPECT_EQ(ComparableAddress(c.address), c.comparable) << c.address;
}

}  // namespace
