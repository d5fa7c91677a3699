// Blocklists as operators download them: hosts, hosts-format lines and
// comments, compared in the canonical form of the own-host check, each
// covering the names under it; and the codes a report may name.
#include <gtest/gtest.h>

#include "takedowns/abuse_desk.h"
#include "takedowns/host_blocklist.h"

namespace {

// The constructor takes pointers to host lists, here a single one. Callers pass a temporary vector
// that ends with their statement and use the result afterwards, so the list must not depend on
// that vector later.
HostBlocklist ListOf(const std::vector<std::string>& hosts) { return HostBlocklist({&hosts}); }

TEST(ParseBlocklistTest, ReadsHostsHostsFormatAndCommentsInCanonicalForm) {
  const ParsedBlocklist parsed = ParseBlocklist(
      "\xEF\xBB\xBF# a phishing list\r\n"
      "\n"
      "Evil.Example.\n"
      "   spaced.example   # with a comment\n"
      "0.0.0.0 ads.example tracker.example\n"
      "127.0.0.1 localhost\n"
      "::1 ip6-localhost ip6-loopback\n"
      "0.0.0.0 0.0.0.0\n"
      "例子.测试\n"
      "203.0.113.7\n"
      "[2001:db8::1]\n");
  ASSERT_EQ(parsed.error, "");
  // Hosts come out in file order, lower-cased, without the trailing dot, and with the Chinese name
  // in its xn-- form.
  EXPECT_EQ(parsed.hosts, (std::vector<std::string>{"evil.example", "spaced.example", "ads.example",
                                                    "tracker.example", "xn--fsqu00a.xn--0zwm56d", "203.0.113.7",
                                                    "[2001:db8::1]"}));
}

TEST(ParseBlocklistTest, ALineThatNamesNoHostMakesTheFileBroken) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"good.example\nbad host.example\n", "line 2: more than one host"},
      {"good.example\n\n0.0.0.0 fine.example bad!.example\n", "line 3: no host name"},
      {"<html><body>Not found</body></html>\n", "line 1: more than one host"},
      {"a..b.example\n", "line 1: no host name"},
      {"http://evil.example/\n", "line 1: no host name"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBlocklist(c.text).error, c.error) << c.text;
}

TEST(HostBlocklistTest, AHostCoversItselfAndTheNamesUnderIt) {
  // Names match on whole labels: "notevil.example" ends in the listed text but not after a dot,
  // and the parent "example" is not covered. An empty host is covered by nothing.
  const HostBlocklist list = ListOf({"evil.example", "xn--fsqu00a.xn--0zwm56d", "203.0.113.7", "[2001:db8::1]"});
  struct Case {
    const char* host;
    bool covered;
  };
  const Case cases[] = {
      {"evil.example", true},   {"www.evil.example", true}, {"a.b.c.evil.example", true},
      {"notevil.example", false}, {"evil.example.org", false}, {"example", false},
      {"www.xn--fsqu00a.xn--0zwm56d", true}, {"203.0.113.7", true}, {"3.0.113.7", false},
      {"[2001:db8::1]", true},   {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(list.Covers(c.host), c.covered) << c.host;
}

TEST(HostBlocklistTest, TheHostOfAStoredAddressIsFoundWhateverItsPortCaseOrTrailingDot) {
  const HostBlocklist list = ListOf({"evil.example", "[2001:db8::1]", "203.0.113.7"});
  struct Case {
    const char* address;
    const char* host;
    bool covered;
  };
  // HostOfAddress cuts off scheme, port, path and query but keeps the host's case, trailing dot
  // and brackets; Covers brings it to canonical form. "1.203.0.113.7" shows that an IP address has
  // no names under it. Text that is no address gives "", which is not covered.
  const Case cases[] = {
      {"http://evil.example/x", "evil.example", true},
      {"https://Login.Evil.Example.:8443/x?y#z", "Login.Evil.Example.", true},
      {"http://[2001:db8::1]:8080/", "[2001:db8::1]", true},
      {"http://203.0.113.7?q", "203.0.113.7", true},
      {"http://1.203.0.113.7/", "1.203.0.113.7", false},
      {"http://evil.example.org:80/", "evil.example.org", false},
      {"not an address", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostOfAddress(c.address), c.host) << c.address;
    EXPECT_EQ(list.Covers(HostOfAddress(c.address)), c.covered) << c.address;
  }
}

// An IPv4-mapped IPv6 address reaches the IPv4 machine: either spelling
// listed covers the other, as the own-host check takes them.
TEST(HostBlocklistTest, AnIpv4AddressAndItsMappedIpv6SpellingsCoverEachOther) {
  const ParsedBlocklist parsed = ParseBlocklist("1.2.3.4\n[::ffff:10.0.0.1]\n[0:0:0:0:0:FFFF:c000:0201]\n");
  ASSERT_EQ(parsed.error, "");
  EXPECT_EQ(parsed.hosts, (std::vector<std::string>{"1.2.3.4", "10.0.0.1", "192.0.2.1"}));
  const HostBlocklist list = ListOf(parsed.hosts);
  struct Case {
    const char* host;
    bool covered;
  };
  const Case cases[] = {
      {"1.2.3.4", true},          {"[::ffff:102:304]", true},     {"[::FFFF:102:304]", true},
      {"10.0.0.1", true},         {"[::ffff:a00:1]", true},       {"192.0.2.1", true},
      {"[::ffff:102:305]", false}, {"[::102:304]", false},         {"[64:ff9b::102:304]", false},
      {"[::ffff:0:102:304]", false}, {"1.2.3.5", false},
  };
  for (const Case& c : cases) EXPECT_EQ(list.Covers(c.host), c.covered) << c.host;
  EXPECT_TRUE(list.Covers(HostOfAddress("http://[::ffff:102:304]:8080/x")));
}

TEST(ReportedCodeTest, ALinkOrItsPageOrItsCodeNamesTheCode) {
  struct Case {
    const char* link;
    const char* code;
  };
  // Spaces around the link, a trailing '+' and a query are dropped, and the link's host makes no
  // difference. A '-' may be part of a code; a '.' or '<' may not, and "" means that no code was
  // named.
  const Case cases[] = {
      {"Abc1234", "Abc1234"},
      {"  http://127.0.0.1/Abc1234  ", "Abc1234"},
      {"https://s.example/Abc1234+", "Abc1234"},
      {"https://s.example/Abc1234?utm=x", "Abc1234"},
      {"https://s.example/", ""},
      {"Abc-1234", "Abc-1234"},  // a name
      {"Abc.1234", ""},
      {"<script>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportedCode(c.link), c.code) << c.link;
}

}  // namespace
