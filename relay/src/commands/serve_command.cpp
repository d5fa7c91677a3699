/*
 * Brings the relay up in an order that lets bad settings fail early, then serves until a signal
 * stops it. Options and admin settings are checked before the database is opened, takedowns are
 * loaded before a port is bound, and the pid file and the listening line come only after both
 * binds worked. Signals are blocked near the start and taken by one detached thread once the relay
 * is ready. A bad command line answers 2, a failed start 1.
 */
#include "commands/serve_command.h"

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "core/relay_log.h"
#include "metrics/relay_metrics.h"
#include "server/descriptor_budget.h"
#include "wiring/admin_start.h"
#include "wiring/backend_setup.h"
#include "wiring/engine_setup.h"
#include "wiring/pid_file.h"
#include "wiring/public_base_check.h"
#include "wiring/relay_instance.h"

namespace {

std::string BindAdvice(const ListenAddress& address, int error) {
  const std::string where = "cannot listen on " + address.Text() + ": " + std::strerror(error);
  switch (error) {
    case EACCES:
      return where + " (ports below 1024 need CAP_NET_BIND_SERVICE: run with --listen " + address.host +
             ":8086, or grant it with setcap cap_net_bind_service=+ep on the binary or AmbientCapabilities in "
             "the systemd unit)";
    case EADDRINUSE:
      return where + " (another server holds this port: stop it or pick another with --listen " + address.host +
             ":8086)";
    default:
      return where + " (check the address, e.g. --listen 127.0.0.1:8086)";
  }
}

// Stops the server gracefully on SIGINT or SIGTERM, and reloads on SIGHUP
// (which logrotate sends, and a closed terminal) without stopping. The
// signals are blocked in every thread and taken here with sigwait, so
// what they do runs as ordinary code rather than inside a signal handler.
void TakeSignals(RelayInstance& relay, const sigset_t& signals) {
  // The signal set is copied into the thread, but the relay is held by reference and must outlive
  // its use here.
  std::thread([&relay, signals] {
    for (;;) {
      int received = 0;
      if (sigwait(&signals, &received) != 0) continue;
      if (received == SIGHUP) {
        LogLine("reloading on SIGHUP");
        // Reloads run on this thread, so a SIGTERM that arrives meanwhile stays pending until they
        // are done.
        relay.reloads().RunAll();
        continue;
      }
      LogLine(std::string("stopping on ") + strsignal(received));
      relay.Stop();
      // The thread ends with the first stop signal. A second one stays blocked and cannot cut the
      // graceful stop short.
      return;
    }
  }).detach();
}

}  // namespace

int RunServer(const CommandCall& call) {
  RelayConfig config;
  if (const auto status = ParseRelayOptions(call, config)) return *status;
  if (const auto refused = DefaultPublicBaseRefusal(config)) {
    LogLine(*refused);
    return 2;
  }

  // Threads inherit the mask of the thread that starts them, so this has to come before any are
  // started. A thread with SIGTERM unblocked could receive it and end the process without a
  // graceful stop.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  const size_t descriptors = RaiseDescriptorLimit();
  if (config.maxConnections > DefaultMaxConnections(descriptors, config.threads, UpstreamSocketBound(config))) {
    LogLine("--max-connections " + std::to_string(config.maxConnections) + " is more than the descriptor limit of " +
            std::to_string(descriptors) + " leaves room for: raise it (ulimit -n, LimitNOFILE in the systemd unit)");
  }

  AdminStart admin = ReadAdminStart(config);
  if (!admin.error.empty()) {
    LogLine(admin.error);
    return 2;
  }

  // Declared before the relay, which is built on it, so that it is destroyed after it.
  const auto engine = OpenEngine(config, EngineAccess::Create);
  std::unique_ptr<RelayInstance> relay;
  try {
    relay = std::make_unique<RelayInstance>(config, *engine, std::move(admin.access));
  } catch (const StorageError& error) {
    LogLine(engine->FailureLine(error.what()));
    return 1;
  } catch (const std::runtime_error& error) {
    LogLine(error.what());
    return 1;
  }
  if (const std::string failure = relay->LoadTakedowns(); !failure.empty()) {
    LogLine(failure + " (fix the file or leave out its --blocklist)");
    return 1;
  }
  if (const int error = relay->Bind(); error != 0) {
    LogLine(BindAdvice(config.listen, error));
    return 1;
  }
  if (const int error = relay->BindAdmin(); error != 0) {
    LogLine(BindAdvice(*config.adminListen, error));
    return 1;
  }
  Metrics().buildInfo.SetReader([] { return GaugeSample{{{TESSARO_VERSION}, 1.0}}; });
  // Optional so that the early exit below can destroy it by hand.
  std::optional<PidFile> pidFile;
  try {
    pidFile.emplace(config.pidFile);
  } catch (const std::runtime_error& error) {
    LogLine(error.what());
    return 1;
  }
  ListenAddress bound = config.listen;
  bound.port = relay->port();
  // Scripts that start the relay on port 0 read the port from this line.
  std::fprintf(call.out, "tessaro-relay: listening on %s, %s\n", bound.Text().c_str(), engine->Description().c_str());
  for (const std::string& line : DescribeBackends(config)) std::fprintf(call.out, "tessaro-relay: %s\n", line.c_str());
  if (config.adminListen) {
    ListenAddress adminAddress = *config.adminListen;
    adminAddress.port = relay->adminPort();
    std::fprintf(call.out, "tessaro-relay: admin pages on http://%s/admin/\n", adminAddress.Text().c_str());
  }
  // Output to a pipe is block-buffered: without the flush, a script waiting for the port would see
  // nothing while the relay serves.
  std::fflush(call.out);
  TakeSignals(*relay, signals);
  if (!relay->Serve()) {
    // Answers still being made belong to connections already cut off at
    // the hard bound; an upstream call could hold the exit for seconds.
    std::fflush(call.out);
    // _Exit runs no destructors and flushes no streams, so both are done by hand first.
    pidFile.reset();
    std::_Exit(0);
  }
  return 0;
}
