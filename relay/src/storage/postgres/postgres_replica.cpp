/*
 * Answers reads of links and visits from a standby, and gives nothing when the caller has to turn
 * elsewhere. The finders and Look go through Ask, which refuses while the replica is away, lets a
 * read measure the lag when that is due, and turns a storage failure into an away time. MeasureLag
 * and MarkAway keep the outcome in current_, awayUntil_ and nextMeasure_ under mutex_, which is
 * not held during a query. The primary's rest is tracked apart from these and changes what
 * PrimaryResting and Server report.
 */
#include "storage/postgres/postgres_replica.h"

#include "core/relay_log.h"
#include "storage/postgres/connection_uri.h"
#include "storage/postgres/postgres_reads.h"

namespace {

// Whether the replica is current, and by how many seconds its replay
// lags. Replay that has caught up with all that arrived lags nothing;
// otherwise the lag is the age of the newest commit replayed. A standby
// without a WAL receiver is cut off from its primary: it is behind,
// whatever it replayed. A server that is no standby (promoted) is current.
constexpr PostgresStatement MeasureLagSql{"measure_replica_lag", R"sql(
    WITH lag AS (
      SELECT CASE WHEN NOT pg_is_in_recovery() THEN 0
                  WHEN coalesce(pg_last_wal_receive_lsn() <= pg_last_wal_replay_lsn(), true) THEN 0
                  ELSE coalesce(extract(epoch FROM clock_timestamp() - pg_last_xact_replay_timestamp()), 0)
             END AS seconds)
    SELECT (NOT pg_is_in_recovery() OR EXISTS (SELECT FROM pg_stat_wal_receiver)) AND seconds <= $1::text::float8,
           round(seconds::numeric, 1)::text
    FROM lag)sql",
                                        1};
constexpr PostgresStatement Statements[] = {FindAddress, FindLinkRow, FindTargetRow, ReadDays, MeasureLagSql};

}  // namespace

PostgresReplica::PostgresReplica(const std::string& uri, size_t connections)
    : uri_(uri),
      printableUri_(PrintableConnectionUri(uri)),
      pool_(
          [this] {
            return ConnectPrepared(uri_, printableUri_, Statements, {ReplicaConnectSeconds, ReplicaAnswerLimit});
          },
          connections, ReplicaAnswerLimit),
      failures_("reads from the replica " + printableUri_ + " failed, they go to the primary", LogLine),
      behind_("the replica " + printableUri_ + " is behind, reads go to the primary first", LogLine) {
  // Runs last because Ask needs the pool, both logs and the mutex to be constructed.
  Look();
}

template <class Query>
auto PostgresReplica::Ask(Want want, const Query& query)
    -> std::optional<decltype(query(std::declval<PostgresConnection&>()))> {
  using Answer = decltype(query(std::declval<PostgresConnection&>()));
  const Clock::time_point now = Clock::now();
  bool measure = false;
  {
    std::lock_guard lock(mutex_);
    if (now < awayUntil_) return std::nullopt;
    // A due measure is what lets a replica that was behind become current again, so the read that
    // makes it passes over the old current_. A read at 10.0 s that measures moves the next one to
    // 11.0 s; a read at 10.4 s goes by the stored result.
    measure = now >= nextMeasure_;
    if (measure) nextMeasure_ = now + ReplicaLagInterval;
    else if (want == Want::Current && !current_) return std::nullopt;
  }
  const auto run = [&](PostgresConnection& connection) -> std::optional<Answer> {
    // The measure comes first in the condition, so a read that accepts a lagging replica still
    // refreshes current_ when it is due.
    if (measure && !MeasureLag(connection, now) && want == Want::Current) return std::nullopt;
    return query(connection);
  };
  try {
    for (;;) {
      // The lease lives inside the loop, so a lost connection gives its slot back before the next
      // Acquire. Held across turns in a pool of one, it would make that Acquire wait out its
      // limit.
      PostgresPool::Lease lease = pool_.Acquire();
      const Clock::time_point start = Clock::now();
      try {
        return run(*lease);
      } catch (const StorageError&) {
        // A connection that outlived its server's restart fails at once,
        // and a new one may do; one that waited out the answer limit
        // would only wait again.
        if (!lease->Lost() || !lease.reused() || Clock::now() - start >= ReplicaAnswerLimit / 2) throw;
      }
    }
  } catch (const StorageError& error) {
    MarkAway(error.what(), now);
    return std::nullopt;
  }
}

void PostgresReplica::Look() {
  // The query itself sends nothing: borrowing a connection and, when due, the measure in Ask do
  // the work.
  Ask(Want::EvenBehind, [](PostgresConnection&) { return true; });
}

bool PostgresReplica::MeasureLag(PostgresConnection& connection, Clock::time_point now) {
  const auto rows =
      connection.RunPreparedRows(MeasureLagSql.name, {std::to_string(ReplicaLagLimit.count())});
  // No row, or any first column other than true, counts as behind.
  const bool current = !rows.empty() && rows[0][0] == "t";
  {
    std::lock_guard lock(mutex_);
    current_ = current;
  }
  failures_.Ended(now);
  if (current) behind_.Ended(now);
  else behind_.Occurred(rows.empty() ? "no measure" : "its replay lags " + rows[0][1] + " s, or it receives nothing", now);
  return current;
}

void PostgresReplica::MarkAway(const std::string& reason, Clock::time_point now) {
  {
    std::lock_guard lock(mutex_);
    current_ = false;
    awayUntil_ = now + ReplicaAwayTime;
    // The measure falls due just as the away time ends, so the first read back checks the lag
    // before a read that wants a current replica is answered.
    nextMeasure_ = awayUntil_;
  }
  failures_.Occurred(reason + " (tried again in " + std::to_string(ReplicaAwayTime.count()) + " s)", now);
}

std::optional<std::string> PostgresReplica::FindAddress(const std::string& code, Want want) {
  auto answer =
      Ask(want, [&](PostgresConnection& connection) { return connection.RunPrepared(::FindAddress.name, {code}); });
  // The outer optional is empty when the replica could not answer, the inner one when it has no
  // such code; the caller sees nothing in both cases.
  return answer ? std::move(*answer) : std::nullopt;
}

std::optional<LinkRecord> PostgresReplica::FindLink(const std::string& code, Want want) {
  auto answer = Ask(want, [&](PostgresConnection& connection) {
    return LinkOfRows(connection.RunPreparedRows(FindLinkRow.name, {code}));
  });
  return answer ? std::move(*answer) : std::nullopt;
}

std::optional<LinkStore::Target> PostgresReplica::FindTarget(const std::string& code, Want want) {
  auto answer = Ask(want, [&](PostgresConnection& connection) {
    return TargetOfRows(connection.RunPreparedRows(FindTargetRow.name, {code}));
  });
  return answer ? std::move(*answer) : std::nullopt;
}

std::optional<LinkVisits> PostgresReplica::ReadVisits(const std::string& code, std::chrono::sys_days from,
                                                      Want want) {
  // Visits come back even without rows, so a link with no visits and an unknown code look the same
  // here.
  return Ask(want, [&](PostgresConnection& connection) {
    return VisitsOfRows(connection.RunPreparedRows(ReadDays.name, {code}), from);
  });
}

void PostgresReplica::PrimaryUnreachable() {
  std::lock_guard lock(mutex_);
  primaryRestsUntil_ = Clock::now() + PrimaryRestTime;
}

bool PostgresReplica::PrimaryResting() const {
  std::lock_guard lock(mutex_);
  return Clock::now() < primaryRestsUntil_;
}

std::string PostgresReplica::Server() const {
  std::lock_guard lock(mutex_);
  const Clock::time_point now = Clock::now();
  // The pool's mutex is taken while this one is held. That cannot deadlock, as the pool calls
  // nothing of this class under its own lock.
  return (current_ || now < primaryRestsUntil_) && now >= awayUntil_ ? pool_.Server() : "";
}
