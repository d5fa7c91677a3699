// Boost.JSON compiled into the relay: Debian ships it as headers.
#include <boost/json/src.hpp>
