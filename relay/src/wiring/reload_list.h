// What the relay does on SIGHUP: each part that reads a file at start
// (the access log, lists kept in files) adds a step here, and a HUP runs
// them all in the order they were added. A step that fails is logged and
// leaves its part as it was; the relay serves on either way.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class ReloadList {
 public:
  // `step` throws std::exception with a line for the operator when it
  // cannot reload; `what` names it in the log ("access log").
  void Add(std::string what, std::function<void()> step);
  // Runs every step; answers how many failed.
  size_t RunAll();

 private:
  struct Step {
    std::string what;
    std::function<void()> run;
  };
  std::mutex mutex_;
  std::vector<Step> steps_;
};
