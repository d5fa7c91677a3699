#include "server/descriptor_budget.h"

#include <sys/resource.h>

#include <algorithm>

namespace {

// Standard streams, the listening socket, the database's own files, the
// I/O threads' event descriptors, and the refusals past the cap.
constexpr size_t FixedReserve = 256;
constexpr size_t ReservePerWorker = 3;

}  // namespace

size_t RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<size_t>(limit.rlim_cur);
}

size_t DescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  return static_cast<size_t>(limit.rlim_cur);
}

size_t DefaultMaxConnections(size_t descriptorLimit, size_t workerThreads, size_t upstreamSockets) {
  const size_t reserve = FixedReserve + ReservePerWorker * workerThreads + upstreamSockets;
  if (descriptorLimit <= reserve + 1) return 1;
  return std::min(DefaultConnectionCap, descriptorLimit - reserve);
}
