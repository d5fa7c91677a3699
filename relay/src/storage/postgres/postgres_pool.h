// At most a fixed number of connections to one PostgreSQL server, shared
// by the worker threads of one relay: a thread borrows one for a query and
// hands it back; a connection found lost is dropped, and the next thread
// that needs one opens a new one, so the pool heals by itself once the
// server is back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "storage/postgres/postgres_connection.h"

// A borrower waits this long for one of the pool's connections before its
// request fails; queries take milliseconds, so only a stuck server gets here.
inline constexpr std::chrono::milliseconds PoolWaitLimit{10000};

class PostgresPool {
 public:
  using Opener = std::function<std::unique_ptr<PostgresConnection>()>;

  // `open` makes a ready connection (statements prepared) or throws
  // StorageError. A borrower waits at most `waitLimit` for a free one.
  PostgresPool(Opener open, size_t size, std::chrono::milliseconds waitLimit);
  ~PostgresPool();

  // One connection for the length of a query.
  class Lease {
   public:
    Lease(PostgresPool& pool, std::unique_ptr<PostgresConnection> connection, bool reused);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    PostgresConnection* operator->() const { return connection_.get(); }
    PostgresConnection& operator*() const { return *connection_; }
    // Whether the connection served earlier queries: a lost one may only
    // have outlived its server, where a new one would not.
    bool reused() const { return reused_; }

   private:
    PostgresPool& pool_;
    std::unique_ptr<PostgresConnection> connection_;
    bool reused_;
  };

  // Throws StorageUnreachable when no connection can be opened, or none comes
  // free within the wait limit.
  Lease Acquire();

  // "HOST:PORT" that the latest connection opened reached, "" before one.
  std::string Server() const;

  // Answers `query(connection)` run on a pooled connection. When a
  // connection that served before turns out lost (the server restarted
  // since), the query runs once more on a new one: so it must be fit to
  // run twice, as a lookup or an insert that finds its own row is.
  template <class Query>
  auto Run(const Query& query) {
    for (;;) {
      Lease lease = Acquire();
      try {
        return query(*lease);
      } catch (const StorageError&) {
        if (!lease->Lost() || !lease.reused()) throw;
      }
    }
  }

 private:
  // An idle connection, or nothing when a slot for a new one was taken.
  std::unique_ptr<PostgresConnection> TakeIdleOrSlot();
  void Release(std::unique_ptr<PostgresConnection> connection);
  void FreeSlot();

  Opener open_;
  size_t size_;
  std::chrono::milliseconds waitLimit_;
  mutable std::mutex mutex_;
  std::string server_;
  std::condition_variable available_;
  std::vector<std::unique_ptr<PostgresConnection>> idle_;
  size_t slotsTaken_ = 0;  // connections idle, lent out or being opened
};
