// One relay put together from its configuration: stores, visit counts,
// backends, service, routes and server, in the order they depend on each
// other.
#pragma once

#include <memory>
#include <optional>

#include "admin/admin_requests.h"
#include "batches/batch_book.h"
#include "batches/batch_sweep.h"
#include "config/relay_config.h"
#include "routes/relay_routes.h"
#include "screening/dnsbl_screen.h"
#include "server/access_log.h"
#include "server/relay_http_server.h"
#include "service/relay_service.h"
#include "storage/cached_link_store.h"
#include "storage/storage_engine.h"
#include "storage/takedown_store.h"
#include "takedowns/abuse_desk.h"
#include "takedowns/creator_mark_sweep.h"
#include "takedowns/creator_marker.h"
#include "takedowns/takedown_watch.h"
#include "takedowns/takedowns.h"
#include "visits/visit_counting.h"
#include "wiring/reload_list.h"

class RelayInstance {
 public:
  // Opens its stores on `engine`, the database of `config`, and reads the
  // blocks; throws StorageError when it cannot. With `admin`, it serves
  // the admin pages too, on config.adminListen.
  RelayInstance(const RelayConfig& config, StorageEngine& engine, std::optional<AdminAccess> admin = std::nullopt);
  ~RelayInstance();

  // Reads the blocklist files before the relay serves and starts watching
  // them and the blocks; answers why a file could not be read ("" when
  // all were).
  std::string LoadTakedowns();

  // Binds the configured address: 0, or the errno of the failed bind.
  int Bind();
  // The port bound, also when the configuration asked for any free one.
  int port() const { return port_; }
  // Binds the admin listener's address, when there is one: 0, or the errno.
  int BindAdmin();
  int adminPort() const { return adminPort_; }

  // Serves until Stop() and what was in progress has ended, then writes
  // the visit counts still in memory; answers false when the stop's hard
  // bound had to cut something off.
  bool Serve();
  // Starts the graceful stop of Serve(), also of one that another thread
  // is only about to begin.
  void Stop();

  LinkStore& store() { return *store_; }

  // What a SIGHUP reloads; parts add their steps before Serve().
  ReloadList& reloads() { return reloads_; }

  // What the server runs with, the defaults filled in.
  static ServerSettings LimitsOf(const RelayConfig& config);

 private:
  RelayConfig config_;
  std::unique_ptr<CachedLinkStore> store_;
  VisitCounting visits_;
  std::unique_ptr<TakedownStore> takedownStore_;
  std::unique_ptr<BatchStore> batchStore_;
  BatchBook batchBook_;
  std::unique_ptr<BatchSweep> batchSweep_;
  // The database's secret under which links and reports name their
  // senders, made by the first relay that needed it.
  std::string creatorSecret_;
  std::unique_ptr<CreatorMarker> creatorMarker_;  // null: no marks kept
  std::unique_ptr<CreatorMarkSweep> creatorMarkSweep_;
  std::unique_ptr<DnsblScreen> screen_;  // null: no --dnsbl
  std::unique_ptr<ReportWebhook> reportWebhook_;  // null: no --report-webhook
  Takedowns takedowns_;
  TakedownWatch takedownWatch_;
  AbuseDesk abuseDesk_;
  RelayService service_;
  RelayRoutes routes_;
  RelayHttpServer server_;
  std::unique_ptr<AccessLog> accessLog_;
  ReloadList reloads_;
  int port_ = 0;
  // The admin pages on a server of their own; null without --admin-listen.
  // Counts in the background for the overview; gone after the pages, before the store.
  std::unique_ptr<OverviewTallier> tallier_;
  std::unique_ptr<AdminRequests> admin_;
  std::unique_ptr<RelayHttpServer> adminServer_;
  int adminPort_ = 0;

  void Finished(const FinishedRequest& request);
  void ShowGauges(bool shown);
};
