// Posts that a page of another site makes its visitors' browsers send are
// refused, in the form of the resource posted to; the program, which sends
// no Origin, and the relay's own pages post as they always did.
#include <gtest/gtest.h>

#include "core/gbk_messages.h"
#include "form_encoding.h"
#include "hostile_http.h"
#include "relay_process.h"
#include "temp_directory.h"

namespace {

std::string Post(const std::string& target, const std::string& contentType, const std::string& body,
                 const std::string& fields) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nContent-Type: " + contentType + "\r\n" + fields +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(CrossSitePost, IsRefusedOnEveryPostingResourceAndOnlyThere) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"), {"--sync", "normal"});
  const std::string form = "application/x-www-form-urlencoded";
  const std::string programForm = FormFor("http://example.com/program");
  const std::string bulkForm = "urls=http%3A%2F%2Fexample.com%2Fbulk&type=t.cn";
  const std::string json = R"({"type":"t.cn","urls":["http://example.com/api"]})";
  const struct {
    const char* what;
    std::string request;
    int status;
    const char* contentType;  // of the answer
  } cases[] = {
      // The program and scripts: no Origin at all.
      {"the program's post", Post("/url.php", form, programForm, ""), 200, "text/plain"},
      {"the bulk form without Origin", Post("/", form, bulkForm, ""), 200, "text/html; charset=utf-8"},
      {"the batch API without Origin", Post("/api/batch", "application/json", json, ""), 200, "application/json"},
      // The relay's own pages: same host, or "null" from their referrer
      // policy with the browser's own word that it is the same origin.
      {"the bulk form from its page", Post("/", form, bulkForm, "Origin: http://127.0.0.1:8080\r\n"), 200,
       "text/html; charset=utf-8"},
      {"the bulk form behind a proxy that changed the port", Post("/", form, bulkForm, "Origin: https://127.0.0.1\r\n"),
       200, "text/html; charset=utf-8"},
      {"the bulk form with a hidden origin",
       Post("/", form, bulkForm, "Origin: null\r\nSec-Fetch-Site: same-origin\r\n"), 200, "text/html; charset=utf-8"},
      // Another site's page.
      {"the bulk form from another site", Post("/", form, bulkForm, "Origin: https://evil.example\r\n"), 403,
       "text/html; charset=utf-8"},
      {"the bulk form said cross-site", Post("/", form, bulkForm, "Sec-Fetch-Site: cross-site\r\n"), 403,
       "text/html; charset=utf-8"},
      {"the bulk form with a hidden origin said cross-site",
       Post("/", form, bulkForm, "Origin: null\r\nSec-Fetch-Site: cross-site\r\n"), 403, "text/html; charset=utf-8"},
      {"the bulk form from a host that starts like this one",
       Post("/", form, bulkForm, "Origin: http://127.0.0.1.evil.example:8080\r\n"), 403, "text/html; charset=utf-8"},
      {"/url.php from another site", Post("/url.php", form, programForm, "Origin: https://evil.example\r\n"), 403,
       "text/plain; charset=GBK"},
      {"the batch API from another site",
       Post("/api/batch", "application/json", json, "Origin: https://evil.example\r\nSec-Fetch-Site: cross-site\r\n"),
       403, "application/json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RawAnswer answer = RawExchange(relay->port(), c.request);
    EXPECT_EQ(answer.status, c.status) << answer.body.substr(0, 200);
    const auto type = HeaderValue(answer, "Content-Type");
    EXPECT_EQ(type.value_or(""), c.contentType);
    if (c.status == 403 && std::string(c.contentType).starts_with("text/plain")) {
      EXPECT_EQ(RefusalMismatch(answer, 403, message::CrossSitePost), "");
    }
  }
}

}  // namespace
