// A private PostgreSQL server for tests: a new cluster in a temporary
// directory, on a free port of 127.0.0.1 with its socket in that
// directory, run by the `postgres` user when the tests run as root (the
// server refuses root). Stopped and removed at the end.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <string>
#include <vector>

#include "temp_directory.h"

class PostgresCluster {
 public:
  // The folder with initdb and pg_ctl of the newest server installed, or
  // "" when there is none.
  static std::string ServerDirectory();

  // initdb and start; throws std::runtime_error with the server's log.
  PostgresCluster();
  // A streaming standby of `primary`: pg_basebackup -R of it into a new
  // cluster, started on a port of its own and waited for until the primary
  // sees it streaming. It serves reads (a hot standby) until promoted.
  struct StandbyOf {
    const PostgresCluster& primary;
  };
  explicit PostgresCluster(StandbyOf standby);
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  int port() const { return port_; }

  // A new empty database; answers a URI for it over TCP as the superuser.
  std::string CreateDatabase();
  // A URI for `database` over TCP as `user`; passwords are asked only of
  // the role "guarded" (scram-sha-256), everyone else is trusted.
  std::string Uri(const std::string& database, const std::string& user = "postgres") const;
  // The same over the server's unix socket.
  std::string SocketUri(const std::string& database) const;
  const std::string& directory() const { return directory_.path(); }

  // Fixed SQL run as the superuser in `database` over the socket: the
  // first column of the first row, "" when there is none.
  std::string Query(const std::string& database, const std::string& sql) const;

  // pg_ctl restart: every connection to the server is cut.
  void Restart();
  // Stops the server (fast shutdown), and starts it again on its port.
  void Stop();
  void StartAgain();

  // Stops the server the way a power cut does (pg_ctl -m immediate): no
  // checkpoint, every connection cut at once.
  void StopImmediately();
  // kill -9 of the postmaster: its listening socket closes at once and
  // its backends end by themselves, answering nothing more.
  void KillPostmaster();
  // Stops the postmaster and every process of it (SIGSTOP), as a machine
  // that hangs does: connections stay open, new ones are taken by the
  // kernel, and nothing answers. Thaw resumes them; so does the destructor.
  void Freeze();
  void Thaw();
  // pg_ctl promote, waited for: the standby takes writes from then on.
  void Promote();
  // Makes every standby a synchronous one (synchronous_standby_names '*'),
  // so that a commit is answered only once a standby has flushed it; waits
  // until one is. Set on this server alone: a standby promoted later does
  // not wait for a standby of its own.
  void RequireSynchronousStandby();
  // Whether this primary has a standby streaming ("sync" when it is the
  // synchronous one), as pg_stat_replication says.
  std::string StandbyState() const;

 private:
  // Runs as the server's user in the cluster's folder, or throws.
  void SetUpOwner();
  // Starts the server, on a new free port unless `samePort`.
  bool Start(bool samePort);
  // Runs `command` as the server's user, its output into the setup log;
  // answers its exit status.
  int Run(const std::vector<std::string>& command) const;
  std::string Logs() const;

  TempDirectory directory_;
  std::string bin_;
  std::string data_;
  int port_ = 0;
  bool dropToPostgres_ = false;
  bool killed_ = false;
  std::vector<pid_t> frozen_;
  // The postmaster's process id, from postmaster.pid.
  pid_t Postmaster() const;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::atomic<int> databases_{0};
};
