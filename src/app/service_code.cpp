#include "service_code.h"

std::atomic<int> ServiceCode{0};
