/*
 * Runs nginx as a child process in front of test relays, with the shipped site rewritten line by
 * line for loopback ports. The constructor makes a certificate if HTTPS is wanted, then calls
 * Start with new ports up to five times. Start writes the site and main configurations into the
 * temporary directory, spawns nginx, and waits until its ports accept connections or it exits.
 * pid_ carries the child from Start to StopServer, which the destructor calls and which does
 * nothing unless pid_ is positive.
 */
#include "nginx_balancer.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "free_port.h"
#include "wait_until.h"

namespace {

constexpr const char* NginxBinary = "/usr/sbin/nginx";
constexpr auto StartLimit = std::chrono::seconds(20);
constexpr auto StopLimit = std::chrono::seconds(10);

// The workers' user when the test runs as root, as Debian's own nginx.
constexpr const char* WorkerUsers[] = {"www-data", "nobody"};

// Strips leading blanks only, so whatever follows a directive still counts when a whole line is
// compared.
std::string Trimmed(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos ? "" : line.substr(first);
}

// A completed TCP connection is enough; no request is sent, so this says nothing about the relays
// behind nginx.
bool Accepts(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return connected;
}

// "user NAME GROUP;" for the workers when running as root, else nothing.
std::string WorkerUserLine() {
  if (geteuid() != 0) return "";
  for (const char* name : WorkerUsers) {
    const passwd* user = getpwnam(name);
    // The group is looked up by id because its name can differ from the user's, and nginx would
    // otherwise look for a group named like the user.
    const group* primary = user != nullptr ? getgrgid(user->pw_gid) : nullptr;
    if (primary != nullptr) return "user " + std::string(name) + " " + primary->gr_name + ";\n";
  }
  throw std::runtime_error("running as root, but there is no unprivileged user for nginx's workers");
}

// What starts each line of the site that serves the pages over HTTPS, and
// each of its admin block.
constexpr const char* HttpsMark = "#https ";
constexpr const char* AdminMark = "#admin ";
// Where the shipped admin block sends the admin pages.
constexpr const char* AdminProxyPass = "proxy_pass http://127.0.0.1:8087;";

// The shipped site `site` with the relays of `settings` as its upstream
// servers and 127.0.0.1 at the settings' ports as where it listens; with an
// HTTPS port, with its HTTPS lines taken in and the certificate named.
// Throws std::runtime_error when the lines it replaces are not in `site`.
std::string SiteForTest(const std::string& site, const SiteSettings& settings) {
  std::istringstream lines(site);
  std::ostringstream out;
  bool inUpstream = false, serversWritten = false, listenWritten = false, httpsListenWritten = false;
  bool adminWritten = false;
  // Each line first loses its mark if that part is wanted, then goes through the replacements as
  // an ordinary directive. Lines whose part is not wanted keep their mark and are copied out as
  // comments.
  for (std::string line; std::getline(lines, line);) {
    std::string text = Trimmed(line);
    // `text` changes along with `line`, so "#https listen 443 ssl;" is seen below as "listen 443
    // ssl;". This comes before the admin step so that a line with both marks, HTTPS first, loses
    // both.
    if (settings.httpsPort != 0 && text.starts_with(HttpsMark)) {
      text = text.substr(std::string(HttpsMark).size());
      line = "  " + text;
    }
    if (settings.adminPort != 0 && text.starts_with(AdminMark)) {
      text = Trimmed(text.substr(std::string(AdminMark).size()));
      line = "  " + text;
      if (text == AdminProxyPass) {
        line = "  proxy_pass http://127.0.0.1:" + std::to_string(settings.adminPort) + ";";
        adminWritten = true;
      }
    }
    if (text.starts_with("upstream ")) inUpstream = true;
    // Only a brace alone on its line ends the upstream block; until then listen lines are not
    // replaced.
    if (inUpstream && text == "}") inUpstream = false;
    if (inUpstream && text.starts_with("server 127.0.0.1:")) {
      // Each server keeps the settings the site gives it.
      const size_t settingsStart = text.find(' ', 7);
      const std::string serverSettings = settingsStart == std::string::npos ? ";" : text.substr(settingsStart);
      if (!serversWritten) {
        // The first server line is replaced by one line per relay, with that line's settings; the
        // later server lines are dropped.
        for (int relay : settings.relayPorts) out << "  server 127.0.0.1:" << relay << serverSettings << "\n";
      }
      serversWritten = true;
      continue;
    }
    if (!inUpstream && text.starts_with("listen ")) {
      // The first listen line of each port with the site's own parameters
      // (default_server, ssl), on the test's port; IPv6 ones go.
      const size_t parameters = text.find_first_of(" ;", 7);
      const std::string address = text.substr(7, parameters - 7);
      // A reference, so the line below marks the right flag. An address in brackets neither writes
      // a line nor sets the flag, so it may come before the IPv4 one.
      bool& written = address == "443" ? httpsListenWritten : listenWritten;
      const int port = address == "443" ? settings.httpsPort : settings.port;
      if (!address.starts_with("[") && !written) {
        out << "  listen 127.0.0.1:" << port << text.substr(parameters) << "\n";
      }
      written = written || !address.starts_with("[");
      continue;
    }
    // The blank at the end of the prefix keeps this from also matching ssl_certificate_key.
    if (text.starts_with("ssl_certificate ")) {
      out << "  ssl_certificate " << settings.certificate << ";\n";
      continue;
    }
    if (text.starts_with("ssl_certificate_key ")) {
      out << "  ssl_certificate_key " << settings.key << ";\n";
      continue;
    }
    out << line << "\n";
  }
  // A site whose lines no longer have the expected form fails here, rather than sending the tests'
  // admin requests to the shipped port.
  if (settings.adminPort != 0 && !adminWritten) {
    throw std::runtime_error("the nginx site has no #admin block proxying to 127.0.0.1:8087");
  }
  if (!serversWritten || !listenWritten || (settings.httpsPort != 0 && !httpsListenWritten)) {
    throw std::runtime_error("the nginx site has no upstream servers on 127.0.0.1 or no listen line to replace");
  }
  return out.str();
}

}  // namespace

bool NginxBalancer::Installed() { return access(NginxBinary, X_OK) == 0; }

NginxBalancer::NginxBalancer(const std::vector<int>& relayPorts, bool https, int adminPort) {
  // Only the way down: the workers' user may enter, not list or read.
  chmod(directory_.path().c_str(), 0711);
  SiteSettings settings;
  settings.relayPorts = relayPorts;
  // The admin block is part of the HTTPS site, so an admin port without `https` is ignored.
  settings.adminPort = https ? adminPort : 0;
  if (https) {
    // A certificate of its own for the site's name, made fresh; only the
    // master, as root or as the test's user, reads it.
    settings.certificate = directory_.File("site.crt");
    settings.key = directory_.File("site.key");
    // -nodes leaves the key without a passphrase, which nginx could not ask for here. What openssl
    // prints goes to a file, so that the exception can quote it.
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                                " -subj /CN=s.example -keyout '" + settings.key + "' -out '" + settings.certificate +
                                "' >'" + directory_.File("openssl.log") + "' 2>&1";
    if (std::system(command.c_str()) != 0) {
      throw std::runtime_error("openssl made no certificate: " + ReadWhole(directory_.File("openssl.log")));
    }
  }
  // A port that was free when picked may be taken before nginx binds it, so each attempt picks
  // again. Only an nginx that exits leads to another attempt; when Start throws, the loop ends
  // too.
  for (int attempt = 0; attempt < 5; ++attempt) {
    settings.port = FreeLoopbackPort();
    settings.httpsPort = https ? FreeLoopbackPort() : 0;
    if (Start(settings)) return;
  }
  throw std::runtime_error("nginx did not start:\n" + ErrorLog());
}

NginxBalancer::~NginxBalancer() { StopServer(); }

bool NginxBalancer::Start(const SiteSettings& settings) {
  const std::string prefix = directory_.path();
  const int port = settings.port;
  // Truncating lets a second attempt replace the first one's ports. The temporary stream closes at
  // the end of the statement, so the file is complete before nginx reads it.
  std::ofstream(directory_.File("site.conf"), std::ios::trunc)
      << SiteForTest(ReadWhole(TESSARO_RELAY_NGINX_SITE), settings);
  // With daemon off the spawned process stays the master itself, so pid_ is the right process to
  // wait for and to signal.
  std::ofstream(directory_.File("nginx.conf"), std::ios::trunc)
      << WorkerUserLine() << "worker_processes 2;\n"
      << "daemon off;\n"
      << "pid " << prefix << "/nginx.pid;\n"
      << "error_log " << prefix << "/error.log warn;\n"
      << "events { worker_connections 4096; }\n"
      << "http {\n"
      << "  access_log off;\n"
      << "  client_body_temp_path " << prefix << "/client_body;\n"
      << "  proxy_temp_path " << prefix << "/proxy;\n"
      << "  fastcgi_temp_path " << prefix << "/fastcgi;\n"
      << "  uwsgi_temp_path " << prefix << "/uwsgi;\n"
      << "  scgi_temp_path " << prefix << "/scgi;\n"
      << "  # Which relay answered, for the tests that look at the spread.\n"
      << "  add_header X-Relay $upstream_addr always;\n"
      << "  # Another site on the same port before the relay's, as Debian's own\n"
      << "  # or any an operator keeps: a request that names neither reaches the\n"
      << "  # relay's only because that one is the default server.\n"
      << "  server { listen 127.0.0.1:" << port << "; server_name " << OtherSiteName
      << "; return 404 \"" << OtherSiteAnswer << "\\n\"; }\n"
      << "  include " << prefix << "/site.conf;\n"
      << "}\n";

  const std::string config = directory_.File("nginx.conf");
  const std::string errorLog = directory_.File("error.log");
  // -e names the log for what nginx reports before it has read error_log from the configuration.
  std::vector<std::string> arguments = {NginxBinary, "-p", prefix + "/", "-c", config, "-e", errorLog};
  std::vector<char*> argv;
  // argv points into the strings of `arguments`, which must not change until the spawn is done.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output is opened first and errors are then duplicated onto it; the other way round, errors
  // would go to the test's own output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, directory_.File("output.log").c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int rc = posix_spawn(&pid_, NginxBinary, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + std::string(NginxBinary));

  bool ended = false;
  const bool listening = WaitUntil(
      [&] {
        int status = 0;
        // With WNOHANG this answers 0 while nginx runs. Once it has exited this reaps it and ends
        // the wait early, instead of using up the whole limit.
        ended = waitpid(pid_, &status, WNOHANG) == pid_;
        return ended || (Accepts(port) && (settings.httpsPort == 0 || Accepts(settings.httpsPort)));
      },
      StartLimit);
  if (ended) {
    // Already reaped: the id may be given to another process, so StopServer must not signal it.
    pid_ = -1;
    return false;
  }
  if (listening) {
    port_ = port;
    httpsPort_ = settings.httpsPort;
    return true;
  }
  // The exception leaves the constructor, so the destructor will not run and the child has to be
  // stopped here.
  StopServer();
  throw std::runtime_error("nginx did not listen within 20 s:\n" + ErrorLog());
}

void NginxBalancer::StopServer() {
  // Without this check kill(-1) would signal every process the test may reach.
  if (pid_ <= 0) return;
  // Fast shutdown: the master stops its workers and then itself.
  kill(pid_, SIGTERM);
  int status = 0;
  // Any answer but 0 ends the wait: the child was reaped, or there is none to wait for. Only after
  // the time limit is it killed, and then reaped by a wait that blocks.
  if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) != 0; }, StopLimit, std::chrono::milliseconds(10))) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  // Makes a second call do nothing.
  pid_ = -1;
}

std::string NginxBalancer::ErrorLog() const {
  // The error log first, then what nginx printed to its output and error streams. Both files
  // gather the lines of all attempts.
  return ReadWhole(directory_.File("error.log")) + ReadWhole(directory_.File("output.log"));
}

std::string CurlToSite(int httpsPort, const std::string& path, const std::string& curlOptions) {
  const std::string port = std::to_string(httpsPort);
  // --resolve maps the name to loopback without DNS, so TLS and the Host header still carry
  // s.example. The shell splits `curlOptions`, so its values need their own quotes; `path` stands
  // in single quotes and must contain none.
  const std::string command = "curl -sk --max-time 20 --resolve s.example:" + port + ":127.0.0.1 " + curlOptions +
                              " 'https://s.example:" + port + path + "'";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    // Appends by count, so zero bytes in an answer are kept. If the pipe cannot be opened the
    // result is empty, as it is when curl prints nothing.
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
  }
  return output;
}
