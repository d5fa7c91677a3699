#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "addresses/address_normalising.h"
#include "core/gbk_messages.h"

namespace {

struct AcceptedCase {
  std::string raw;
  std::string normalised;
};

TEST(NormaliseAddress, AcceptsAndNormalises) {
  const AcceptedCase cases[] = {
      {"http://example.com", "http://example.com/"},
      {"  example.com/a  ", "http://example.com/a"},
      {"\t\r\nhttps://Example.COM:443/x\n", "https://example.com/x"},
      {"HTTP://example.com:8080", "http://example.com:8080/"},
      {"http://example.com:80/", "http://example.com/"},
      {"http://example.com:0080/", "http://example.com/"},
      {"example.com:8080/x", "http://example.com:8080/x"},
      {"localhost:8080", "http://localhost:8080/"},
      {"//example.com/x", "http://example.com/x"},
      {"http://example.com?q=1", "http://example.com/?q=1"},
      {"http://example.com#top", "http://example.com/#top"},
      {"http://example.com:/x", "http://example.com/x"},
      {"http://[::1]:8080/x", "http://[::1]:8080/x"},
      {"http://[2001:DB8::1]/", "http://[2001:db8::1]/"},
      {"http://192.168.0.1/", "http://192.168.0.1/"},
      {"http://my_host.example/", "http://my_host.example/"},
      {"http://intranet/wiki", "http://intranet/wiki"},
      {"[::1]:8080/x", "http://[::1]:8080/x"},
      // Query and fragment bytes that mean something stay as they are.
      {"http://x.com/a?b=1&c=%26+d#e=f", "http://x.com/a?b=1&c=%26+d#e=f"},
      // Unsafe bytes escaped, existing escapes kept, a stray '%' escaped.
      {"http://x.com/a b", "http://x.com/a%20b"},
      {"http://x.com/<a>\"|`{}^\\", "http://x.com/%3Ca%3E%22%7C%60%7B%7D%5E%5C"},
      {"http://x.com/%41%e4", "http://x.com/%41%e4"},
      {"http://x.com/100%", "http://x.com/100%25"},
      {"http://x.com/%zz", "http://x.com/%25zz"},
      // Chinese: IDNA host, UTF-8 escapes in the rest.
      {"http://\xE4\xBE\x8B\xE5\xAD\x90.\xE6\xB5\x8B\xE8\xAF\x95/\xE8\xB7\xAF?q=\xE4\xB8\xAD#\xE7\x89\x87",
       "http://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF?q=%E4%B8%AD#%E7%89%87"},
      // A full-width dot from a Chinese input method separates labels.
      {"\xE4\xBE\x8B\xE5\xAD\x90\xE3\x80\x82\xE6\xB5\x8B\xE8\xAF\x95", "http://xn--fsqu00a.xn--0zwm56d/"},
      {"http://B\xC3\xBC" "cher.example/", "http://xn--bcher-kva.example/"},
      // Ideographic space, no-break space and a byte order mark around.
      {"\xE3\x80\x80http://x.com/\xE3\x80\x80", "http://x.com/"},
      {"\xEF\xBB\xBF\xC2\xA0x.com\xC2\xA0", "http://x.com/"},
  };
  for (const auto& c : cases) {
    const auto result = NormaliseAddress(c.raw, {});
    ASSERT_TRUE(result.ok()) << "raw: " << c.raw << " refused: " << result.refusal().message;
    EXPECT_EQ(result.value().text, c.normalised) << "raw: " << c.raw;
  }
}

struct RefusedCase {
  std::string raw;
  const char* message;
};

TEST(NormaliseAddress, RefusesWithTheReason) {
  const RefusedCase cases[] = {
      {"", message::EmptyAddress},
      {" \t\r\n", message::EmptyAddress},
      {"\xE3\x80\x80", message::EmptyAddress},
      {"javascript:alert(1)", message::BadScheme},
      {"JavaScript:alert(1)", message::BadScheme},
      {"data:text/html,<script>x</script>", message::BadScheme},
      {"file:///etc/passwd", message::BadScheme},
      {"ftp://example.com/", message::BadScheme},
      {"mailto:a@example.com", message::BadScheme},
      {"vbscript:msgbox", message::BadScheme},
      {"javascript:1", message::BadScheme},
      {"data:443", message::BadScheme},
      {"http://", message::MissingHost},
      {"http:///path", message::MissingHost},
      {"http://:8080/", message::MissingHost},
      {"http:example.com", message::MissingHost},
      {"http:\\\\example.com", message::MissingHost},
      {"http://user:pass@example.com/", message::Credentials},
      {"http://good.com@evil.com/", message::Credentials},
      {"http://exa mple.com/", message::BadHost},
      {"hello", message::BadHost},
      {"intranet/wiki", message::BadHost},
      {"\xE4\xB8\xAD\xE6\x96\x87", message::BadHost},  // a Chinese word alone
      {"http://example..com/", message::BadHost},
      {"http://ex%41mple.com/", message::BadHost},
      {"http://evil.com\\@good.com/", message::Credentials},
      {"http://[::1/", message::BadHost},
      {"http://[zz::1]/", message::BadHost},
      {"http://" + std::string(64, 'a') + ".com/", message::BadHost},
      {"http://example.com:99999/", message::BadPort},
      {"http://example.com:0/", message::BadPort},
      {"http://example.com:8o/", message::BadPort},
      {"http://a\x01" "b.com/", message::ControlCharacter},
      {"http://x.com/a\tb", message::ControlCharacter},
      {"http://x.com/\x7F", message::ControlCharacter},
      {"http://x.com/\xC2\x85", message::ControlCharacter},
      {std::string("http://x.com/\0", 14), message::ControlCharacter},
      {"http://x.com/\xD6\xD0", message::BadEncoding},  // GBK bytes, not UTF-8
      {"http://x.com/\xED\xA0\x80", message::BadEncoding},  // a surrogate
      {"http://x.com/\xC0\xAF", message::BadEncoding},      // overlong '/'
  };
  for (const auto& c : cases) {
    const auto result = NormaliseAddress(c.raw, {});
    ASSERT_FALSE(result.ok()) << "raw: " << c.raw << " accepted as " << result.value().text;
    EXPECT_EQ(result.refusal().status, 400) << "raw: " << c.raw;
    EXPECT_EQ(result.refusal().message, c.message) << "raw: " << c.raw;
  }
}

TEST(NormaliseAddress, LimitsTheNormalisedLengthTo2048Bytes) {
  const std::string prefix = "http://x.com/";
  EXPECT_TRUE(NormaliseAddress(prefix + std::string(2048 - prefix.size(), 'a'), {}).ok());
  const auto tooLong = NormaliseAddress(prefix + std::string(2049 - prefix.size(), 'a'), {});
  ASSERT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.refusal().message, message::AddressTooLong);
  // 600 Chinese characters are 1,800 bytes typed but 5,400 once escaped.
  std::string chinese = prefix;
  for (int i = 0; i < 600; ++i) chinese += "\xE4\xB8\xAD";
  EXPECT_FALSE(NormaliseAddress(chinese, {}).ok());
}

TEST(NormaliseAddress, RefusesTheRelaysOwnHostsInAnySpelling) {
  const std::set<std::string> own = {"127.0.0.1:80", "s.example:80"};
  for (const char* raw : {"http://s.example/abc", "https://S.EXAMPLE./abc", "s.example:8080/x", "127.0.0.1/abc",
                          "http://127.0.0.1:80/"}) {
    const auto result = NormaliseAddress(raw, own);
    ASSERT_FALSE(result.ok()) << raw;
    EXPECT_EQ(result.refusal().message, message::OwnDomain) << raw;
  }
  EXPECT_TRUE(NormaliseAddress("http://www.s.example/", own).ok());
  EXPECT_TRUE(NormaliseAddress("http://s.example.com/", own).ok());
  EXPECT_TRUE(NormaliseAddress("http://127.0.0.1:9999/", own).ok());  // another server of the machine
}

// Every spelling of one machine is stored, compared and redirected to as
// one text, the one a browser would go to.
TEST(NormaliseAddress, TakesEachHostSpellingAsABrowserDoes) {
  const struct {
    std::string raw;
    std::string verdict;  // the normalised address, or the refusal's message
  } cases[] = {
      // IPv4 in the spellings browsers read.
      {"http://2130706433/", "http://127.0.0.1/"},
      {"http://0x7f000001:18086/x", "http://127.0.0.1:18086/x"},
      {"http://0X7F000001/", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "http://127.0.0.1/"},
      {"http://0x7f.0.0.1/", "http://127.0.0.1/"},
      {"http://127.1/", "http://127.0.0.1/"},
      {"http://127.0.1/", "http://127.0.0.1/"},
      {"http://127.000.000.001/", "http://127.0.0.1/"},
      {"http://0/", "http://0.0.0.0/"},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://192.168.257/", "http://192.168.1.1/"},
      {"http://0xC0.0250.1.1/", "http://192.168.1.1/"},
      {"http://3232235777/a", "http://192.168.1.1/a"},
      {"http://255.255.255.255/", "http://255.255.255.255/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"127.1/x", "http://127.0.0.1/x"},
      {"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97\xEF\xBC\x8E\xEF\xBC\x91", "http://127.0.0.1/"},  // full-width "127.1"
      // Not numbers at the end: host names.
      {"http://1e100.example/", "http://1e100.example/"},
      {"http://0xg.example/", "http://0xg.example/"},
      {"http://123.example/", "http://123.example/"},
      // IPv6 as browsers write it.
      {"http://[::FFFF:127.0.0.1]/", "http://[::ffff:7f00:1]/"},
      {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"},
      {"http://[2001:0DB8::0001]/", "http://[2001:db8::1]/"},
      {"http://[2001:db8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
      {"http://[1:0:2:0:0:3:0:0]/", "http://[1:0:2::3:0:0]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[1:2:3:4:5:6:7:0]/", "http://[1:2:3:4:5:6:7:0]/"},
      {"http://[::]/", "http://[::]/"},
      // A host ending in a number that is no IPv4 address is no host.
      {"http://999.999.999.999/", message::BadHost},
      {"http://256.1.1.1/", message::BadHost},
      {"http://1.2.3.256/", message::BadHost},
      {"http://1.2.3.4.5/", message::BadHost},
      {"http://1.256.65536/", message::BadHost},
      {"http://4294967296/", message::BadHost},
      {"http://0x100000000/", message::BadHost},
      {"http://08.1.1.1/", message::BadHost},
      {"http://0x7g.1/", message::BadHost},
      {"http://1..2/", message::BadHost},
      {"http://example.123/", message::BadHost},
      {"http://example.0x1/", message::BadHost},
      // A-labels that decode to nothing valid.
      {"http://xn--a.com/", message::BadHost},
      {"http://xn--.com/", message::BadHost},
      {"http://XN--A.com/", message::BadHost},
      {"http://www.xn--zz.com/", message::BadHost},
      {"http://xn--fsqu00a.xn--0zwm56d/", "http://xn--fsqu00a.xn--0zwm56d/"},
      // Without a scheme a lone number is text pasted by mistake.
      {"2130706433", message::BadHost},
      {"0x7f000001/x", message::BadHost},
  };
  for (const auto& c : cases) {
    const auto result = NormaliseAddress(c.raw, {});
    EXPECT_EQ(result.ok() ? result.value().text : result.refusal().message, c.verdict) << "raw: " << c.raw;
  }
}

// Which addresses count as the relay's own, by where its public bases are:
// a public host on any port; on loopback, its port in any of loopback's
// names, and no other port of the machine.
TEST(NormaliseAddress, RefusesTheRelaysOwnLinksAndNoOtherServerOfItsMachine) {
  const struct {
    std::set<std::string> bases;
    std::vector<std::string> own;
    std::vector<std::string> others;
  } cases[] = {
      {{"127.0.0.1:18086"},
       {"http://2130706433:18086/Ab", "http://0x7f000001:18086/Ab", "http://0177.0.0.1:18086/Ab",
        "http://127.1:18086/Ab", "http://127.000.000.001:18086/Ab", "http://localhost:18086/Ab",
        "http://LOCALHOST.:18086/Ab", "http://relay.localhost:18086/Ab", "http://0:18086/Ab",
        "http://0.0.0.0:18086/Ab", "http://127.0.0.2:18086/Ab", "http://[::1]:18086/Ab",
        "http://[0:0:0:0:0:0:0:1]:18086/Ab", "http://[::ffff:127.0.0.1]:18086/Ab", "http://[::]:18086/Ab",
        "https://localhost:18086/Ab"},
       {"http://localhost:3000/", "http://localhost/x", "http://127.0.0.1/Ab", "http://127.0.0.1:8086/Ab",
        "http://[::1]/", "http://10.0.0.1:18086/", "http://128.0.0.1:18086/", "http://localhost.example:18086/",
        "http://0.0.0.1:18086/"}},
      {{"127.0.0.1:80"},
       {"http://127.0.0.1/Ab", "http://localhost/Ab", "http://[::1]/Ab", "http://[::ffff:7f00:2]/Ab",
        "https://localhost:80/Ab"},
       {"http://localhost:8080/", "https://localhost/", "http://10.0.0.1/"}},
      // A loopback name as the base makes every loopback address on its port the relay's.
      {{"localhost:80"}, {"http://127.0.0.1/Ab", "http://[::1]/Ab", "http://2130706433/Ab"},
       {"http://10.0.0.1/", "http://localhost:81/"}},
      {{"[::1]:8086"}, {"http://127.0.0.5:8086/Ab", "http://localhost:8086/Ab"}, {"http://[::2]/", "http://[::1]/"}},
      // A public host: only its own spellings, on any port.
      {{"192.168.1.5:80"},
       {"http://3232235781/Ab", "http://192.168.0x1.5/Ab", "http://[::ffff:192.168.1.5]/Ab", "http://[::ffff:c0a8:105]/",
        "http://192.168.1.5:8080/Ab"},
       {"http://192.168.1.6/", "http://127.0.0.1/", "http://localhost/", "http://[::1]/"}},
      {{"[::ffff:c0a8:105]:80"}, {"http://192.168.1.5/Ab"}, {"http://192.168.1.6/"}},
      {{"s.example:80"}, {"http://S.example./Ab", "https://s.example:8443/Ab"},
       {"http://127.0.0.1/", "http://localhost/", "http://[::1]/"}},
  };
  for (const auto& c : cases) {
    const OwnHostSet own(c.bases);
    for (const std::string& raw : c.own) {
      const auto result = NormaliseAddress(raw, own);
      EXPECT_EQ(result.ok() ? result.value().text : result.refusal().message, message::OwnDomain)
          << *c.bases.begin() << ": " << raw;
    }
    for (const std::string& raw : c.others) {
      const auto result = NormaliseAddress(raw, own);
      EXPECT_TRUE(result.ok()) << *c.bases.begin() << ": " << raw << " refused: " << result.refusal().message;
    }
  }
}

TEST(NormaliseAddress, GivesTheHostForComparison) {
  const auto result = NormaliseAddress("HTTPS://WWW.Example.com.:8443/x", {});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().host, "www.example.com");
}

}  // namespace
