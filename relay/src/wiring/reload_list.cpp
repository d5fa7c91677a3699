#include "wiring/reload_list.h"

#include <exception>

#include "core/relay_log.h"

void ReloadList::Add(std::string what, std::function<void()> step) {
  std::lock_guard lock(mutex_);
  steps_.push_back({std::move(what), std::move(step)});
}

size_t ReloadList::RunAll() {
  std::lock_guard lock(mutex_);
  size_t failed = 0;
  for (const Step& step : steps_) {
    try {
      step.run();
      LogLine("reloaded " + step.what);
    } catch (const std::exception& error) {
      ++failed;
      LogLine("cannot reload " + step.what + ", keeping what was loaded: " + error.what());
    }
  }
  return failed;
}
