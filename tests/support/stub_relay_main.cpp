// The stub server as a program of its own, standing in for the short-link
// relay when the finished program is driven from outside (a script, or a
// driver that starts tessaro.exe):
//
//   tessaro_stub_relay [PORT]       listens on 127.0.0.1:PORT (18086 by default)
//
// POST /url.php answers "http://stub.relay/" + the form's type + "/" + its
// url field as received; so a driver knows each line's expected answer.
// POST /__answer?url=FIELD[&status=N][&close=1] scripts another answer for
// the posts whose url field is FIELD (as sent, percent escapes and all): the
// body of this request with status N (200 by default), or with close=1 a
// connection closed without answer.
// GET /__requests answers the raw bytes of every request so far that was not
// one of these controls, each preceded by its length in decimal digits and
// CR LF. GET /__quit ends the program. Any other path gets a 404.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "bytes.h"
#include "stub_server.h"

namespace {

constexpr int RelayPort = 18086;

// The value of `name` in an application/x-www-form-urlencoded body, as sent.
std::string FormField(const std::string& body, const std::string& name) {
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    const std::string field = body.substr(start, end - start);
    if (field.compare(0, name.size() + 1, name + "=") == 0) return field.substr(name.size() + 1);
    start = end + 1;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const int port = argc > 1 ? std::atoi(argv[1]) : RelayPort;
  StubServer stub(port);
  if (!stub.Listening()) {
    std::fprintf(stderr, "tessaro_stub_relay: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::atomic<bool> quit{false};
  std::mutex scriptedMutex;
  std::map<std::string, StubAnswer> scripted;  // by url field
  stub.AnswerOthers([&](const StubRequest& request) {
    const bool post = request.requestLine.rfind("POST ", 0) == 0;
    if (request.path == "/url.php" && post) {
      const std::string url = FormField(request.body, "url");
      {
        std::lock_guard<std::mutex> lock(scriptedMutex);
        const auto found = scripted.find(url);
        if (found != scripted.end()) return found->second;
      }
      return AnswerBody(BytesOf("http://stub.relay/" + FormField(request.body, "type") + "/" + url));
    }
    if (request.path == "/__answer" && post) {
      const std::size_t mark = request.target.find('?');
      const std::string query = mark == std::string::npos ? "" : request.target.substr(mark + 1);
      const std::string status = FormField(query, "status");
      StubAnswer answer = AnswerBody(BytesOf(request.body), status.empty() ? 200 : std::atoi(status.c_str()));
      if (FormField(query, "close") == "1") answer = NoAnswer();
      std::lock_guard<std::mutex> lock(scriptedMutex);
      scripted[FormField(query, "url")] = answer;
      return AnswerBody(BytesOf("scripted"));
    }
    if (request.path == "/__requests") {
      std::string all;
      for (const StubRequest& earlier : stub.Requests()) {
        if (earlier.path.rfind("/__", 0) == 0) continue;
        all += std::to_string(earlier.raw.size()) + "\r\n" + earlier.raw;
      }
      return AnswerBody(BytesOf(all));
    }
    if (request.path == "/__quit") {
      quit = true;
      return AnswerBody(BytesOf("bye"));
    }
    return AnswerBody(BytesOf("no such path on the stub relay"), 404);
  });
  std::printf("tessaro_stub_relay: listening on 127.0.0.1:%d\n", stub.Port());
  std::fflush(stdout);
  while (!quit) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Let the goodbye reach the client before the server stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return 0;
}
