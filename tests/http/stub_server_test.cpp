// The stub server seen from a raw socket: what it records and what it sends,
// byte for byte, so the tests built on it can trust both.
#include "stub_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bytes.h"

namespace {

using testing::ElementsAre;

// Sends `pieces` one by one with a pause between them, then reads until the
// server closes.
std::string Exchange(int port, const std::vector<std::string>& pieces) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<unsigned short>(port));
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(s);
    return "(no connection)";
  }
  for (const std::string& piece : pieces) {
    send(s, piece.data(), piece.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  std::string answer;
  char buffer[4096];
  for (ssize_t got; (got = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(got));
  close(s);
  return answer;
}

TEST(StubServer, RecordsARequestSentInPieces) {
  StubServer stub;
  ASSERT_TRUE(stub.Listening());
  stub.Answer("/url.php", AnswerBody(BytesOf("short")));
  // The head split inside its blank line, a zero byte in the body.
  const std::vector<std::string> pieces = {"POST /url.php?x=1 HTTP/1.1\r\nHost: h\r\ncontent-length: 7\r\n",
                                           "\r\nurl", std::string("=a\0b", 4)};
  const std::string answer = Exchange(stub.Port(), pieces);
  EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nshort");
  const std::vector<StubRequest> requests = stub.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].raw, pieces[0] + pieces[1] + pieces[2]);
  EXPECT_EQ(requests[0].requestLine, "POST /url.php?x=1 HTTP/1.1");
  EXPECT_EQ(requests[0].target, "/url.php?x=1");
  EXPECT_EQ(requests[0].path, "/url.php");
  EXPECT_THAT(requests[0].headerLines, ElementsAre("Host: h", "content-length: 7"));
  EXPECT_EQ(requests[0].body, std::string("url=a\0b", 7));
}

TEST(StubServer, AnswersByPathThenByTheCatchAll) {
  StubServer stub;
  StubAnswer withHeader = AnswerBody(BytesOf("e"), 500);
  withHeader.extraHeaderLines = "X-A: 1\r\n";
  stub.Answer("/e", withHeader);
  const struct {
    std::string request;
    std::string answer;
  } cases[] = {
      {"GET /e HTTP/1.1\r\n\r\n",
       "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 1\r\nConnection: close\r\nX-A: 1\r\n\r\ne"},
      // Through a proxy the target is a whole address; its path still decides.
      {"GET http://relay.invalid:81/e?q HTTP/1.1\r\n\r\n",
       "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 1\r\nConnection: close\r\nX-A: 1\r\n\r\ne"},
      {"GET /other HTTP/1.1\r\n\r\n",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 32\r\nConnection: close\r\n\r\nno answer scripted for this path"},
  };
  for (const auto& c : cases) EXPECT_EQ(Exchange(stub.Port(), {c.request}), c.answer) << c.request;

  stub.AnswerOthers([](const StubRequest& request) { return AnswerBody(BytesOf("saw " + request.path)); });
  EXPECT_EQ(Exchange(stub.Port(), {"GET /x?y HTTP/1.1\r\n\r\n"}),
            "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsaw /x");
}

TEST(StubServer, CutsOffAndHangsUpAsScripted) {
  StubServer stub;
  stub.Answer("/cut", AnswerCutOff(BytesOf("0123456789"), 4));
  stub.Answer("/slow", AnswerSlowly(BytesOf("abcdefg"), 3, 20));
  stub.Answer("/none", NoAnswer());
  const std::string head = "Connection: close\r\n\r\n";
  EXPECT_EQ(Exchange(stub.Port(), {"GET /cut HTTP/1.1\r\n\r\n"}),
            "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n" + head + "0123");
  EXPECT_EQ(Exchange(stub.Port(), {"GET /slow HTTP/1.1\r\n\r\n"}),
            "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n" + head + "abcdefg");
  EXPECT_EQ(Exchange(stub.Port(), {"GET /none HTTP/1.1\r\n\r\n"}), "");
  EXPECT_EQ(stub.Requests().size(), 3u);
}

TEST(StubServer, StopsAtOnceEvenWhileStalling) {
  const auto start = std::chrono::steady_clock::now();
  std::thread client;
  {
    StubServer stub;
    stub.Answer("/stall", AnswerStalled(BytesOf("abc"), 1, 60000));
    const int port = stub.Port();
    client = std::thread([port] { Exchange(port, {"GET /stall HTTP/1.1\r\n\r\n"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  client.join();
}

TEST(StubServer, FixedPortIsFreeAgainForTheNextServer) {
  int port;
  {
    StubServer first;
    port = first.Port();
    Exchange(port, {"GET / HTTP/1.1\r\n\r\n"});
  }
  StubServer second(port);
  EXPECT_TRUE(second.Listening());
  EXPECT_EQ(second.Port(), port);
}

}  // namespace
