// Per-client entries for the limits, at most a fixed number of them: a new
// client past the bound pushes out the one that has gone unused longest,
// so that a flood of distinct clients costs a bounded amount of memory.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

template <class Entry>
class ClientTable {
 public:
  explicit ClientTable(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

  // The entry of `client`, made from `fresh` when there is none (and then
  // true beside it), now the most recently used.
  std::pair<Entry&, bool> Use(const std::string& client, const Entry& fresh) {
    if (const auto found = slots_.find(client); found != slots_.end()) {
      ages_.splice(ages_.begin(), ages_, found->second.age);
      return {found->second.entry, false};
    }
    if (slots_.size() >= capacity_) {
      slots_.erase(*ages_.back());
      ages_.pop_back();
    }
    const auto [made, inserted] = slots_.try_emplace(client, Slot{fresh, {}});
    ages_.push_front(&made->first);
    made->second.age = ages_.begin();
    return {made->second.entry, true};
  }

  // The entry of `client`, or null; its age stays as it is.
  Entry* Find(const std::string& client) {
    const auto found = slots_.find(client);
    return found == slots_.end() ? nullptr : &found->second.entry;
  }

  template <class Predicate>
  void EraseIf(Predicate forget) {
    for (auto at = slots_.begin(); at != slots_.end();) {
      if (forget(at->second.entry)) {
        ages_.erase(at->second.age);
        at = slots_.erase(at);
      } else {
        ++at;
      }
    }
  }

 private:
  struct Slot {
    Entry entry;
    typename std::list<const std::string*>::iterator age;
  };

  size_t capacity_;
  std::unordered_map<std::string, Slot> slots_;
  std::list<const std::string*> ages_;  // the keys in slots_, most recently used first
};
