// A store that fails. One that stops taking writes: the relay says so on
// /healthz, logs it once rather than per request, keeps answering the
// links it has, and takes writes again by itself once there is room. One
// whose server is away answers differently from one that is broken: the
// client is told to try again (503) rather than that the server failed
// (500), redirects the cache holds go on, /healthz says which it is, and
// all of it ends by itself once the server is back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/failure_run_log.h"
#include "core/gbk_messages.h"
#include "failing_sqlite_writes.h"
#include "handler_pass.h"
#include "memory_link_store.h"
#include "relay_fixture.h"
#include "routes/relay_routes.h"
#include "service/local_backend.h"
#include "service/relay_service.h"
#include "service/storage_watch.h"
#include "storage/cached_link_store.h"
#include "text_count.h"
#include "wait_until.h"
#include "wiring/backend_setup.h"

namespace {

using namespace std::chrono_literals;

// A disk that can be filled and freed again under a relay's database.
class FullDisk {
 public:
  virtual ~FullDisk() = default;
  virtual std::string Directory() const = 0;
  virtual void Fill() = 0;
  virtual void Free() = 0;
  virtual const char* Kind() const = 0;
};

// The real thing: a tmpfs of 2 MiB, filled with a file up to its last
// byte. It is mounted in a mount namespace of this test process alone, so
// nothing outside sees it and it goes when the process does.
class TmpfsDisk : public FullDisk {
 public:
  // Null when this machine does not let the test mount (a container
  // without CAP_SYS_ADMIN, as some CI runners are).
  static std::unique_ptr<TmpfsDisk> Mount(const TempDirectory& directory) {
    if (!privateMounts) return nullptr;
    const std::string point = directory.File("tmpfs");
    if (mkdir(point.c_str(), 0700) != 0) return nullptr;
    if (mount("tessaro-relay-test", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") != 0) {
      return nullptr;
    }
    return std::unique_ptr<TmpfsDisk>(new TmpfsDisk(point));
  }
  ~TmpfsDisk() override { umount2(point_.c_str(), MNT_DETACH); }

  std::string Directory() const override { return point_; }
  void Fill() override {
    const int fd = open(filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::vector<char> block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    // The last partial block, byte by byte.
    while (write(fd, block.data(), 1) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
  }
  void Free() override { unlink(filler().c_str()); }
  const char* Kind() const override { return "tmpfs"; }

  // Set once, before any test starts a thread (unshare needs that).
  static inline bool privateMounts = false;

 private:
  explicit TmpfsDisk(std::string point) : point_(std::move(point)) {}
  std::string filler() const { return point_ + "/filler"; }

  std::string point_;
};

class PrivateMountNamespace : public testing::Environment {
 public:
  void SetUp() override {
    TmpfsDisk::privateMounts =
        unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }
};
testing::Environment* const privateMounts = testing::AddGlobalTestEnvironment(new PrivateMountNamespace);

// Where the test may not mount: SQLite's own files fail their writes with
// SQLITE_FULL, as on a full disk, while the disk lives.
class FaultyVfsDisk : public FullDisk {
 public:
  explicit FaultyVfsDisk(const TempDirectory& directory) : directory_(directory.path()) {}

  std::string Directory() const override { return directory_; }
  void Fill() override { writes_.Fail(true); }
  void Free() override { writes_.Fail(false); }
  const char* Kind() const override { return "failing SQLite VFS"; }

 private:
  std::string directory_;
  FailingSqliteWrites writes_;
};

enum class DiskKind { Tmpfs, EngineFault };

std::unique_ptr<FullDisk> MakeDisk(DiskKind kind, const TempDirectory& directory) {
  if (kind == DiskKind::Tmpfs) {
    if (auto tmpfs = TmpfsDisk::Mount(directory)) return tmpfs;
  }
  return std::make_unique<FaultyVfsDisk>(directory);
}

std::string Post(const RunningRelay& relay, const std::string& address, int& status) {
  const auto answer = relay.PostForm("url=" + address + "&type=t.cn");
  status = answer ? answer->status : 0;
  return answer ? answer->body : "";
}

class FullDiskTest : public testing::TestWithParam<DiskKind> {};

TEST_P(FullDiskTest, FailsNewLinksLogsOnceKeepsOldOnesAndRecoversByItself) {
  TempDirectory directory;
  const std::unique_ptr<FullDisk> disk = MakeDisk(GetParam(), directory);
  std::cout << "disk: " << disk->Kind() << "\n";
  RelayConfig config = TestConfig(directory);
  config.databasePath = disk->Directory() + "/links.db";
  auto relay = std::make_unique<RunningRelay>(config);

  int status = 0;
  const std::string kept = Post(*relay, "http://kept.example/", status);
  ASSERT_EQ(status, 200) << kept;
  const auto healthy = relay->Get("/healthz");
  ASSERT_TRUE(healthy);
  EXPECT_EQ(healthy->status, 200);
  EXPECT_NE(healthy->body.find("\nstorage: writable"), std::string::npos) << healthy->body;

  testing::internal::CaptureStderr();
  disk->Fill();
  int failures = 0;
  for (int i = 0; i < 200; ++i) {
    const std::string body = Post(*relay, "http://new.example/" + std::to_string(i), status);
    if (status == 200) continue;
    ++failures;
    EXPECT_EQ(status, 500);
    EXPECT_EQ(body, message::StorageFailed);
    // Health is asked throughout: while links fail, it says so every time.
    const auto health = relay->Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503) << "after failed post " << i << ": " << health->body;
  }
  const auto failing = relay->Get("/healthz");
  const auto old = relay->Get(PathOf(kept));
  const std::string fullLog = testing::internal::GetCapturedStderr();

  // A WAL file may have a little room left, so the first few may pass.
  EXPECT_GE(failures, 150);
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->status, 503);
  EXPECT_EQ(failing->body.substr(0, failing->body.find('\n')), message::StorageFailed);
  EXPECT_NE(failing->body.find("\nstorage: failing"), std::string::npos) << failing->body;
  EXPECT_EQ(CountOf(fullLog, "storage failed"), 1u) << fullLog;
  ASSERT_TRUE(old);
  EXPECT_EQ(old->status, 301) << "links already minted keep answering";
  EXPECT_EQ(old->Header("Location"), "http://kept.example/");

  testing::internal::CaptureStderr();
  disk->Free();
  // The probe runs at most once a second; give it a generous while.
  const bool recovered = WaitUntil(
      [&] {
        const auto answer = relay->Get("/healthz");
        return answer && answer->status == 200;
      },
      20s, 100ms);
  const std::string fresh = Post(*relay, "http://after.example/", status);
  const std::string recoveryLog = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(recovered);
  EXPECT_EQ(status, 200) << fresh;
  EXPECT_NE(recoveryLog.find("storage failed no more"), std::string::npos) << recoveryLog;
  relay.reset();
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDiskTest, testing::Values(DiskKind::Tmpfs, DiskKind::EngineFault),
                         [](const auto& instance) { return instance.param == DiskKind::Tmpfs ? "Tmpfs" : "EngineFault"; });

TEST(HealthCheck, ProbesAtMostOnceASecondHoweverOftenAsked) {
  MemoryLinkStore store;
  for (int i = 0; i < 7; ++i) store.Add({"Code00" + std::to_string(i), "t.cn", "http://x.com/" + std::to_string(i)});
  ServiceLimits limits;
  limits.maxLinks = 0;
  std::atomic<RelayService::Clock::time_point> now{RelayService::Clock::now()};
  RelayService service(store, {}, {}, limits, nullptr, [&] { return now.load(); });
  std::vector<std::thread> askers;
  for (int t = 0; t < 8; ++t) {
    askers.emplace_back([&] {
      for (int i = 0; i < 50; ++i) EXPECT_TRUE(service.CheckHealth().ok);
    });
  }
  for (auto& asker : askers) asker.join();
  EXPECT_EQ(store.probes.load(), 1) << "400 checks within the same instant";
  EXPECT_EQ(service.CheckHealth().figures, (std::vector<std::string>{"links: 7", "storage: writable"}));

  store.Fail(MemoryLinkStore::Probes, "disk I/O error");
  const int probesBefore = store.probes.load();
  testing::internal::CaptureStderr();
  now = now.load() + 999ms;
  EXPECT_TRUE(service.CheckHealth().ok) << "no probe within the second";
  EXPECT_EQ(store.probes.load(), probesBefore);
  now = now.load() + 1ms;
  const RelayService::Health failing = service.CheckHealth();
  EXPECT_FALSE(failing.ok);
  EXPECT_EQ(failing.figures.back(), "storage: failing");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("storage failed: disk I/O error"), std::string::npos);
  EXPECT_EQ(store.probes.load(), probesBefore + 1);
}

// A store with room for the probe's one row but not for a new link's rows,
// and a service over it on a clock the test drives.
class FullForLinks : public testing::Test {
 protected:
  FullForLinks() {
    store_.Fail(MemoryLinkStore::Writes);
    BackendMap backends;
    backends.emplace("t.cn", std::make_unique<LocalBackend>(store_, "http://127.0.0.1/", 7));
    ServiceLimits limits;
    limits.maxLinks = 0;
    limits.ratePerSecond = 0;
    service_ = std::make_unique<RelayService>(store_, std::move(backends), OwnHostSet{}, limits, nullptr,
                                              [this] { return now_; });
  }

  Checked<std::string> PostNew() {
    return service_->Shorten("url=http://full.example/" + std::to_string(++posts_) + "&type=t.cn", "10.0.0.1");
  }

  MemoryLinkStore store_;
  RelayService::Clock::time_point now_ = RelayService::Clock::now();
  std::unique_ptr<RelayService> service_;
  int posts_ = 0;
};

TEST_F(FullForLinks, HealthStaysFailingWhileNewLinksFailThoughTheProbeWorks) {
  testing::internal::CaptureStderr();
  // Ten seconds of posts, each failing, with health asked after each: the
  // probe runs and works every second meanwhile.
  for (int i = 0; i < 100; ++i, now_ += 100ms) {
    const auto link = PostNew();
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.refusal().status, 500);
    const RelayService::Health health = service_->CheckHealth();
    EXPECT_FALSE(health.ok) << "after post " << posts_;
    EXPECT_EQ(health.figures.back(), "storage: failing") << "after post " << posts_;
  }
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_GE(store_.probes.load(), 10);
  EXPECT_EQ(CountOf(log, "storage failed"), 1u) << "said once, never ended: " << log;
  EXPECT_EQ(CountOf(log, "storage failed no more"), 0u) << log;
}

TEST_F(FullForLinks, AfterTheLastFailedWriteTheProbeClearsItAlone) {
  testing::internal::CaptureStderr();
  ASSERT_FALSE(PostNew().ok());
  const auto failed = now_;
  // Nobody posts: once the hold has passed, the probe's success is believed.
  for (; now_ < failed + StorageWatch::WriteFailureHold; now_ += 500ms) {
    EXPECT_FALSE(service_->CheckHealth().ok) << "within the hold";
  }
  now_ += 1s;
  EXPECT_TRUE(service_->CheckHealth().ok);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("storage failed no more"), std::string::npos);
  // A new link written clears it at once, also within the hold.
  ASSERT_FALSE(PostNew().ok());
  store_.Fail(MemoryLinkStore::None);
  EXPECT_FALSE(service_->CheckHealth().ok);
  ASSERT_TRUE(PostNew().ok());
  EXPECT_TRUE(service_->CheckHealth().ok);
}

TEST(FailureRunLog, SpeaksAtTheStartOnceAMinuteWithTheCountAndAtTheEnd) {
  std::vector<std::string> lines;
  FailureRunLog log("storage failed", [&](const std::string& line) { lines.push_back(line); });
  const auto start = FailureRunLog::Clock::now();
  log.Ended(start);  // no run yet: nothing to say
  for (int second = 0; second < 130; ++second) log.Occurred("disk full", start + std::chrono::seconds(second));
  log.Ended(start + 130s);
  log.Occurred("disk full", start + 200s);

  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "storage failed: disk full (the next ones are counted, not logged one by one)");
  EXPECT_EQ(lines[1], "storage failed: 60 more times in 60 s, the last: disk full");
  EXPECT_EQ(lines[2], "storage failed: 60 more times in 60 s, the last: disk full");
  EXPECT_EQ(lines[3], "storage failed no more: 130 times in 130 s in all");
  EXPECT_TRUE(lines[4].starts_with("storage failed: disk full (")) << "a new run starts afresh";
}

enum class State { Up, Away, Broken };

// A server that went away, or a disk that broke.
void Put(MemoryLinkStore& store, State state) {
  if (state == State::Up) store.Fail(MemoryLinkStore::None);
  if (state == State::Away) {
    store.Fail(MemoryLinkStore::Everything, "cannot connect to postgresql://db.example/links: refused",
               MemoryLinkStore::Fault::Unreachable);
  }
  if (state == State::Broken) store.Fail(MemoryLinkStore::Everything, "database or disk is full");
}

class StoreUnreachableTest : public testing::Test {
 protected:
  StoreUnreachableTest() {
    auto memory = std::make_unique<MemoryLinkStore>();
    store_ = memory.get();
    cached_ = std::make_unique<CachedLinkStore>(std::move(memory), 100);
    service_ = std::make_unique<RelayService>(*cached_, MakeBackends(config_, *cached_), config_.OwnHosts());
    routes_ = std::make_unique<RelayRoutes>(*service_, nullptr);
  }

  HttpAnswer Answer(const std::string& method, const std::string& target, const std::string& body = "") {
    const RelayRequest request{method, target, PathOfTarget(target), FormType, body, "127.0.0.1", ""};
    return ServeRequest(*routes_, request);
  }
  HttpAnswer Post(const std::string& address) { return Answer("POST", "/url.php", "url=" + address + "&type=t.cn"); }

  TempDirectory directory_;
  RelayConfig config_ = TestConfig(directory_);
  MemoryLinkStore* store_;
  std::unique_ptr<CachedLinkStore> cached_;
  std::unique_ptr<RelayService> service_;
  std::unique_ptr<RelayRoutes> routes_;
};

TEST_F(StoreUnreachableTest, TellsClientsToTryAgainWhileTheServerIsAwayAndServesTheCache) {
  const HttpAnswer minted = Post("http://cached.example/");
  ASSERT_EQ(minted.status, 200);
  const std::string cachedCode = PathOf(minted.body);
  store_->Add({"Uncach1", "t.cn", "http://uncached.example/"});  // minted by another relay

  const struct {
    State state;
    std::string method;
    std::string target;
    std::string body;
    int status;
    std::string message;  // the first line of the body
  } cases[] = {
      {State::Away, "POST", "/url.php", "url=http://new.example/&type=t.cn", 503, message::StorageUnavailable},
      {State::Away, "POST", "/url.php", "url=http://cached.example/&type=t.cn", 503, message::StorageUnavailable},
      {State::Away, "GET", "/Uncach1", "", 503, message::StorageUnavailable},
      {State::Away, "GET", "/Unknown", "", 503, message::StorageUnavailable},
      {State::Away, "GET", cachedCode, "", 301, ""},
      {State::Away, "GET", "/healthz", "", 503, message::StorageUnavailable},
      // A broken store is the server's fault.
      {State::Broken, "POST", "/url.php", "url=http://new.example/&type=t.cn", 500, message::StorageFailed},
      {State::Broken, "GET", "/Uncach1", "", 500, message::StorageFailed},
      {State::Broken, "GET", cachedCode, "", 301, ""},
      {State::Broken, "GET", "/healthz", "", 503, message::StorageFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + (c.state == State::Away ? " while away" : " while broken"));
    Put(*store_, c.state);
    // The health probe runs at most once a second: a store that changed
    // state since is judged by the requests that met it.
    const HttpAnswer answer = Answer(c.method, c.target, c.body);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body.substr(0, answer.body.find('\n')), c.message);
  }

  Put(*store_, State::Away);
  Answer("GET", "/Uncach1");
  const std::string health = Answer("GET", "/healthz").body;
  EXPECT_NE(health.find("\nstorage: unreachable"), std::string::npos) << health;

  // Back: new links, lookups and health without anything restarted; the
  // links that were refused meanwhile were not written.
  Put(*store_, State::Up);
  ASSERT_EQ(store_->Size(), 2u);
  EXPECT_EQ(Post("http://new.example/").status, 200);
  EXPECT_EQ(Answer("GET", "/Uncach1").status, 301);
  const HttpAnswer healthy = Answer("GET", "/healthz");
  EXPECT_EQ(healthy.status, 200);
  EXPECT_NE(healthy.body.find("\nstorage: writable"), std::string::npos) << healthy.body;
}

}  // namespace
