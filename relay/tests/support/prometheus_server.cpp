/*
 * Runs Prometheus and promtool as child processes for tests of a relay's metrics. The server's
 * constructor writes a scrape configuration, spawns the child and polls its readiness address
 * before it returns, so a constructed object can be queried. WaitForValue then repeats an instant
 * query over HTTP, while the child's output collects in a log file under directory_.
 * PromtoolComplaints is independent of the server and waits for its own short-lived child.
 */
#include "prometheus_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/json.hpp>

#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "free_port.h"
#include "http_client.h"
#include "wait_until.h"

namespace {

constexpr const char* Prometheus = "/usr/bin/prometheus";
constexpr const char* Promtool = "/usr/bin/promtool";

// Starts command[0], a full path because posix_spawn does not search PATH, and returns without
// waiting. The caller owns the child and must reap it with waitpid.
pid_t Spawn(const std::vector<std::string>& command, const std::string& input, const std::string& outputPath) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Must follow the opening of standard output, since it duplicates that descriptor. Both streams
  // then share one file offset and do not overwrite each other.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv;
  for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + command.front());
  return pid;
}

}  // namespace

PrometheusServer::PrometheusServer(int relayPort) {
  port_ = FreeLoopbackPort();
  const std::string config = directory_.File("prometheus.yml");
  // The temporary stream is destroyed at the end of this statement, which flushes the file before
  // the child reads it.
  std::ofstream(config) << "global:\n  scrape_interval: 1s\n  scrape_timeout: 1s\n"
                           "scrape_configs:\n  - job_name: relay\n    static_configs:\n      - targets: ['127.0.0.1:"
                        << relayPort << "']\n";
  pid_ = Spawn({Prometheus, "--config.file=" + config, "--storage.tsdb.path=" + directory_.File("data"),
                "--web.listen-address=127.0.0.1:" + std::to_string(port_)},
               "/dev/null", directory_.File("log"));
  HttpClient client(port_, std::chrono::seconds(2));
  const auto ready = [&] {
    const auto answer = client.Get("/-/ready");
    return answer && answer->status == 200;
  };
  if (WaitUntil(ready, std::chrono::seconds(60), std::chrono::milliseconds(100))) return;
  throw std::runtime_error("prometheus did not start: " + Log());
}

PrometheusServer::~PrometheusServer() {
  if (pid_ <= 0) return;
  // Terminates and reaps the child before directory_ is destroyed, because members go after the
  // destructor's body. The server is therefore gone while its data and log files still exist.
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::optional<std::string> PrometheusServer::WaitForValue(const std::string& query, const std::string& wanted,
                                                          std::chrono::seconds bound) {
  HttpClient client(port_, std::chrono::seconds(5));
  // Keeps the latest value seen from a single series, even one that differs from `wanted`. After a
  // timeout that value is returned, so the caller has to compare it; nothing is returned when no
  // such value was seen.
  std::optional<std::string> last;
  const auto answered = [&] {
    const auto answer = client.Get("/api/v1/query?query=" + query);
    if (!answer || answer->status != 200) return false;
    boost::system::error_code error;
    const auto body = boost::json::parse(answer->body, error);
    const auto* result = error ? nullptr : body.at_pointer("/data/result").if_array();
    // An empty result is normal before the first scrape and counts as not yet answered; so do
    // several matching series.
    if (result == nullptr || result->size() != 1) return false;
    // A sample is a pair of time and text, so an entry with "value":[1700000000,"3"] yields "3".
    // The comparison is textual: wanting "3.0" would not match it.
    last = std::string(result->at(0).at_pointer("/value/1").as_string());
    return *last == wanted;
  };
  WaitUntil(answered, bound, std::chrono::milliseconds(200));
  return last;
}

std::string PrometheusServer::Log() const { return ReadWhole(directory_.File("log")); }

std::string PromtoolComplaints(const std::string& text) {
  TempDirectory directory;
  const std::string input = directory.File("metrics.txt"), output = directory.File("out");
  std::ofstream(input) << text;
  const pid_t pid = Spawn({Promtool, "check", "metrics"}, input, output);
  int status = 0;
  waitpid(pid, &status, 0);
  const std::string said = ReadWhole(output);
  // Success needs both exit code 0 and silence. Output with exit code 0 is still returned as
  // complaints, and a silent failure gets a text of its own so that it cannot pass for "".
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && said.empty()) return "";
  return said.empty() ? "promtool failed without a word" : said;
}
