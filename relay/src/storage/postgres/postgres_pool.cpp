/*
 * Lends database connections to threads and limits them by slots: a slot is taken before a
 * connection is opened and given back when that connection is dropped or its opening fails.
 * Acquire gets an idle connection or a slot from TakeIdleOrSlot, and the Lease hands the
 * connection to Release when it is destroyed. The mutex guards idle_, slotsTaken_ and server_, and
 * is not held while a connection is opened or probed.
 */
#include "storage/postgres/postgres_pool.h"

PostgresPool::PostgresPool(Opener open, size_t size, std::chrono::milliseconds waitLimit)
    : open_(std::move(open)), size_(size), waitLimit_(waitLimit) {}

PostgresPool::~PostgresPool() = default;

PostgresPool::Lease::Lease(PostgresPool& pool, std::unique_ptr<PostgresConnection> connection, bool reused)
    : pool_(pool), connection_(std::move(connection)), reused_(reused) {}

PostgresPool::Lease::~Lease() { pool_.Release(std::move(connection_)); }

std::unique_ptr<PostgresConnection> PostgresPool::TakeIdleOrSlot() {
  std::unique_lock lock(mutex_);
  const bool free = available_.wait_for(lock, waitLimit_, [this] { return !idle_.empty() || slotsTaken_ < size_; });
  if (!free) {
    // A server that holds every connection this long is as good as away.
    throw StorageUnreachable("all " + std::to_string(size_) + " database connections stayed busy for " +
                       std::to_string(waitLimit_.count()) + " ms");
  }
  if (idle_.empty()) {
    ++slotsTaken_;
    return nullptr;
  }
  std::unique_ptr<PostgresConnection> connection = std::move(idle_.back());
  idle_.pop_back();
  return connection;
}

PostgresPool::Lease PostgresPool::Acquire() {
  for (;;) {
    std::unique_ptr<PostgresConnection> idle = TakeIdleOrSlot();
    if (!idle) break;
    // Checked outside the lock: it reads from the socket.
    if (idle->StillOpen()) return Lease(*this, std::move(idle), true);
    idle.reset();
    // The dead connection's slot goes back before the next turn, so a borrower may discard several
    // idle connections before it opens one.
    FreeSlot();
  }
  try {
    std::unique_ptr<PostgresConnection> opened = open_();
    {
      std::lock_guard lock(mutex_);
      server_ = opened->Server();
    }
    return Lease(*this, std::move(opened), false);
  } catch (...) {
    // Without this each failed opening would cost a slot for good: at size 4, four failures would
    // leave later borrowers to wait out the limit.
    FreeSlot();
    throw;
  }
}

std::string PostgresPool::Server() const {
  std::lock_guard lock(mutex_);
  return server_;
}

void PostgresPool::Release(std::unique_ptr<PostgresConnection> connection) {
  if (connection->Lost()) {
    connection.reset();
    FreeSlot();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
  }
  available_.notify_one();
}

void PostgresPool::FreeSlot() {
  {
    std::lock_guard lock(mutex_);
    --slotsTaken_;
  }
  available_.notify_one();
}
