// Keeps a relay's Takedowns current: polls the database's block counter
// once a second and reloads the blocks when it moved, and looks at the
// blocklist files every two seconds, reading one again when it changed
// on disk (or on ReloadFiles, which SIGHUP calls). Everything is read on
// the watch's own thread: a path that turns into a FIFO or a device can
// hold up neither the signals nor the blocks. Only a regular file of at
// most MaxBlocklistBytes is read; one that cannot be read or parsed keeps
// the hosts it had, with one log line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/failure_run_log.h"
#include "storage/takedown_store.h"
#include "takedowns/takedowns.h"

// About two million hosts: twice the largest public lists.
inline constexpr std::size_t MaxBlocklistBytes = 64 * 1024 * 1024;

// How one blocklist file stands, as the admin's page shows it.
struct BlocklistState {
  std::string path;
  std::string reason;
  std::size_t hosts = 0;  // of the last good read
  std::optional<std::chrono::sys_seconds> read;  // when last read well
  std::string failure;                           // of the last look, "" when it went well
  std::optional<std::chrono::sys_seconds> failed;

  bool operator==(const BlocklistState&) const = default;
};

class TakedownWatch {
 public:
  // `store` null: no blocks, only the files.
  TakedownWatch(Takedowns& takedowns, TakedownStore* store, std::vector<BlocklistFile> blocklistFiles);
  ~TakedownWatch();
  TakedownWatch(const TakedownWatch&) = delete;
  TakedownWatch& operator=(const TakedownWatch&) = delete;

  // Reads the blocks and every file once, before the relay serves:
  // answers the first file's failure ("" when all were read), as the
  // relay does not start with a list it cannot read.
  std::string LoadAtStart();
  // Polls on a thread of its own until destroyed.
  void Start();
  // Has the watch read every file again, changed or not, at once; never
  // waits for it.
  void ReloadFiles();
  // Calls `forget` with the codes of every deleted link, at start and
  // whenever the blocks change, so that caches drop what is gone; set
  // before LoadAtStart.
  void OnDeleted(std::function<void(const std::vector<std::string>&)> forget) { forgetDeleted_ = std::move(forget); }
  // Each --blocklist file in the order given; any thread may ask.
  std::vector<BlocklistState> FileStates() const;

 private:
  struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const FileStamp& other) const;
  };
  struct ListFile {
    std::string path;
    std::string reason;
    FileStamp stamp;
    std::vector<std::string> hosts;  // of the last good read
  };

  void Run();
  void PollBlocks();
  // Reads the files that changed (all of them when `force`); answers the
  // first failure.
  std::string CheckFiles(bool force);
  // Reads `file` into its hosts, or keeps them and answers why not.
  std::string Read(ListFile& file);

  Takedowns& takedowns_;
  TakedownStore* store_;
  // Read by LoadAtStart, then by the watch's thread alone.
  std::vector<ListFile> files_;
  std::function<void(const std::vector<std::string>&)> forgetDeleted_;
  bool forgetAgain_ = false;
  bool blocksRead_ = false;
  std::int64_t generation_ = 0;
  FailureRunLog storageLog_;
  mutable std::mutex statesMutex_;
  std::vector<BlocklistState> states_;  // one per file, under statesMutex_

  // Held only to hand the thread a wish, never while it reads.
  std::mutex wishMutex_;
  std::condition_variable wished_;
  bool stopping_ = false;
  bool reloadWanted_ = false;
  std::thread thread_;
};
