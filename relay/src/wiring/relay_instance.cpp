/*
 * Puts one running relay together: stores from the engine, the service over them, the routes over
 * the service and the HTTP server over the routes, with a second server for the admin pages when
 * asked for. LoadTakedowns and the two binds prepare it, Serve then blocks until the public server
 * ends, and Stop tells both servers to end. Finished requests of either server come to Finished,
 * which feeds the metrics and the access log. Many callbacks capture `this`, so they may run only
 * while the instance lives.
 */
#include "wiring/relay_instance.h"

#include <algorithm>
#include <thread>

#include "metrics/relay_metrics.h"
#include "server/access_log_line.h"
#include "server/descriptor_budget.h"
#include "storage/cached_link_store.h"
#include "wiring/backend_setup.h"
#include "wiring/engine_setup.h"

namespace {

// The marker of new links under the database's secret, made by the first
// relay that needed one; none when no marks are kept.
std::unique_ptr<CreatorMarker> MarkerOf(const RelayConfig& config, const std::string& secret) {
  // The secret is fetched even when no marker is made, because the abuse desk builds a marker of
  // its own from it.
  if (config.creatorDays == 0) return nullptr;
  return std::make_unique<CreatorMarker>(secret);
}

// The admin pages take few connections and less work: a lane, a few
// workers (a sign-in's Argon2id costs one 64 MiB each), the public
// listener's deadlines.
ServerSettings AdminLimitsOf(const RelayConfig& config) {
  ServerSettings limits;
  limits.ioThreads = 1;
  // Four sign-ins at once thus take up to 256 MiB.
  limits.workerThreads = 4;
  limits.maxConnections = 64;
  limits.times.requestTimeout = config.requestTimeout;
  limits.times.keepAliveTimeout = config.keepAliveTimeout;
  return limits;
}

std::unique_ptr<DnsblScreen> ScreenOf(const RelayConfig& config) {
  if (config.dnsblZones.empty()) return nullptr;
  return std::make_unique<DnsblScreen>(DnsblSettings{config.dnsblZones, config.dnsServer, config.dnsblFailClosed});
}

BatchPages BatchPagesOf(const RelayConfig& config, BatchBook& book) {
  // With batchDays 0 the book is null, while the public bases are filled in either way. The pages
  // do not own the book, so it has to outlive them.
  BatchPages pages{config.batchDays > 0 ? &book : nullptr, {}, static_cast<int>(config.batchDays)};
  for (const auto& [type, settings] : config.types) pages.publicBases.emplace(type, settings.publicBase);
  return pages;
}

}  // namespace

// C++ initialises members in the order the class declares them, not in the order of this list.
// What a later member uses must therefore be declared before it: the secret before the marker and
// the abuse desk, the store before the service, the service before the routes, the routes before
// the server. The connections lambda reads server_, which itself takes routes_, so it may be
// called only once both are built.
RelayInstance::RelayInstance(const RelayConfig& config, StorageEngine& engine, std::optional<AdminAccess> admin)
    : config_(config),
      store_(OpenCachedLinks(engine, config)),
      visits_(engine.OpenVisits(), config.countVisits, std::chrono::seconds(1), config.zoneOffset),
      takedownStore_(engine.OpenTakedowns()),
      batchStore_(engine.OpenBatches()),
      batchBook_(*batchStore_, &visits_),
      creatorSecret_(takedownStore_->CreatorSecret(NewCreatorSecret())),
      creatorMarker_(MarkerOf(config, creatorSecret_)),
      screen_(ScreenOf(config)),
      takedownWatch_(takedowns_, takedownStore_.get(), config.blocklistFiles),
      abuseDesk_(*store_, takedownStore_.get(), CreatorMarker(creatorSecret_), config.abuseContact,
                 config.maxOpenReports),
      service_(*store_, MakeBackends(config, *store_), config.OwnHosts(), config.limits, &visits_,
               RelayService::Clock::now, &takedowns_, creatorMarker_.get(),
               screen_.get()),
      routes_(service_,
              [this] {
                return std::vector<std::string>{"connections: " + std::to_string(server_.ServedConnections()) + "/" +
                                                std::to_string(server_.MaxConnections())};
              },
              config.trustedProxies, config.zoneOffset, &abuseDesk_,
              BatchPagesOf(config, batchBook_)),
      server_(LimitsOf(config), routes_) {
  routes_.AllowMetrics(config.metricsAllowed);
  if (!config.accessLog.empty()) {
    accessLog_ = std::make_unique<AccessLog>(config.accessLog);
    // Registered only when there is a log, so the lambda needs no null test.
    reloads_.Add("access log " + config.accessLog, [this] { accessLog_->Reopen(); });
  }
  if (!config.reportWebhook.empty()) {
    reportWebhook_ = std::make_unique<ReportWebhook>(config.reportWebhook, *takedownStore_);
    // The desk gets a bare pointer; the webhook stays owned by this instance.
    abuseDesk_.TellTo(reportWebhook_.get());
  }
  // Both the cached store and the routes are told of deleted codes; telling only one would leave
  // the other with what it holds for links that are gone.
  takedownWatch_.OnDeleted([this](const std::vector<std::string>& codes) {
    store_->Forget(codes);
    routes_.ForgetCodes(codes);
  });
  if (!config.blocklistFiles.empty()) reloads_.Add("blocklists", [this] { takedownWatch_.ReloadFiles(); });
  server_.OnFinished([this](const FinishedRequest& request) { Finished(request); });
  server_.AwaitHandedOver([this] { store_->AwaitInsertsHandedOver(); });
  // BindAdmin reads adminListen without a test of its own, so an admin server may exist only where
  // that is set.
  if (admin && config.adminListen) {
    // Made before admin_, whose services take a reference to it.
    tallier_ = std::make_unique<OverviewTallier>(*takedownStore_, OverviewTalliesEvery);
    admin_ = std::make_unique<AdminRequests>(
        AdminServices{service_, *store_, *takedownStore_, takedowns_, takedownWatch_, abuseDesk_, screen_.get(),
                      config_.blocklistFiles, config.zoneOffset, *tallier_},
        std::move(*admin), AdminPageRoutes());
    adminServer_ = std::make_unique<RelayHttpServer>(AdminLimitsOf(config), *admin_);
    adminServer_->OnFinished([this](const FinishedRequest& request) { Finished(request); });
  }
  // Comes last, when all that the readers ask for has been built.
  ShowGauges(true);
}

// The readers capture `this`, so they are withdrawn before the members they read are destroyed.
RelayInstance::~RelayInstance() { ShowGauges(false); }

void RelayInstance::Finished(const FinishedRequest& request) {
  static const std::string none = "none";
  // A request whose note names no route is counted under "none".
  const RequestSeries series = RequestSeriesOf(request.note.route.empty() ? none : request.note.route, request.status);
  // Relaxed order is enough, as nothing else depends on when this count becomes visible.
  series.answered->fetch_add(1, std::memory_order_relaxed);
  series.duration->Observe(std::chrono::duration<double>(request.took).count());
  if (!request.note.refusal.empty()) Metrics().refusals.Add({request.note.refusal});
  if (accessLog_) accessLog_->Write(AccessLogLine(request));
}

// The gauges read this relay's parts while it lives.
void RelayInstance::ShowGauges(bool shown) {
  RelayMetrics& metrics = Metrics();
  // When hiding, `one` gives an empty reader, so the same SetReader calls both install the gauges
  // and take them back.
  auto one = [shown](std::function<double()> value) -> GaugeReader {
    if (!shown) return {};
    return [value = std::move(value)] { return GaugeSample{{{}, value()}}; };
  };
  metrics.openConnections.SetReader(one([this] { return static_cast<double>(server_.ServedConnections()); }));
  metrics.maxConnections.SetReader(one([this] { return static_cast<double>(server_.MaxConnections()); }));
  metrics.linksStored.SetReader(one([this] { return static_cast<double>(service_.StoredLinks()); }));
  metrics.cacheEntries.SetReader(one([this] { return static_cast<double>(store_->CacheEntries()); }));
  // The two counters are read one after the other, so `written` may have moved past the `counted`
  // read before it; the gauge then shows 0 instead of a negative number.
  metrics.visitsUnwritten.SetReader(one([&metrics] {
    const double counted = static_cast<double>(metrics.visitsCounted.Value({}));
    const double written = static_cast<double>(metrics.visitsWritten.Value({}));
    return counted > written ? counted - written : 0.0;
  }));
  GaugeReader states;
  if (shown) {
    states = [this] {
      const std::string now = service_.StorageState();
      GaugeSample sample;
      // Gives one sample per state, 1 for the current one and 0 for the rest: "failing" yields 0,
      // 1, 0, 0.
      for (const char* state : {"writable", "failing", "damaged", "unreachable"}) {
        sample.push_back({{state}, now == state ? 1.0 : 0.0});
      }
      return sample;
    };
  }
  metrics.storageState.SetReader(std::move(states));
  GaugeReader servers;
  if (shown) {
    servers = [this] {
      const LinkStore::Servers now = store_->DatabaseServers();
      GaugeSample sample;
      for (const auto& [role, server] : {std::pair{"write", now.write}, std::pair{"read", now.read}}) {
        if (server.empty()) continue;
        // The port follows the last colon: a host may be an IPv6 address.
        const size_t colon = server.rfind(':');
        // "::1:5432" gives the host "::1" and the port "5432".
        sample.push_back({{role, server.substr(0, colon), server.substr(colon + 1)}, 1.0});
      }
      return sample;
    };
  }
  metrics.databaseInfo.SetReader(std::move(servers));
}

ServerSettings RelayInstance::LimitsOf(const RelayConfig& config) {
  ServerSettings limits;
  // hardware_concurrency may return 0 when the number is unknown, hence at least 1.
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // 0 asks for one thread per core, and a larger setting is cut to the cores: on 8 cores both 0
  // and 16 give 8, while 2 stays 2.
  limits.ioThreads = config.ioThreads == 0 ? cores : std::min(config.ioThreads, cores);
  limits.workerThreads = config.threads;
  // A configured limit is taken as it stands; 0 has one worked out from the descriptor limit, the
  // worker threads and the upstream sockets.
  limits.maxConnections =
      config.maxConnections != 0 ? config.maxConnections : DefaultMaxConnections(DescriptorLimit(), config.threads, UpstreamSocketBound(config));
  limits.times.requestTimeout = config.requestTimeout;
  limits.times.keepAliveTimeout = config.keepAliveTimeout;
  return limits;
}

// After a failed load the watch is not started, but both sweeps are; the failure goes back to the
// caller, who decides what follows.
std::string RelayInstance::LoadTakedowns() {
  std::string failure = takedownWatch_.LoadAtStart();
  if (failure.empty()) takedownWatch_.Start();
  // Also with --creator-days 0: the marks kept before are cleared then.
  creatorMarkSweep_ = std::make_unique<CreatorMarkSweep>(*takedownStore_, std::chrono::days(config_.creatorDays));
  creatorMarkSweep_->Start();
  // Also with --batch-days 0: the batches kept before are dropped then.
  batchSweep_ = std::make_unique<BatchSweep>(*batchStore_, std::chrono::days(config_.batchDays));
  batchSweep_->Start();
  return failure;
}

int RelayInstance::Bind() { return server_.Bind(config_.listen, port_); }

// Without an admin server the answer is 0 and adminPort_ keeps its value.
int RelayInstance::BindAdmin() { return adminServer_ ? adminServer_->Bind(*config_.adminListen, adminPort_) : 0; }

// Runs the public server on the calling thread and the admin server on one of its own. Once the
// public one returns, the admin server is stopped and its thread joined before `adminClean` is
// read: the lambda writes to that local, so the join must come before both the read and the
// return. The result is true only if each server that ran ended cleanly.
bool RelayInstance::Serve() {
  std::thread admin;
  bool adminClean = true;
  if (adminServer_) admin = std::thread([this, &adminClean] { adminClean = adminServer_->Serve(); });
  bool clean = server_.Serve();
  // Told while the server's connections still have their I/O context.
  service_.EndBackendWaits();
  if (admin.joinable()) {
    adminServer_->Stop();
    admin.join();
    clean = clean && adminClean;
  }
  // No redirect counts any more.
  visits_.Stop();
  return clean;
}

// Does not wait for the servers to end; that is left to Serve. Serve then stops the admin server
// as well, so its Stop has to bear a second call.
void RelayInstance::Stop() {
  server_.Stop();
  if (adminServer_) adminServer_->Stop();
}
