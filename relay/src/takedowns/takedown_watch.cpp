#include "takedowns/takedown_watch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/relay_log.h"

namespace {

constexpr std::chrono::seconds BlockPollInterval{1};
constexpr int FilePollEvery = 2;  // block polls

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The whole of the regular file at `path` into `text`, or why not. Opened
// without waiting, so that a FIFO put in its place answers at once.
std::string ReadListFile(const std::string& path, std::string& text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("cannot read: ") + std::strerror(errno);
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::string("cannot read: ") + std::strerror(errno);
  if (!S_ISREG(info.st_mode)) return std::string("cannot read: ") + KindOf(info.st_mode) + ", not a regular file";
  const std::string tooLarge = "cannot read: over " + std::to_string(MaxBlocklistBytes / (1024 * 1024)) + " MiB";
  if (static_cast<std::uint64_t>(info.st_size) > MaxBlocklistBytes) return tooLarge;
  text.resize(static_cast<size_t>(info.st_size));
  size_t got = 0;
  for (;;) {
    // One byte more than the bound room, to see a file that grew past it.
    if (got == text.size()) text.resize(std::min(MaxBlocklistBytes + 1, std::max<size_t>(2 * got, 4096)));
    const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string("cannot read: ") + std::strerror(errno);
    if (n == 0) break;
    got += static_cast<size_t>(n);
    if (got > MaxBlocklistBytes) return tooLarge;
  }
  text.resize(got);
  return "";
}

}  // namespace

bool TakedownWatch::FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

TakedownWatch::TakedownWatch(Takedowns& takedowns, TakedownStore* store, std::vector<BlocklistFile> blocklistFiles)
    : takedowns_(takedowns), store_(store), storageLog_("cannot read the blocks", LogLine) {
  for (BlocklistFile& file : blocklistFiles) {
    states_.push_back({file.path, file.reason, 0, std::nullopt, "", std::nullopt});
    files_.push_back({std::move(file.path), std::move(file.reason), {}, {}});
  }
}

std::vector<BlocklistState> TakedownWatch::FileStates() const {
  std::lock_guard lock(statesMutex_);
  return states_;
}

TakedownWatch::~TakedownWatch() {
  {
    std::lock_guard lock(wishMutex_);
    stopping_ = true;
  }
  wished_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::string TakedownWatch::LoadAtStart() {
  PollBlocks();
  return CheckFiles(true);
}

void TakedownWatch::Start() { thread_ = std::thread([this] { Run(); }); }

void TakedownWatch::ReloadFiles() {
  {
    std::lock_guard lock(wishMutex_);
    reloadWanted_ = true;
  }
  wished_.notify_all();
}

void TakedownWatch::Run() {
  using Clock = std::chrono::steady_clock;
  std::unique_lock lock(wishMutex_);
  auto nextPoll = Clock::now() + BlockPollInterval;
  for (int round = 1;;) {
    wished_.wait_until(lock, nextPoll, [this] { return stopping_ || reloadWanted_; });
    if (stopping_) return;
    const bool reload = std::exchange(reloadWanted_, false);
    const bool pollDue = Clock::now() >= nextPoll;
    lock.unlock();
    if (reload) CheckFiles(true);
    if (pollDue) {
      PollBlocks();
      if (round++ % FilePollEvery == 0 && !reload) CheckFiles(false);
      // A slow read is not caught up with a burst of polls after it.
      nextPoll = std::max(nextPoll + BlockPollInterval, Clock::now());
    }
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
  if (files_.empty()) return "";
  bool changed = false;
  std::string firstFailure;
  for (size_t index = 0; index < files_.size(); ++index) {
    ListFile& file = files_[index];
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
    const size_t before = file.hosts.size();
    const std::string failure =
        statError != 0 ? std::string("cannot read: ") + std::strerror(statError) : Read(file);
    {
      const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
      std::lock_guard lock(statesMutex_);
      BlocklistState& state = states_[index];
      state.failure = failure;
      (failure.empty() ? state.read : state.failed) = now;
      state.hosts = file.hosts.size();
    }
    if (failure.empty()) {
      changed = true;
      if (file.hosts.empty() && before > 0) {
        LogLine("blocklist " + file.path + ": lists no host any more (it listed " + std::to_string(before) +
                "): none of its hosts is refused now");
      } else {
        LogLine("blocklist " + file.path + ": " + std::to_string(file.hosts.size()) + " hosts, refused as " +
                file.reason);
      }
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
  std::string text;
  if (std::string failure = ReadListFile(file.path, text); !failure.empty()) return failure;
  ParsedBlocklist parsed = ParseBlocklist(text);
  if (!parsed.error.empty()) return parsed.error;
  file.hosts = std::move(parsed.hosts);
  return "";
}
