// Connections that open and send nothing, in the numbers a hostile client
// opens (64, 400, 2,000), held by the real binary while
// GET /healthz is asked again and again on new connections: each answer
// comes as quickly as with none of them there.
#include <gtest/gtest.h>

#include <thread>

#include "descriptor_limit.h"
#include "hostile_http.h"
#include "relay_process.h"
#include "socket_crowd.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

const size_t CrowdSizes[] = {64, 400, 2000};
constexpr size_t AsksPerSize = 10;
// Generous for a loaded machine under the sanitizers; a relay starved by
// the crowd keeps an asker waiting until the crowd's deadlines, far beyond.
constexpr auto AnsweredWithin = 3s;

const std::string Healthz = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

// The number before the '/' of "connections: N/CAP", or -1.
long OpenConnections(const RawAnswer& answer) {
  const std::string value = HealthFields(answer.body)["connections"];
  return value.empty() ? -1 : std::stol(value.substr(0, value.find('/')));
}

TEST(SilentConnections, DoNotSlowHealthz) {
  ASSERT_TRUE(RaiseDescriptorLimit(CrowdSizes[std::size(CrowdSizes) - 1] * 2 + 1024));
  TempDirectory directory;
  // Deadlines far beyond the test: the crowd stays for all of it.
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--sync", "normal", "--request-timeout", "120", "--keep-alive-timeout", "120"});
  SocketCrowd crowd(relay->port());
  std::vector<SocketCrowd::Group> silent;
  size_t held = 0;
  for (const size_t size : CrowdSizes) {
    SCOPED_TRACE(std::to_string(size) + " silent connections");
    silent.push_back(crowd.Open(size - held));
    held = size;
    const auto ask = [&](size_t number) {
      const auto asker = crowd.Open(1, Healthz);
      const bool answered = crowd.PumpUntil([&] { return crowd.AllClosed(asker); }, AnsweredWithin);
      const auto answers = ParseAnswers(crowd[asker.first].received);
      EXPECT_TRUE(answered && answers.size() == 1)
          << "ask " << number << " not answered within " << AnsweredWithin.count() << " s";
      if (answers.size() != 1) return -1L;
      EXPECT_EQ(answers[0].status, 200);
      EXPECT_TRUE(answers[0].body.starts_with("ok")) << answers[0].body;
      return OpenConnections(answers[0]);
    };
    long lastCount = -1;
    for (size_t number = 0; number < AsksPerSize; ++number) lastCount = ask(number);
    // By then the relay has taken in the whole crowd (and the asker). Askers
    // before it may still be counted for a moment: the relay closes its side
    // only once it has read an asker's close, on another thread, which a
    // loaded machine may take a while to run.
    size_t more = AsksPerSize;
    WaitUntil([&] { return lastCount <= static_cast<long>(size + 1); }, 10s, [&] {
      std::this_thread::sleep_for(100ms);
      lastCount = ask(more++);
    });
    EXPECT_EQ(lastCount, static_cast<long>(size + 1));
    size_t open = 0;
    for (const auto& group : silent) open += crowd.OpenCount(group);
    EXPECT_EQ(open, size) << "the relay let silent connections go: the figure would not show them";
  }
}

}  // namespace
