/*
 * Starts the flusher on a counter and a store that the member order builds before it.
 */
#include "visits/visit_counting.h"

VisitCounting::VisitCounting(std::unique_ptr<VisitStore> store, bool counting, std::chrono::milliseconds interval,
                             std::chrono::minutes dayOffset)
    : store_(std::move(store)), counting_(counting), dayOffset_(dayOffset), flusher_(counter_, *store_, interval) {}
