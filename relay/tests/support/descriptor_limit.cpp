/*
 * Raises the process's limit on open descriptors through setrlimit, and leaves one that is already
 * high enough as it is.
 */
#include "descriptor_limit.h"

#include <sys/resource.h>

bool RaiseDescriptorLimit(size_t wanted) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  const rlim_t target = static_cast<rlim_t>(wanted);
  if (limit.rlim_cur >= target) return true;
  limit.rlim_cur = target;
  if (limit.rlim_max < target) limit.rlim_max = target;  // root only
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}
