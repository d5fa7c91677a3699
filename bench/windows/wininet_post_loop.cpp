// A measuring tool of the benchmarks, not part of the program: the floor of
// the program's design under Wine. It posts the same forms one after
// another, each with its own Internet, connection and request handles and
// the arguments the program passes, without a window and without encoding
// (the bodies come ready-encoded, one per line of a file; the arguments are
// in Usage below). It prints the median and mean post time; TIMES_FILE
// receives one post time in milliseconds per line.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_figures.h"

namespace {

constexpr char Usage[] = "usage: wininet_post_loop HOST PORT BODIES_FILE [TIMES_FILE]\n";
const char UserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
const char AcceptLine[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";
constexpr DWORD TimeoutMs = 18000;

// One post exactly as the program makes it; the answer's length, or -1 when
// a handle could not be opened.
long PostOnce(const std::string& host, INTERNET_PORT port, const std::string& address, std::string body) {
  HINTERNET internet = InternetOpenA(UserAgent, INTERNET_OPEN_TYPE_DIRECT, "", "", 0);
  if (!internet) return -1;
  HINTERNET connection = InternetConnectA(internet, host.c_str(), port, "", "", INTERNET_SERVICE_HTTP, 0, 0);
  HINTERNET request = connection ? HttpOpenRequestA(connection, "POST", "/url.php", "HTTP/1.1", nullptr, nullptr,
                                                    INTERNET_FLAG_RELOAD, 0)
                                 : nullptr;
  long received = -1;
  if (request) {
    DWORD timeout = TimeoutMs;
    InternetSetOptionA(request, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
    InternetSetOptionA(request, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
    InternetSetOptionA(request, INTERNET_OPTION_SEND_TIMEOUT, &timeout, sizeof timeout);
    std::string headers = AcceptLine;
    headers += "Referer: " + address + "\r\n";
    headers += "Accept-Language: zh-cn\r\n";
    headers += "Content-Type: application/x-www-form-urlencoded\r\n";
    headers += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    HttpSendRequestA(request, headers.c_str(), static_cast<DWORD>(headers.size()), body.data(),
                     static_cast<DWORD>(body.size()));
    received = 0;
    DWORD count = 1;
    while (count > 0) {
      char buffer[512] = {};
      count = 0;
      InternetReadFile(request, buffer, sizeof buffer, &count);
      received += static_cast<long>(std::min<DWORD>(count, sizeof buffer));
    }
  }
  InternetCloseHandle(internet);
  if (connection) InternetCloseHandle(connection);
  if (request) InternetCloseHandle(request);
  return received;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs(Usage, stderr);
    return 2;
  }
  const std::string host = argv[1];
  const auto port = static_cast<INTERNET_PORT>(std::atoi(argv[2]));
  const std::string address = "http://" + host + ":" + argv[2] + "/url.php";
  std::vector<std::string> bodies;
  std::ifstream bodiesFile(argv[3], std::ios::binary);
  for (std::string line; std::getline(bodiesFile, line);) bodies.push_back(line);

  std::vector<double> postMs;
  postMs.reserve(bodies.size());
  long failed = 0;
  const double start = NowMs();
  for (const std::string& body : bodies) {
    const double before = NowMs();
    if (PostOnce(host, port, address, body) <= 0) ++failed;
    postMs.push_back(NowMs() - before);
  }
  const double totalMs = NowMs() - start;

  double sum = 0;
  for (double ms : postMs) sum += ms;
  std::printf("posts %zu failed %ld total_ms %.1f median_ms %.3f mean_ms %.3f\n", postMs.size(), failed, totalMs,
              Median(postMs), postMs.empty() ? 0 : sum / static_cast<double>(postMs.size()));
  if (argc > 4) {
    std::FILE* times = std::fopen(argv[4], "w");
    if (times) {
      for (double ms : postMs) std::fprintf(times, "%.3f\n", ms);
      std::fclose(times);
    }
  }
  return failed == 0 ? 0 : 1;
}
