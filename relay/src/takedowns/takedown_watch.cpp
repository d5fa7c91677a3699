#include "takedowns/takedown_watch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/relay_log.h"

namespace {

constexpr std::chrono::seconds BlockPollInterval{1};
constexpr int FilePollEvery = 2;  // block polls

}  // namespace

bool TakedownWatch::FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

TakedownWatch::TakedownWatch(Takedowns& takedowns, TakedownStore* store, std::vector<BlocklistFile> blocklistFiles)
    : takedowns_(takedowns), store_(store), storageLog_("cannot read the blocks", LogLine) {
  for (BlocklistFile& file : blocklistFiles) files_.push_back({std::move(file.path), std::move(file.reason), {}, {}});
}

TakedownWatch::~TakedownWatch() {
  {
    std::lock_guard lock(stopMutex_);
    stopping_ = true;
  }
  stopWanted_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string TakedownWatch::LoadAtStart() {
  PollBlocks();
  return CheckFiles(true);
}

void TakedownWatch::Start() { thread_ = std::thread([this] { Run(); }); }

void TakedownWatch::ReloadFiles() { CheckFiles(true); }

void TakedownWatch::Run() {
  std::unique_lock lock(stopMutex_);
  for (int round = 1;; ++round) {
    if (stopWanted_.wait_for(lock, BlockPollInterval, [this] { return stopping_; })) return;
    lock.unlock();
    PollBlocks();
    if (round % FilePollEvery == 0) CheckFiles(false);
    lock.lock();
  }
}

void TakedownWatch::PollBlocks() {
  if (store_ == nullptr) return;
  const auto now = FailureRunLog::Clock::now();
  try {
    // The counter first: a block committed while the list is read raises
    // it again, and the next poll reads the list once more.
    const std::int64_t generation = store_->BlockGeneration();
    const bool changed = !blocksRead_ || generation != generation_;
    // A request that read a deleted link's address just before the delete
    // may remember it just after the first forgetting: the poll after a
    // change forgets once more, and the store answers it no longer.
    if ((changed || forgetAgain_) && forgetDeleted_) forgetDeleted_(store_->DeletedCodes());
    forgetAgain_ = changed;
    if (changed) {
      takedowns_.SetBlocks(store_->ActiveBlocks());
      generation_ = generation;
      blocksRead_ = true;
    }
    storageLog_.Ended(now);
  } catch (const StorageError& error) {
    storageLog_.Occurred(OneLine(error.what()), now);
  }
}

std::string TakedownWatch::CheckFiles(bool force) {
  std::lock_guard lock(filesMutex_);
  if (files_.empty()) return "";
  bool changed = false;
  std::string firstFailure;
  for (ListFile& file : files_) {
    struct stat info {};
    FileStamp stamp;
    int statError = 0;
    if (stat(file.path.c_str(), &info) == 0) {
      stamp = {info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    } else {
      statError = errno;
    }
    // A file that stays missing or unchanged is not read again, so each
    // failure is logged once.
    if (!force && stamp == file.stamp) continue;
    file.stamp = stamp;
    const std::string failure =
        statError != 0 ? std::string("cannot read: ") + std::strerror(statError) : Read(file);
    if (failure.empty()) {
      changed = true;
      LogLine("blocklist " + file.path + ": " + std::to_string(file.hosts.size()) + " hosts, refused as " +
              file.reason);
    } else {
      LogLine("blocklist " + file.path + ": " + failure + "; keeping the " + std::to_string(file.hosts.size()) +
              " hosts read before");
      if (firstFailure.empty()) firstFailure = "blocklist " + file.path + ": " + failure;
    }
  }
  if (changed) {
    // One table per reason, in the order the reasons were first given.
    auto listed = std::make_shared<ListedHosts>();
    std::vector<std::string> reasons;
    for (const ListFile& file : files_) {
      if (std::find(reasons.begin(), reasons.end(), file.reason) == reasons.end()) reasons.push_back(file.reason);
    }
    for (const std::string& reason : reasons) {
      std::vector<const std::vector<std::string>*> lists;
      for (const ListFile& file : files_) {
        if (file.reason == reason) lists.push_back(&file.hosts);
      }
      listed->Add(reason, lists);
    }
    takedowns_.SetHosts(std::move(listed));
  }
  return firstFailure;
}

std::string TakedownWatch::Read(ListFile& file) {
  std::ifstream in(file.path, std::ios::binary);
  if (!in) return std::string("cannot read: ") + std::strerror(errno);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return "cannot read: read error";
  ParsedBlocklist parsed = ParseBlocklist(text.str());
  if (!parsed.error.empty()) return parsed.error;
  file.hosts = std::move(parsed.hosts);
  return "";
}
