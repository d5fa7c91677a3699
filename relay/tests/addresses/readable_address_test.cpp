// A stored address shown as its user wrote it, and what stays escaped so
// that no address can pass for another.
#include <gtest/gtest.h>

#include "addresses/address_normalising.h"
#include "addresses/readable_address.h"

namespace {

TEST(ReadableAddressTest, ShowsHostsAndEscapesAsTheyRead) {
  struct Case {
    std::string stored;
    std::string readable;
  };
  const Case cases[] = {
      {"http://xn--fsqu00a.xn--0zwm56d/%E8%B7%AF%E5%BE%84?q=%E4%B8%AD%E6%96%87", "http://例子.测试/路径?q=中文"},
      {"https://www.xn--fiqs8s:8443/a#%E7%89%87", "https://www.中国:8443/a#片"},
      {"http://example.com/plain?x=1", "http://example.com/plain?x=1"},
      {"http://xn--fsqu00a.xn--0zwm56d", "http://例子.测试"},
      // Escapes of ASCII keep their meaning only escaped.
      {"http://x.com/a%2Fb%20c%3Fd%25e%3C", "http://x.com/a%2Fb%20c%3Fd%25e%3C"},
      // Lower-case hex, and a character of four bytes.
      {"http://x.com/%e4%b8%ad%F0%9F%98%80", "http://x.com/中😀"},
      // Bytes that are no UTF-8 stay escaped, the valid ones around them not.
      {"http://x.com/%E4%B8%AD%FF%E6%96%87", "http://x.com/中%FF文"},
      {"http://x.com/%E4%B8", "http://x.com/%E4%B8"},              // cut short
      {"http://x.com/%C0%AF", "http://x.com/%C0%AF"},              // an overlong '/'
      {"http://x.com/%ED%A0%80", "http://x.com/%ED%A0%80"},        // a surrogate
      {"http://x.com/%E4%B8%AD%E6%96", "http://x.com/中%E6%96"},   // valid, then cut
      {"http://x.com/%E4%B8%2", "http://x.com/%E4%B8%2"},          // an escape cut short
      // What would hide or reorder the rest stays escaped.
      {"http://x.com/a%E2%80%AEgpj.exe", "http://x.com/a%E2%80%AEgpj.exe"},  // right-to-left override
      {"http://x.com/a%E2%80%8Bb", "http://x.com/a%E2%80%8Bb"},              // zero-width space
      {"http://x.com/a%E3%80%80b", "http://x.com/a%E3%80%80b"},              // ideographic space
      {"http://x.com/a%C2%A0b%C2%85", "http://x.com/a%C2%A0b%C2%85"},        // no-break space, C1 control
      {"http://x.com/%EF%BB%BFa", "http://x.com/%EF%BB%BFa"},                // byte order mark
      {"http://x.com/%F3%A0%80%81", "http://x.com/%F3%A0%80%81"},            // a tag character
      // Hosts that are no IDNA, or no names, stay as they are.
      {"http://xn--zz.com/", "http://xn--zz.com/"},
      {"http://[::1]:8080/%E4%B8%AD", "http://[::1]:8080/中"},
      {"http://127.0.0.1/", "http://127.0.0.1/"},
      // The host decodes only in the host: an "xn--" in the path is text.
      {"http://x.com/xn--fsqu00a", "http://x.com/xn--fsqu00a"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadableAddress(c.stored), c.readable) << c.stored;
}

// A label is shown in its script only where no reader could take it for
// another host's: one script, or Han with kana, Bopomofo or Hangul (and
// Latin beside them); otherwise the "xn--" form the browser goes to.
TEST(ReadableAddressTest, ShowsALabelInUnicodeOnlyWhereItsScriptsCannotPassForAnotherHost) {
  struct Case {
    const char* stored;
    const char* readable;
  };
  const Case cases[] = {
      // Look-alikes of Latin hosts.
      {"http://xn--pple-43d.com/", "http://xn--pple-43d.com/"},         // Cyrillic а, then Latin
      {"http://xn--gogle-rce.com/", "http://xn--gogle-rce.com/"},       // a Greek omicron among Latin
      {"http://xn--google-k8d.com/", "http://xn--google-k8d.com/"},     // a combining overlay
      {"http://xn--pypal-4ve.com/", "http://xn--pypal-4ve.com/"},       // Latin with one Cyrillic а
      {"http://xn--80ak9a.com/", "http://xn--80ak9a.com/"},             // "асе": all Cyrillic look-alikes
      {"http://xn--d1a7898aowo.com/", "http://xn--d1a7898aowo.com/"},   // Han with Cyrillic
      {"http://xn--gdk5bz937cln7a.kr/", "http://xn--gdk5bz937cln7a.kr/"},  // Hangul with Katakana
      {"http://xn--n3h.net/", "http://xn--n3h.net/"},                   // a symbol, no script
      {"http://xn--cafe-yvc.fr/", "http://xn--cafe-yvc.fr/"},           // a combining accent on Latin
      // Real names in their own scripts.
      {"http://xn--fiq228c.xn--fiqs8s/", "http://中文.中国/"},
      {"http://xn--abc-u68do18h.com/", "http://中文abc.com/"},
      {"http://xn--eckwd4c7cu47r2wf.jp/", "http://ドメイン名例.jp/"},
      {"http://xn--abc-qi4b8gof5e3728bdocu19k.jp/", "http://日本語ドメインabc.jp/"},
      {"http://xn--5ekc2017bl89a.tw/", "http://注音ㄅㄆ.tw/"},
      {"http://xn--3e0b707e.kr/", "http://한국.kr/"},
      {"http://xn--e1afmkfd.xn--p1ai/", "http://пример.рф/"},
      {"http://xn--80ak9a.xn--p1ai/", "http://асе.рф/"},  // Cyrillic under a Cyrillic top label
      {"http://xn--hxargifdar.gr/", "http://ελληνικά.gr/"},
      {"http://xn--mgbh0fb.xn--kgbechtv/", "http://مثال.إختبار/"},
      {"http://xn--4db2cf.il/", "http://אתר.il/"},
      {"http://xn--o3cw4h.th/", "http://ไทย.th/"},
      {"http://xn--bcher-kva.de/", "http://bücher.de/"},
      // Each label on its own.
      {"http://xn--pple-43d.xn--fiqs8s/", "http://xn--pple-43d.中国/"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadableAddress(c.stored), c.readable) << c.stored;
}

TEST(ReadableAddressTest, ReadsBackWhatItsUserTyped) {
  // Typed, stored as the relay stores it, shown again as typed.
  for (const char* typed : {"http://例子.测试/路径?q=中文", "https://中文.中国/文件/说明.html#第二节",
                            "http://x.com/搜索?词=短链&页=2"}) {
    const auto stored = NormaliseAddress(typed, OwnHostSet());
    ASSERT_TRUE(stored.ok()) << typed;
    EXPECT_NE(stored.value().text, typed);
    EXPECT_EQ(ReadableAddress(stored.value().text), typed);
  }
}

}  // namespace
