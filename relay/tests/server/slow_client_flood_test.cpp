// Thousands of slow, stalled and idle connections held open at once against
// the real binary, while other clients post and follow links as the program
// and its users do: the ordinary requests are all answered, quickly, and
// the slow ones are let go at their deadline, not before, not long after.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/gbk_messages.h"
#include "descriptor_limit.h"
#include "hostile_http.h"
#include "relay_process.h"
#include "socket_crowd.h"
#include "temp_directory.h"

namespace {

using namespace std::chrono_literals;
using Clock = SocketCrowd::Clock;

constexpr auto RequestTimeout = 8s;
constexpr auto KeepAliveTimeout = 6s;
// How far from a deadline the relay may let a client go: a little before
// (its timer starts when it accepts, a moment before this side notes the
// time), and on a slow 2-core machine under the sanitizers a good deal
// after.
constexpr auto Early = 250ms;
constexpr auto Late = 3s;
// An ordinary request is answered within this, flood or not: a loaded
// machine's margin, and half the request deadline that a starved one waits.
constexpr auto OrdinaryBound = 4s;

constexpr size_t OrdinaryClients = 8;
constexpr size_t PostsPerClient = 25;
constexpr size_t RedirectsPerClient = 25;

const std::string PostHead =
    "POST /url.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n";

struct SlowClients {
  const char* what;
  size_t count;
  std::string bytes;
  bool idleAfterAnswer;  // the bytes are a whole request: the wait starts after its answer
  Clock::duration deadline;  // the one that lets it go
  bool gets408;  // false: a 408 or a silent close, both fair for a client that asked nothing
};

const SlowClients Flood[] = {
    // A connection that has sent nothing waits for its first request: the
    // request deadline closes it, not the shorter idle one.
    {"sending nothing", 1000, "", false, RequestTimeout, false},
    {"half a request head", 1000, PostHead.substr(0, 60), false, RequestTimeout, true},
    {"stalled inside a body", 200, PostHead + "Content-Length: 100\r\n\r\nurl=http%3A%2F%2Fstall", false,
     RequestTimeout, true},
    {"idle after one request", 1000, GetRequest("/healthz"), true, KeepAliveTimeout, false},
};

std::string Address(const std::string& kind, size_t i) {
  return "http://flood.example/" + kind + "/" + std::to_string(i);
}

struct Link {
  std::string address;
  std::string code;
};

std::string CodeOf(const std::string& link) { return link.substr(link.rfind('/') + 1); }

// `addresses` posted in one pipelined run; their links' codes, "" for a
// post not answered with a link.
std::vector<Link> Shorten(int port, const std::vector<std::string>& addresses) {
  RawConnection connection(port);
  std::string requests;
  for (const std::string& address : addresses) requests += FormPostRequest(FormFor(address));
  connection.Send(requests);
  const auto answers = connection.ReadAnswers(addresses.size());
  std::vector<Link> links;
  for (size_t i = 0; i < addresses.size(); ++i) {
    const bool linked = i < answers.size() && answers[i].status == 200;
    links.push_back({addresses[i], linked ? CodeOf(answers[i].body) : ""});
  }
  return links;
}

struct OrdinaryResult {
  size_t correct = 0;
  std::vector<Link> posted;  // the links its posts were answered with
  std::string firstFault;    // empty while all are right
};

// One client of the ordinary kind: posts and redirects, alternately, each
// on a new connection. It stops at its first fault, so that a relay that
// starves it costs seconds, not minutes.
OrdinaryResult OrdinaryClient(int port, size_t client, const std::vector<Link>& known) {
  OrdinaryResult result;
  for (size_t i = 0; i < PostsPerClient + RedirectsPerClient; ++i) {
    const bool post = i % 2 == 0;
    const size_t n = client * PostsPerClient + i / 2;
    const std::string request =
        post ? FormPostRequest(FormFor(Address("post", n))) : GetRequest("/" + known[n % known.size()].code);
    const auto start = Clock::now();
    RawConnection connection(port);
    connection.Send(request);
    const auto answers = connection.ReadAnswers(1, 10000ms);
    const auto took = Clock::now() - start;
    std::string fault;
    if (answers.empty()) {
      fault = "no answer";
    } else if (post && (answers[0].status != 200 || !answers[0].body.starts_with("http://127.0.0.1/"))) {
      fault = "post answered " + std::to_string(answers[0].status) + " " + answers[0].body;
    } else if (!post && (answers[0].status != 301 ||
                         HeaderValue(answers[0], "Location") != known[n % known.size()].address)) {
      fault = "redirect answered " + std::to_string(answers[0].status) + " " + answers[0].headers;
    } else if (took > OrdinaryBound) {
      fault = "answered after " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) +
              " ms";
    }
    if (!fault.empty()) {
      result.firstFault = (post ? "post " : "redirect ") + std::to_string(n) + ": " + fault;
      return result;
    }
    ++result.correct;
    if (post) result.posted.push_back({Address("post", n), CodeOf(answers[0].body)});
  }
  return result;
}

struct Verdict {
  size_t early = 0, late = 0, wrongBytes = 0;
  std::string example;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

Verdict Judge(const SocketCrowd& crowd, SocketCrowd::Group group, const SlowClients& kind) {
  Verdict verdict;
  for (size_t i = group.first; i < group.first + group.count; ++i) {
    const SocketCrowd::Member& member = crowd[i];
    const auto answers = ParseAnswers(member.received);
    const bool got408 = answers.size() == 1 && RefusalMismatch(answers[0], 408, message::RequestTimeout).empty() &&
                        member.received.find("HTTP/1.", 1) == std::string::npos;
    if (kind.gets408 ? !got408 : !(member.received.empty() || got408)) {
      ++verdict.wrongBytes;
      if (verdict.example.empty()) verdict.example = "received: " + member.received.substr(0, 200);
    }
    if (!member.closedAt) {
      ++verdict.late;
      if (verdict.example.empty()) verdict.example = "never let go";
      continue;
    }
    // When the relay gave up on it: its 408, or the close.
    const auto gaveUp = (member.firstByteAt ? *member.firstByteAt : *member.closedAt) - member.waitingSince;
    const bool early = gaveUp < kind.deadline - Early;
    const bool late = gaveUp > kind.deadline + Late;
    verdict.early += early ? 1 : 0;
    verdict.late += late ? 1 : 0;
    if ((early || late) && verdict.example.empty()) {
      verdict.example = "let go after " + std::to_string(Seconds(gaveUp)) + " s";
    }
  }
  return verdict;
}

TEST(SlowClientFlood, OrdinaryClientsAreServedAndSlowOnesCutAtTheirDeadline) {
  size_t crowdSize = 0;
  for (const SlowClients& kind : Flood) crowdSize += kind.count;
  ASSERT_TRUE(RaiseDescriptorLimit(crowdSize * 2 + 1024));
  TempDirectory directory;
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--sync", "normal", "--request-timeout", std::to_string(RequestTimeout.count()),
                                  "--keep-alive-timeout", std::to_string(KeepAliveTimeout.count())});
  const int port = relay->port();

  std::vector<std::string> knownAddresses;
  for (size_t i = 0; i < 200; ++i) knownAddresses.push_back(Address("known", i));
  const std::vector<Link> known = Shorten(port, knownAddresses);
  for (const Link& link : known) ASSERT_FALSE(link.code.empty()) << link.address;

  SocketCrowd crowd(port);
  std::vector<SocketCrowd::Group> groups;
  for (const SlowClients& kind : Flood) groups.push_back(crowd.Open(kind.count, kind.bytes));
  for (size_t k = 0; k < std::size(Flood); ++k) {
    if (!Flood[k].idleAfterAnswer) continue;
    EXPECT_TRUE(crowd.PumpUntil([&] { return crowd.AllAnswered(groups[k]); }, 10s)) << Flood[k].what;
    crowd.StartIdleAfterAnswer(groups[k]);
  }
  Clock::time_point firstDeadline = Clock::time_point::max();
  for (size_t k = 0; k < std::size(Flood); ++k) {
    firstDeadline = std::min(firstDeadline, crowd[groups[k].first].waitingSince + Flood[k].deadline);
  }

  std::vector<OrdinaryResult> results(OrdinaryClients);
  std::atomic<size_t> finished = 0;
  std::vector<std::thread> clients;
  for (size_t c = 0; c < OrdinaryClients; ++c) {
    clients.emplace_back([&, c] {
      results[c] = OrdinaryClient(port, c, known);
      ++finished;
    });
  }
  crowd.PumpUntil([&] { return finished == OrdinaryClients; }, 5min);
  for (std::thread& client : clients) client.join();
  const auto ordinaryEnded = Clock::now();

  size_t correct = 0;
  std::vector<Link> posted;
  for (const OrdinaryResult& result : results) {
    correct += result.correct;
    posted.insert(posted.end(), result.posted.begin(), result.posted.end());
    EXPECT_EQ(result.firstFault, "");
  }
  EXPECT_EQ(correct, OrdinaryClients * (PostsPerClient + RedirectsPerClient));
  EXPECT_TRUE(ordinaryEnded < firstDeadline) << "the ordinary traffic outlasted the first deadline of the flood by "
                                             << Seconds(ordinaryEnded - firstDeadline) << " s";

  crowd.PumpUntil(
      [&] {
        for (const auto& group : groups) {
          if (!crowd.AllClosed(group)) return false;
        }
        return true;
      },
      RequestTimeout + Late + 2s);
  for (size_t k = 0; k < std::size(Flood); ++k) {
    SCOPED_TRACE(Flood[k].what);
    const Verdict verdict = Judge(crowd, groups[k], Flood[k]);
    EXPECT_EQ(verdict.early, 0u) << verdict.example;
    EXPECT_EQ(verdict.late, 0u) << verdict.example;
    EXPECT_EQ(verdict.wrongBytes, 0u) << verdict.example;
  }

  // Each post made under the flood was answered with its own link, not a
  // neighbour's.
  RawConnection check(port);
  std::string redirects;
  for (const Link& link : posted) redirects += GetRequest("/" + link.code);
  check.Send(redirects);
  const auto answers = check.ReadAnswers(posted.size());
  ASSERT_EQ(answers.size(), posted.size());
  for (size_t i = 0; i < posted.size(); ++i) EXPECT_EQ(HeaderValue(answers[i], "Location"), posted[i].address);
}

}  // namespace
