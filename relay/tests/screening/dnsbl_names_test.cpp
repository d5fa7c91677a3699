// What a DNS blocklist is asked for a host, and what its answers mean.
#include "screening/dnsbl_names.h"

#include <gtest/gtest.h>

namespace {

TEST(DnsblNames, AHostIsAskedAsItselfAnAddressReversedAndIpv6NotAtAll) {
  const struct {
    const char* host;
    std::optional<std::string> name;
  } cases[] = {
      {"evil.example", "evil.example.dbl.test"},
      {"login.evil.example.", "login.evil.example.dbl.test"},
      {"xn--fsqu00a.xn--0zwm56d", "xn--fsqu00a.xn--0zwm56d.dbl.test"},
      {"192.0.2.10", "10.2.0.192.dbl.test"},
      {"1.2.3", "1.2.3.dbl.test"},
      {"[2001:db8::1]", std::nullopt},
      {"2001:db8::1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DnsblQueryName(c.host, "dbl.test"), c.name) << c.host;
}

TEST(DnsblNames, OnlyLoopbackAnswersListAndTheRefusalCodesOutweighThem) {
  const struct {
    std::vector<std::uint32_t> addresses;
    DnsblAnswer answer;
  } cases[] = {
      {{}, DnsblAnswer::NotListed},
      {{0x7f000002}, DnsblAnswer::Listed},                  // 127.0.0.2
      {{0x7f000102, 0x7f000104}, DnsblAnswer::Listed},      // 127.0.1.2, 127.0.1.4
      {{0x7ffffffb}, DnsblAnswer::Listed},                  // 127.255.255.251
      {{0x7ffffffc}, DnsblAnswer::Refused},                 // 127.255.255.252
      {{0x7ffffffe}, DnsblAnswer::Refused},                 // 127.255.255.254
      {{0x7fffffff}, DnsblAnswer::Refused},                 // 127.255.255.255
      {{0x7f000002, 0x7ffffffe}, DnsblAnswer::Refused},
      {{0xc0000201}, DnsblAnswer::NotListed},               // 192.0.2.1: a wildcard that is no listing
      {{0x80000001}, DnsblAnswer::NotListed},               // 128.0.0.1
  };
  for (const auto& c : cases) EXPECT_EQ(ReadDnsblAnswer(c.addresses), c.answer);
}

TEST(DnsblNames, AZoneIsLabelsOfLettersDigitsAndHyphens) {
  for (const char* zone : {"dbl.spamhaus.org", "multi.surbl.org", "dbl.test", "a-b.c9"}) {
    EXPECT_TRUE(IsDnsblZone(zone)) << zone;
  }
  // Empty labels, a hyphen at either end of a label and characters outside the set each spoil the
  // zone.
  for (const char* zone : {"", ".", "a..b", "-a.b", "a-.b", "a b", "a/b", "dbl.test;rm"}) {
    EXPECT_FALSE(IsDnsblZone(zone)) << zone;
  }
}

}  // namespace
