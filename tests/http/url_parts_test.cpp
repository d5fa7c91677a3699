#include "http/url_parts.h"

#include <climits>
#include <clocale>

#include <gtest/gtest.h>

namespace {

struct SplitCase {
  std::string address;
  std::string host;
  int port;
  std::string path;
};

const SplitCase Cases[] = {
    {"http://MyHost:8080/a/B?c=1", "myhost", 8080, "/a/B?c=1"},
    {"HTTP://SRV/X", "srv", 80, "/X"},
    {"hTtP://Srv/x", "srv", 80, "/x"},
    {"srv", "srv", 80, "/"},
    {"srv:81/x", "srv", 81, "/x"},
    {"http://srv", "srv", 80, "/"},
    {"http://srv:/x", "srv", 0, "/x"},
    {"http://srv:abc/", "srv", 0, "/"},
    {"http://srv:80.9/", "srv", 80, "/"},
    {"http://srv: 81/", "srv", 81, "/"},
    {"http://srv:-5/", "srv", -5, "/"},
    {"http://srv:1e3/", "srv", 1000, "/"},
    {"http://srv:1e/", "srv", 1, "/"},
    {"http://srv:99999/", "srv", 99999, "/"},
    {"http://srv:99999999999999/", "srv", INT_MAX, "/"},
    {"http://srv:-99999999999999/", "srv", INT_MIN, "/"},
    {"http://srv:\xA3\xB8\xA3\xB0/", "srv", 80, "/"},
    {"http://srv:\xA1\xA1\xA3\xB8\xA3\xB1/", "srv", 81, "/"},
    {"http://srv?q=1", "srv?q=1", 80, "/"},
    {"https://srv/a", "https", 0, "//srv/a"},
    {"/a/b", "", 80, "/a/b"},
    {"", "", 80, "/"},
    {"http:///x", "", 80, "///x"},
    {"http://", "", 80, "//"},
    {"http:/", "http", 0, "/"},
    {"http://127.0.0.1:18086/url.php", "127.0.0.1", 18086, "/url.php"},
    // A host that also stands inside the scheme prefix is looked for after it.
    {"http://h/url.php", "h", 80, "/url.php"},
    {"http://tp:8086/url.php", "tp", 8086, "/url.php"},
    {"HTTP://T/A", "t", 80, "/A"},
    {"http://http/x", "http", 80, "/x"},
    // The path keeps its case and starts at the first "/" after the host,
    // not at a "/" before it.
    {"http://Srv/A/srv/B", "srv", 80, "/A/srv/B"},
    // Double-byte characters in a host keep both bytes; a trail byte that
    // looks like an upper-case letter is not lower-cased.
    {"http://\xD6\x41X/p", "\xD6\x41x", 80, "/p"},
};

TEST(UrlParts, Table) {
  for (const SplitCase& c : Cases) {
    SCOPED_TRACE(testing::PrintToString(c.address));
    EXPECT_EQ(UrlHost(c.address), c.host);
    EXPECT_EQ(UrlPort(c.address), c.port);
    EXPECT_EQ(UrlPath(c.address), c.path);
  }
}

// A locale whose decimal point is a comma must not change how the port reads.
TEST(UrlParts, PortReadingIgnoresTheCLocale) {
  const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE", "fr_FR.UTF-8", "German_Germany.1252"};
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  bool haveCommaLocale = false;
  for (const char* name : commaLocales) {
    if (std::setlocale(LC_NUMERIC, name)) {
      haveCommaLocale = true;
      break;
    }
  }
  if (!haveCommaLocale) GTEST_SKIP() << "no locale with a decimal comma is installed";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  EXPECT_EQ(UrlPort("http://srv:80.9/"), 80);
  EXPECT_EQ(UrlPort("http://srv:80,9/"), 80);
  EXPECT_EQ(UrlPort("http://srv:8.5e1/"), 85);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
