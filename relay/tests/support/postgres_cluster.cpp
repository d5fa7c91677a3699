/*
 * Builds a PostgreSQL cluster with the server's own programs and lets tests stop, kill, freeze or
 * promote it. Both constructors settle the owner first, fill the data folder with initdb or
 * pg_basebackup, and then start the server on a free port. The programs go through Run, which
 * drops to the server's user if needed and logs their output for the error messages, while Freeze
 * and KillPostmaster signal the process named in postmaster.pid. SQL goes through Query over the
 * socket in the cluster's folder. The destructor depends on what is remembered of frozen processes
 * and of a killed postmaster.
 */
#include "postgres_cluster.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "free_port.h"
#include "wait_until.h"

namespace {

constexpr const char* InstallRoot = "/usr/lib/postgresql";

// Trust for all but the role that the password tests use.
constexpr const char* HostRules =
    "local all all trust\n"
    "local replication all trust\n"
    "host replication all 127.0.0.1/32 trust\n"
    "host all guarded 127.0.0.1/32 scram-sha-256\n"
    "host all all 127.0.0.1/32 trust\n";

// Whether a server answers on `port` of 127.0.0.1 at all.
bool Listening(int port) {
  const std::string where = "host=127.0.0.1 port=" + std::to_string(port) + " connect_timeout=2";
  // A server that turns connections away, as one does while starting up, still counts as
  // listening.
  return PQping(where.c_str()) != PQPING_NO_RESPONSE;
}

}  // namespace

std::string PostgresCluster::ServerDirectory() {
  std::error_code error;
  std::string best;
  int bestVersion = -1;
  // With the error code a missing folder gives an empty loop instead of an exception, and so the
  // answer "".
  for (const auto& entry : std::filesystem::directory_iterator(InstallRoot, error)) {
    const std::string bin = entry.path().string() + "/bin";
    if (access((bin + "/initdb").c_str(), X_OK) != 0 || access((bin + "/pg_ctl").c_str(), X_OK) != 0) continue;
    // Compared as numbers, since as text "9.6" would come after "16"; atoi reads them as 9 and 16.
    const int version = std::atoi(entry.path().filename().c_str());
    if (version > bestVersion) {
      bestVersion = version;
      best = bin;
    }
  }
  return best;
}

void PostgresCluster::SetUpOwner() {
  if (bin_.empty()) throw std::runtime_error("no PostgreSQL server installed under " + std::string(InstallRoot));
  // Without root nothing is changed: the server runs as the test's own user, and uid_ and gid_
  // stay unused.
  if (geteuid() == 0) {
    const passwd* user = getpwnam("postgres");
    if (user == nullptr) throw std::runtime_error("running as root, but there is no postgres user to run the server");
    dropToPostgres_ = true;
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    // The server's user has to create the data folder, the logs and the socket in here.
    if (chown(directory_.path().c_str(), uid_, gid_) != 0) throw std::runtime_error("cannot chown the cluster folder");
  }
}

// directory_ is declared before data_ and so is ready when data_ is built from it. SetUpOwner must
// come before the first Run, which reads the user it settles.
PostgresCluster::PostgresCluster() : bin_(ServerDirectory()), data_(directory_.File("data")) {
  SetUpOwner();
  if (Run({bin_ + "/initdb", "-D", data_, "-U", "postgres", "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"}) !=
      0) {
    throw std::runtime_error("initdb failed:\n" + Logs());
  }
  // Rewritten in place, so the file keeps the server user as its owner.
  std::ofstream(data_ + "/pg_hba.conf", std::ios::trunc) << HostRules;
  // A free port may be taken by someone else before the server binds it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (Start(false)) return;
  }
  throw std::runtime_error("the PostgreSQL server did not start:\n" + Logs());
}

PostgresCluster::PostgresCluster(StandbyOf standby) : bin_(ServerDirectory()), data_(directory_.File("data")) {
  const PostgresCluster& primary = standby.primary;
  SetUpOwner();
  // -R leaves standby.signal and the primary's address behind, so the copy
  // starts as its standby; the WAL made meanwhile comes along (-X stream).
  if (Run({bin_ + "/pg_basebackup", "-D", data_, "-h", "127.0.0.1", "-p", std::to_string(primary.port()), "-U",
           "postgres", "-R", "-X", "stream", "-c", "fast", "--no-sync"}) != 0) {
    throw std::runtime_error("pg_basebackup failed:\n" + Logs());
  }
  bool started = false;
  // Each attempt takes a new port, as for a primary; the copied data folder is used again as it
  // is.
  for (int attempt = 0; attempt < 5 && !started; ++attempt) started = Start(false);
  if (!started) throw std::runtime_error("the standby did not start:\n" + Logs());
  // A started standby may not have connected to its primary yet, so the primary is asked until it
  // reports one streaming.
  if (!WaitUntil([&] { return !primary.StandbyState().empty(); }, std::chrono::seconds(60),
                 std::chrono::milliseconds(20))) {
    throw std::runtime_error("the standby does not stream from its primary:\n" + Logs());
  }
}

PostgresCluster::~PostgresCluster() {
  // Stopped processes would not act on the shutdown that pg_ctl asks for, so they are resumed
  // first.
  Thaw();
  // A killed postmaster leaves its pid file behind, which pg_ctl would wait on.
  if (killed_) return;
  // The data is thrown away, so no checkpoint is needed. The status is ignored: after Stop there
  // is no server left, and pg_ctl just fails.
  Run({bin_ + "/pg_ctl", "-D", data_, "-m", "immediate", "-w", "stop"});
}

bool PostgresCluster::Start(bool samePort) {
  if (!samePort) port_ = FreeLoopbackPort();
  // -k puts the socket into the cluster's folder, where Query and SocketUri look for it. fsync=off
  // saves time and gives up only what a crash of the whole machine would lose.
  const std::string options = "-p " + std::to_string(port_) + " -k " + directory_.path() +
                              " -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200";
  // With -w, pg_ctl returns once the server is ready or 120 seconds have passed, so a status of 0
  // means it can be used.
  return Run({bin_ + "/pg_ctl", "-D", data_, "-l", directory_.File("server.log"), "-w", "-t", "120", "-o", options,
              "start"}) == 0;
}

void PostgresCluster::Stop() {
  if (Run({bin_ + "/pg_ctl", "-D", data_, "-m", "fast", "-w", "-t", "120", "stop"}) != 0) {
    throw std::runtime_error("the PostgreSQL server did not stop:\n" + Logs());
  }
}

void PostgresCluster::StartAgain() {
  // The same port keeps the URIs handed out earlier valid.
  if (!Start(true)) throw std::runtime_error("the PostgreSQL server did not start again:\n" + Logs());
}

void PostgresCluster::Restart() {
  // pg_ctl keeps the options of the last start, port included.
  if (Run({bin_ + "/pg_ctl", "-D", data_, "-m", "fast", "-w", "-t", "120", "restart"}) != 0) {
    throw std::runtime_error("the PostgreSQL server did not restart:\n" + Logs());
  }
}

void PostgresCluster::StopImmediately() {
  // The next start has to recover from the write-ahead log, since nothing was checkpointed.
  if (Run({bin_ + "/pg_ctl", "-D", data_, "-m", "immediate", "-w", "-t", "120", "stop"}) != 0) {
    throw std::runtime_error("the PostgreSQL server did not stop:\n" + Logs());
  }
}

pid_t PostgresCluster::Postmaster() const {
  // The first line of postmaster.pid is the postmaster's process id.
  std::ifstream file(data_ + "/postmaster.pid");
  pid_t postmaster = 0;
  if (!(file >> postmaster) || postmaster <= 0) throw std::runtime_error("no postmaster.pid in " + data_);
  return postmaster;
}

void PostgresCluster::KillPostmaster() {
  const pid_t postmaster = Postmaster();
  if (kill(postmaster, SIGKILL) != 0) throw std::runtime_error("cannot kill the postmaster of " + data_);
  // Set before the wait, so that the destructor skips pg_ctl even if the wait below throws.
  killed_ = true;
  // Gone once its port takes no more connections.
  if (!WaitUntil([&] { return !Listening(port_); }, std::chrono::seconds(30),
                 std::chrono::milliseconds(5))) {
    throw std::runtime_error("the killed postmaster still listens");
  }
}

void PostgresCluster::Freeze() {
  // The postmaster first, so that it starts no process meanwhile.
  const pid_t postmaster = Postmaster();
  if (kill(postmaster, SIGSTOP) != 0) throw std::runtime_error("cannot stop the postmaster of " + data_);
  // Noted before the scan, so that Thaw resumes the postmaster even if something below throws.
  frozen_.push_back(postmaster);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only the entries of /proc that are all digits are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "PID (COMMAND) STATE PPID ...": the command may hold spaces and
    // parentheses, the fields after its last ')' do not.
    const std::string stat = ReadWhole(entry.path() / "stat");
    // For "812 (a (b) c) S 640 1" the text after the last ')' is " S 640 1", which gives the state
    // "S" and the parent 640. Cutting at the first ')' would read "c)" as the state.
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) continue;
    std::istringstream fields(stat.substr(end + 1));
    std::string state;
    pid_t parent = 0;
    if (!(fields >> state >> parent) || parent != postmaster) continue;
    const pid_t child = static_cast<pid_t>(std::stol(name));
    // A child that ended in the meantime is not noted, so Thaw does not signal its id.
    if (kill(child, SIGSTOP) == 0) frozen_.push_back(child);
  }
}

void PostgresCluster::Thaw() {
  // The postmaster was noted first and is resumed first. Clearing the list makes another Thaw,
  // such as the destructor's, do nothing.
  for (pid_t process : frozen_) kill(process, SIGCONT);
  frozen_.clear();
}

void PostgresCluster::Promote() {
  // -w waits for the promotion to finish, so writes can follow as soon as this returns.
  if (Run({bin_ + "/pg_ctl", "-D", data_, "-w", "-t", "60", "promote"}) != 0) {
    throw std::runtime_error("the standby was not promoted:\n" + Logs());
  }
}

void PostgresCluster::RequireSynchronousStandby() {
  // ALTER SYSTEM only writes the setting to a file; the reload makes the running server read it.
  // They are two calls because statements sent together share a transaction, in which ALTER SYSTEM
  // is refused.
  Query("postgres", "ALTER SYSTEM SET synchronous_standby_names = '*'");
  Query("postgres", "SELECT pg_reload_conf()");
  if (!WaitUntil([&] { return StandbyState() == "sync"; }, std::chrono::seconds(60),
                 std::chrono::milliseconds(20))) {
    throw std::runtime_error("the standby did not become synchronous:\n" + Logs());
  }
}

std::string PostgresCluster::StandbyState() const {
  // No streaming standby means no row, hence "". One that commits do not wait for shows as
  // "async".
  return Query("postgres", "SELECT sync_state FROM pg_stat_replication WHERE state = 'streaming'");
}

int PostgresCluster::Run(const std::vector<std::string>& command) const {
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Built before the fork, as the child shares its contents from then on.
  const std::string log = directory_.File("setup.log");
  const pid_t child = fork();
  if (child == 0) {
    // Groups go first and the user last: once the user is changed, the process may no longer
    // change its groups.
    if (dropToPostgres_ && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0)) _exit(126);
    // The tests' own folder may be closed to the server's user.
    if (chdir(directory_.path().c_str()) != 0) _exit(126);
    // Opened after the change of user, so the log belongs to the server's user. The copies on the
    // output and error streams outlive the exec, while this descriptor closes with it.
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (output >= 0) {
      dup2(output, STDOUT_FILENO);
      dup2(output, STDERR_FILENO);
    }
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit leaves out the exit handlers and buffered output that
    // the child copied from the test.
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  // A program ended by a signal has no exit status and gives -1, as a failed fork does, so callers
  // only compare with 0.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string PostgresCluster::Logs() const {
  return ReadWhole(directory_.File("setup.log")) + ReadWhole(directory_.File("server.log"));
}

std::string PostgresCluster::Uri(const std::string& database, const std::string& user) const {
  return "postgresql://" + user + "@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

std::string PostgresCluster::SocketUri(const std::string& database) const {
  // The host is left empty and the folder given as a parameter, because its slashes would end the
  // host part of a URI.
  return "postgresql:///" + database + "?host=" + directory_.path() + "&port=" + std::to_string(port_) +
         "&user=postgres";
}

std::string PostgresCluster::CreateDatabase() {
  // Counts up before use, so the first is links_1; the counter is atomic, so calls at the same
  // time get different names.
  const std::string name = "links_" + std::to_string(++databases_);
  Query("postgres", "CREATE DATABASE " + name);
  return Uri(name);
}

std::string PostgresCluster::Query(const std::string& database, const std::string& sql) const {
  const std::string where =
      "host=" + directory_.path() + " port=" + std::to_string(port_) + " user=postgres dbname=" + database;
  // The owners finish the connection and clear the result on every way out, the throws included. A
  // failed connection still gives an object, which holds the error message.
  const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdb(where.c_str()), PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    throw std::runtime_error("cannot reach the test cluster: " + std::string(PQerrorMessage(connection.get())));
  }
  const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), sql.c_str()), PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
  }
  // A command without rows and a query that finds none both give "". So does a NULL in the first
  // column, which libpq returns as an empty string.
  if (status != PGRES_TUPLES_OK || PQntuples(result.get()) == 0) return "";
  return PQgetvalue(result.get(), 0, 0);
}
