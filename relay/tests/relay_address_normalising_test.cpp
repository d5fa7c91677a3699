#include <gtest/gtest.h>

#include <string>

#include "address_normalising.h"
#include "gbk_messages.h"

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
  const std::set<std::string> own = {"127.0.0.1", "s.example"};
  for (const char* raw : {"http://s.example/abc", "https://S.EXAMPLE./abc", "s.example:8080/x", "127.0.0.1/abc",
                          "http://127.0.0.1:9999/"}) {
    const auto result = NormaliseAddress(raw, own);
    ASSERT_FALSE(result.ok()) << raw;
    EXPECT_EQ(result.refusal().message, message::OwnDomain) << raw;
  }
  EXPECT_TRUE(NormaliseAddress("http://www.s.example/", own).ok());
  EXPECT_TRUE(NormaliseAddress("http://s.example.com/", own).ok());
}

TEST(NormaliseAddress, GivesTheHostForComparison) {
  const auto result = NormaliseAddress("HTTPS://WWW.Example.com.:8443/x", {});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().host, "www.example.com");
}

}  // namespace
