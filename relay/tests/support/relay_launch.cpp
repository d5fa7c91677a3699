/*
 * Starts the relay binary on a port the system picks and watches for a child's end. LaunchRelay
 * treats port 0 as a failed start, and EndsWithin polls without reaping.
 */
#include "relay_launch.h"

#include <sys/wait.h>

#include <stdexcept>
#include <thread>

std::unique_ptr<RelayProcess> LaunchRelay(const std::string& databasePath, const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--db", databasePath};
  arguments.insert(arguments.end(), options.begin(), options.end());
  auto relay = std::make_unique<RelayProcess>(TESSARO_RELAY_BINARY, arguments);
  if (relay->port() == 0) throw std::runtime_error("the relay did not start: " + relay->ErrorOutput());
  return relay;
}

bool EndsWithin(pid_t pid, std::chrono::milliseconds bound) {
  const auto giveUp = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // With WNOHANG, waitid also returns 0 while the child still runs; si_pid then stays 0, which
    // tells the two cases apart.
    siginfo_t info{};
    // WNOWAIT: look without reaping, so that the owner still can.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return true;
    }
    // Tested after the look at the child, so even a zero bound looks once.
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
