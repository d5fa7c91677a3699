// The test process's limit on open descriptors, which a child started
// afterwards inherits: a crowd of thousands of connections needs more on
// both ends than the usual soft limit of 1,024.
#pragma once

#include <cstddef>

// Raises the soft limit (and the hard one, where it is lower and the
// process may) to at least `wanted`; answers whether the limit now allows it.
bool RaiseDescriptorLimit(size_t wanted);
