// A value that one thread replaces now and then and many threads read on
// every request. A reader keeps its own reference per thread and looks at
// a version number only, so that reading costs no lock and no write to
// memory that other threads share.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

template <class T>
class PublishedValue {
 public:
  PublishedValue() : id_(NextId()), value_(std::make_shared<const T>()) {}

  void Publish(std::shared_ptr<const T> value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
    version_.fetch_add(1, std::memory_order_release);
  }

  std::shared_ptr<const T> Current() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  // The value published last; the reference holds until this thread's
  // next Read of any PublishedValue<T>.
  const T& Read() const {
    thread_local Copy copy;
    const std::uint64_t version = version_.load(std::memory_order_acquire);
    if (copy.owner != id_ || copy.version != version) {
      std::lock_guard lock(mutex_);
      copy = {id_, version_.load(std::memory_order_relaxed), value_};
    }
    return *copy.value;
  }

 private:
  struct Copy {
    std::uint64_t owner = 0;
    std::uint64_t version = 0;
    std::shared_ptr<const T> value;
  };

  // Ids are never reused, so that a copy of a value gone cannot pass for
  // one of a new object at the same address.
  static std::uint64_t NextId() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1);
  }

  const std::uint64_t id_;
  mutable std::mutex mutex_;
  std::atomic<std::uint64_t> version_{0};
  std::shared_ptr<const T> value_;
};
