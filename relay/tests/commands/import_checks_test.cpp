// What an imported address must pass: what a post's does, and the one
// form the relay stores, so that no spelling slips past the checks that
// read stored addresses as they are.
#include "commands/import_checks.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(ImportChecks, AnAddressAPostWouldRefuseOrThatIsNotInStoredFormIsRefused) {
  Takedowns takedowns;
  const std::vector<std::string> listed = {"evil.example", "1.2.3.4"};
  auto hosts = std::make_shared<ListedHosts>();
  hosts->Add(DefaultListReason, {&listed});
  takedowns.SetHosts(hosts);
  const OwnHostSet ownHosts(std::set<std::string>{"s.example"});
  struct Case {
    const char* address;
    bool blocked;
    const char* refusal;  // a part of it; null: imported
  };
  const Case cases[] = {
      {"http://fine.example/a?b=c", false, nullptr},
      {"https://fine.example:8443/%E4%B8%AD", false, nullptr},
      {"http://xn--fiq228c.xn--fiqs8s/", false, nullptr},
      {"javascript:alert(1)", false, "refused as a post would be"},
      {"data:text/html,<script>", false, "refused as a post would be"},
      {"vbscript:msgbox", false, "refused as a post would be"},
      {"file:///etc/passwd", false, "refused as a post would be"},
      {"http://s.example/abc", false, "refused as a post would be"},
      {"http://user@evil.example/", false, "refused as a post would be"},
      {"http://user:pass@fine.example/", false, "refused as a post would be"},
      {"http://evil.example\\@good.example/", false, "refused as a post would be"},
      {"http://fine.example/a b", false, "not in the form the relay stores (http://fine.example/a%20b)"},
      {"http://中文.中国/", false, "not in the form the relay stores (http://xn--fiq228c.xn--fiqs8s/)"},
      {"http://16909060/", false, "not in the form the relay stores (http://1.2.3.4/)"},
      {"HTTP://Fine.Example/", false, "not in the form the relay stores"},
      {"http://fine.example:80/", false, "not in the form the relay stores"},
      {"http://fine.example", false, "not in the form the relay stores"},
      {"http://evil.example/", false, "listed host"},
      {"http://www.evil.example/x", false, "listed host"},
      {"http://[::ffff:102:304]/", false, "listed host"},
      // A line with its own block keeps its code, listed host or not.
      {"http://evil.example/", true, nullptr},
      {"http://s.example/abc", true, "refused as a post would be"},
  };
  for (const Case& c : cases) {
    const auto refusal = ImportedAddressRefusal(c.address, c.blocked, ownHosts, takedowns);
    if (c.refusal == nullptr) {
      EXPECT_FALSE(refusal) << c.address << ": " << refusal.value_or("");
    } else {
      ASSERT_TRUE(refusal) << c.address;
      EXPECT_NE(refusal->find(c.refusal), std::string::npos) << c.address << ": " << *refusal;
    }
  }
}

}  // namespace
