// The one answer of a call that tells it to a callback, maybe later and on
// another thread, waited for: the same work for a caller that may wait.
#pragma once

#include <future>
#include <utility>

// Calls `start` with a callback that takes a T, and returns the T once the
// callback has been called (exactly once, from any thread).
template <class T, class Start>
T Awaited(const Start& start) {
  std::promise<T> answer;
  std::future<T> told = answer.get_future();
  start([&answer](T value) { answer.set_value(std::move(value)); });
  return told.get();
}
