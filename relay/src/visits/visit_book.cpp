/*
 * Takes over the store and starts the flusher that writes to it.
 */
#include "visits/visit_book.h"

VisitBook::VisitBook(std::unique_ptr<VisitStore> store, bool counting, std::chrono::milliseconds interval)
    : store_(std::move(store)), counting_(counting), flusher_(counter_, *store_, interval) {}
