// Clients a trusted proxy names in X-Forwarded-For, with the real binary:
// 0.0.0.0 and :: are no peer anyone connects from, so they are neither
// this machine (exempt from the limits, allowed /metrics) nor an address;
// whatever the header or the method holds, an access log line keeps its
// eight fields.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "raw_http.h"
#include "relay_fixture.h"
#include "relay_process.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> LinesOf(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

size_t FieldCount(const std::string& line) {
  std::istringstream words(line);
  size_t count = 0;
  for (std::string field; words >> field;) ++count;
  return count;
}

TEST(ProxyNamedClients, TheUnspecifiedAddressesAreNoLoopbackClient) {
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--trusted-proxy", "127.0.0.1", "--rate-limit", "1", "--rate-burst", "2"});
  for (const char* named : {"0.0.0.0", "::", "::ffff:0.0.0.0", "0:0:0:0:0:0:0:0"}) {
    SCOPED_TRACE(named);
    HttpClient proxy(relay->port());
    proxy.AddHeader(std::string("X-Forwarded-For: ") + named);
    EXPECT_EQ(proxy.Get("/metrics")->status, 404);
    // Limited, as any client of the world is: two posts, then 429.
    int limited = 0;
    for (int i = 0; i < 4; ++i) {
      const auto answer = proxy.Post("/url.php", "url=http://x.example/" + std::to_string(i) + "&type=t.cn", FormType);
      if (answer && answer->status == 429) ++limited;
    }
    EXPECT_GE(limited, 1);
  }
  // This machine itself, as the proxy names it, still is.
  HttpClient local(relay->port());
  local.AddHeader("X-Forwarded-For: 127.0.0.1");
  EXPECT_EQ(local.Get("/metrics")->status, 200);
}

TEST(ProxyNamedClients, AnAccessLogLineKeepsEightFieldsWhateverTheHeaderOrMethod) {
  TempDirectory directory;
  const std::string log = directory.File("access.log");
  const auto relay = LaunchRelay(directory.File("links.db"), {"--trusted-proxy", "127.0.0.1", "--access-log", log});
  const std::string requests[] = {
      "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: not an address\r\n\r\n",
      "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 203.0.113.9, \t127.1 x\r\n\r\n",
      "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: ::\r\n\r\n",
      std::string(3000, 'M') + " /healthz HTTP/1.1\r\nHost: x\r\n\r\n",
  };
  for (const std::string& request : requests) EXPECT_NE(RawExchange(relay->port(), request).status, 0);
  ASSERT_TRUE(WaitUntil([&] { return LinesOf(log).size() >= std::size(requests); }, 10s));
  for (const std::string& line : LinesOf(log)) {
    EXPECT_EQ(FieldCount(line), 8u) << line;
    EXPECT_LE(line.size(), 200u) << line.substr(0, 200);
  }
  EXPECT_NE(LinesOf(log).front().find(" unreadable-"), std::string::npos) << LinesOf(log).front();
}

}  // namespace
