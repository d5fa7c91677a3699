// The access log's line: fixed fields, and a path that cannot break it.
#include "server/access_log_line.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(AccessLogLine, HoldsEveryFieldWithADashForOneMissing) {
  FinishedRequest request;
  request.arrived = std::chrono::sys_days(2026y / 12 / 30) + 12h + 3min + 4s + 56ms;
  request.took = 1234us;
  request.method = "POST";
  request.path = "/url.php";
  request.peer = "127.0.0.1";
  request.status = 200;
  request.bodyBytes = 24;
  request.note = {"shorten", "203.0.113.5", "t.cn", ""};
  EXPECT_EQ(AccessLogLine(request), "2026-12-30T12:03:04.056Z 203.0.113.5 POST /url.php t.cn 200 24 1.234\n");
  FinishedRequest refused;  // cut off before a request was read
  refused.arrived = request.arrived;
  refused.peer = "::1";
  refused.status = 503;
  EXPECT_EQ(AccessLogLine(refused), "2026-12-30T12:03:04.056Z ::1 - - - 503 0 0.000\n");
}

// Whatever a client sends as its method, or a proxy names it by, is one
// field of the line: eight in all.
TEST(AccessLogLine, AMethodAndAClientAreOneBoundedFieldEach) {
  FinishedRequest request;
  request.arrived = std::chrono::sys_days(2026y / 12 / 30);
  request.method = std::string(5000, 'A');
  request.path = "/x";
  request.peer = "127.0.0.1";
  request.status = 400;
  request.note = {"unknown", "a client\twith spaces", "", ""};
  const std::string line = AccessLogLine(request);
  EXPECT_EQ(line, "2026-12-30T00:00:00.000Z a%20client%09with%20spaces " + std::string(20, 'A') +
                      " /x - 400 0 0.000\n");
  request.method = "GET\r\nX";
  EXPECT_NE(AccessLogLine(request).find(" GET%0D%0AX /x "), std::string::npos);
}

TEST(AccessLogLine, APathIsPrintableAndBounded) {
  const struct {
    std::string path;
    std::string printable;
  } cases[] = {
      {"/Ab3dE5x", "/Ab3dE5x"},
      {"/a b", "/a%20b"},
      {"/new\nline", "/new%0Aline"},
      {"/100%", "/100%25"},
      {"/\xE4\xB8\xAD", "/%E4%B8%AD"},
      {"/" + std::string(3000, 'x'), "/" + std::string(1023, 'x')},
  };
  for (const auto& each : cases) EXPECT_EQ(PrintablePath(each.path), each.printable) << each.path.substr(0, 40);
}

}  // namespace
