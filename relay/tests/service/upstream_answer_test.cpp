/*
 * Checks which upstream replies are taken as a link: ReadUpstreamAnswer gets a status and a body
 * and yields either the address or a refusal with a status and message, with no network involved.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/gbk_messages.h"
#include "service/upstream_answer.h"

namespace {

// Surrounding spaces and line ends are trimmed, but the address itself comes back unchanged:
// capitals in the scheme, host and path stay as sent.
TEST(ReadUpstreamAnswer, AcceptsOneHttpAddress) {
  const struct {
    const char* body;
    const char* link;
  } cases[] = {
      {"https://is.gd/abc", "https://is.gd/abc"},
      {"https://is.gd/abc\n", "https://is.gd/abc"},
      {"  http://s.example/x?y=1\r\n", "http://s.example/x?y=1"},
      {"HTTPS://S.example/Ab", "HTTPS://S.example/Ab"},
  };
  for (const auto& c : cases) {
    const auto link = ReadUpstreamAnswer(200, c.body);
    ASSERT_TRUE(link.ok()) << c.body;
    EXPECT_EQ(link.value(), c.link);
  }
}

TEST(ReadUpstreamAnswer, RefusesAnythingElse) {
  // Well formed apart from its 2118 characters, so only the length can get it refused.
  const std::string tooLong = "https://s.example/" + std::string(2100, 'a');
  const std::vector<std::string> bodies = {"", "Error: Please enter a valid URL to shorten", "<html>https://is.gd/x</html>",
                                 "https://is.gd/a https://is.gd/b", "https://is.gd/a\nhttps://is.gd/b",
                                 "javascript:alert(1)", "ftp://is.gd/a", "https://", "https:///x",
                                 "https://user@is.gd/a", "https://is.gd/\xE4\xB8\xAD", tooLong};
  for (const std::string& body : bodies) {
    const auto link = ReadUpstreamAnswer(200, body);
    ASSERT_FALSE(link.ok()) << body;
    EXPECT_EQ(link.refusal().status, 502);
    EXPECT_EQ(link.refusal().message, message::UpstreamBadAnswer);
  }
}

TEST(ReadUpstreamAnswer, AnErrorStatusWinsOverALinkLikeBody) {
  // With status 200 this same body is accepted above. Here the refusal's message carries the
  // upstream's 503, while its own status is 502.
  const auto link = ReadUpstreamAnswer(503, "https://is.gd/abc");
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.refusal().status, 502);
  EXPECT_EQ(link.refusal().message, message::UpstreamStatus(503));
}

}  // namespace
