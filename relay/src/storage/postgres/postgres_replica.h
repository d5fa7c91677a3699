// A hot standby that answers the relay's reads of links and visits, so
// that redirects of codes not in the cache keep coming while the primary
// is away, and the primary is spared them while it is not. A read never
// waits long on the replica: connecting and each answer are bounded, and
// a replica that failed is left alone for a while (away). A replica cut
// off from its primary, or whose replay lags more than ReplicaLagLimit,
// is behind: reads go to the primary first, and to it only when the
// primary is out of reach.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/failure_run_log.h"
#include "storage/link_store.h"
#include "storage/postgres/postgres_pool.h"
#include "storage/visit_store.h"

// What a replica that lags more may hold is that old: a link deleted
// since, a block lifted.
inline constexpr std::chrono::seconds ReplicaLagLimit{5};
// How often the lag is measured, by the read that comes first.
inline constexpr std::chrono::seconds ReplicaLagInterval{1};
// How long a failed replica is left before a read tries it again.
inline constexpr std::chrono::seconds ReplicaAwayTime{5};
// The longest a read waits for a connection to the replica or for its
// answer (libpq waits at least 2 s for a new connection).
inline constexpr std::chrono::milliseconds ReplicaAnswerLimit{1000};
inline constexpr int ReplicaConnectSeconds = 2;
// How long reads take a replica's hit without asking the primary first,
// after the primary was found out of reach: so that a redirect does not
// pay a failed connection to it each time.
inline constexpr std::chrono::seconds PrimaryRestTime{1};

class PostgresReplica {
 public:
  using Clock = std::chrono::steady_clock;

  // Which replica a read takes: only one that is current, or also one
  // that is behind (when the primary cannot answer at all).
  enum class Want { Current, EvenBehind };

  // Over the server(s) at `uri` (libpq's syntax); keeps at most
  // `connections` connections open. Tries the replica at once, so that
  // the log says from the start whether it serves.
  PostgresReplica(const std::string& uri, size_t connections);

  // Each answers nothing when the replica cannot answer now, as `want`
  // has it; the address and the link also when the replica lacks them (a
  // link made a moment ago may not be there yet).
  std::optional<std::string> FindAddress(const std::string& code, Want want);
  std::optional<LinkRecord> FindLink(const std::string& code, Want want);
  std::optional<LinkStore::Target> FindTarget(const std::string& code, Want want);
  std::optional<LinkVisits> ReadVisits(const std::string& code, std::chrono::sys_days from, Want want);

  // Measures the lag when it is due, or tries the replica again when it
  // was away long enough, without a read: so that /healthz, which calls
  // it, shows what a read would meet.
  void Look();

  // The primary was out of reach for a read just now; whether it was
  // within PrimaryRestTime.
  void PrimaryUnreachable();
  bool PrimaryResting() const;

  // "HOST:PORT" that reads go to first now: "" while the replica is away,
  // or behind with the primary in reach.
  std::string Server() const;

 private:
  // What `query(connection)` answers on the replica, or nothing when the
  // replica may not be asked; a failure marks it away.
  template <class Query>
  auto Ask(Want want, const Query& query) -> std::optional<decltype(query(std::declval<PostgresConnection&>()))>;
  // Measures on `connection` whether the replica is current, and keeps it.
  bool MeasureLag(PostgresConnection& connection, Clock::time_point now);
  void MarkAway(const std::string& reason, Clock::time_point now);

  std::string uri_;
  std::string printableUri_;
  PostgresPool pool_;
  FailureRunLog failures_;
  FailureRunLog behind_;
  mutable std::mutex mutex_;
  bool current_ = false;  // at the latest measure, and not away since
  Clock::time_point awayUntil_{};
  Clock::time_point nextMeasure_{};
  Clock::time_point primaryRestsUntil_{};
};
