/*
 * Runs dnsmasq as a child set up wholly by its arguments, and holds the constructor back until its
 * log shows it is up. That same log is read again later to count queries, and the destructor ends
 * the child. The silent server is instead a UDP socket drained by a thread of its own, which
 * shares only an atomic stop flag and an atomic counter with its owner.
 */
#include "dns_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>

#include "free_port.h"
#include "wait_until.h"

extern char** environ;

namespace {

constexpr const char* DnsmasqBinary = "/usr/sbin/dnsmasq";

}  // namespace

DnsmasqServer::DnsmasqServer(const std::string& zone,
                             const std::vector<std::pair<std::string, std::string>>& addresses, int ttl) {
  port_ = FreeLoopbackPort();
  const std::string log = directory_.File("queries.log");
  // The empty configuration, --no-resolv and --no-hosts keep the machine's own DNS settings out,
  // so the answers depend on these arguments alone. With no cache, dnsmasq keeps no replies
  // between queries.
  std::vector<std::string> arguments = {DnsmasqBinary,
                                        "--no-daemon",
                                        "--conf-file=/dev/null",
                                        "--port=" + std::to_string(port_),
                                        "--listen-address=127.0.0.1",
                                        "--bind-interfaces",
                                        "--no-resolv",
                                        "--no-hosts",
                                        "--no-negcache",
                                        "--cache-size=0",
                                        "--user=root",
                                        "--pid-file=",
                                        "--log-queries",
                                        "--log-facility=" + log,
                                        "--local-ttl=" + std::to_string(ttl),
                                        "--local=/" + zone + "/"};
  for (const auto& [name, address] : addresses) arguments.push_back("--address=/" + name + "/" + address);
  std::vector<char*> argv;
  // These pointers lead into the strings of `arguments`, which must not grow or change until the
  // spawn is done.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Catches what dnsmasq prints outside its log, such as a complaint about an argument, for the
  // error message below.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, directory_.File("output.log").c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  const int rc = posix_spawn(&pid_, DnsmasqBinary, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + std::string(DnsmasqBinary));
  // Up once its log says it reads no resolv.conf, the last line it
  // writes at start.
  const bool up = WaitUntil(
      [&] {
        int status = 0;
        // A child that has already exited is reaped here, and returning true ends the wait at once
        // instead of after ten seconds. The pid_ of -1 then marks it as failed.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
          pid_ = -1;
          return true;
        }
        return ReadWhole(log).find("started") != std::string::npos && ReadWhole(log).find("using ") != std::string::npos;
      },
      std::chrono::seconds(10));
  if (!up || pid_ < 0) {
    throw std::runtime_error("dnsmasq did not come up:\n" + ReadWhole(log) + ReadWhole(directory_.File("output.log")));
  }
}

DnsmasqServer::~DnsmasqServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Reaps the child, and makes sure it has stopped writing before directory_ is destroyed, which
  // happens after this body.
  waitpid(pid_, &status, 0);
}

std::string DnsmasqServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }

size_t DnsmasqServer::QueriesOf(const std::string& suffix) const {
  std::istringstream lines(ReadWhole(directory_.File("queries.log")));
  size_t count = 0;
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("query[A] ");
    if (at == std::string::npos) continue;
    const std::string rest = line.substr(at + 9);
    const std::string name = rest.substr(0, rest.find(' '));
    if (name.ends_with(suffix)) ++count;
  }
  return count;
}

SilentDnsServer::SilentDnsServer() {
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left at 0, so the kernel picks a free one at bind, and getsockname then tells
  // which.
  if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot bind a UDP socket on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  // Started last, once the socket is bound, since the thread uses it straight away.
  reader_ = std::thread([this] {
    char packet[1500];
    while (!stopping_) {
      pollfd polled{socket_, POLLIN, 0};
      // The wait of 100 ms bounds how long the thread takes to notice stopping_ when no query
      // comes.
      if (poll(&polled, 1, 100) > 0 && recv(socket_, packet, sizeof packet, 0) > 0) ++read_;
    }
  });
}

SilentDnsServer::~SilentDnsServer() {
  // The order matters: the thread has to be told and joined before the socket closes, or it could
  // poll a descriptor number already reused for something else.
  stopping_ = true;
  reader_.join();
  close(socket_);
}

std::string SilentDnsServer::Address() const { return "127.0.0.1:" + std::to_string(port_); }
