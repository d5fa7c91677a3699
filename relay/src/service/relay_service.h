// What the relay does, apart from HTTP: turn a form body or a batch into
// short links or refusals, a code into its address and its figures, count
// visits, and say how it is doing. The per-client limits and the cap on
// stored links are decided here, so that whatever front or page asks gets
// the same answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "addresses/address_normalising.h"
#include "addresses/own_hosts.h"
#include "core/failure_run_log.h"
#include "core/form_decoding.h"
#include "core/refusal.h"
#include "limits/link_quota.h"
#include "limits/rate_limiter.h"
#include "limits/service_limits.h"
#include "limits/stored_link_count.h"
#include "screening/dnsbl_screen.h"
#include "service/batch.h"
#include "service/link_backend.h"
#include "service/link_details.h"
#include "service/storage_watch.h"
#include "storage/link_store.h"
#include "takedowns/creator_marker.h"
#include "takedowns/takedowns.h"
#include "visits/visit_counting.h"

using BackendMap = std::map<std::string, std::unique_ptr<LinkBackend>, std::less<>>;

class RelayService {
 public:
  using Clock = std::chrono::steady_clock;
  // What the limits, the health probe's throttle and the failure logs take
  // as the present moment.
  using Now = std::function<Clock::time_point()>;

  // `backends` by type token; `ownHosts` are the hosts of the relay's own
  // short links; `visits` counts and reads visits (null: none are counted
  // and every link shows none); `takedowns` are the links and hosts not
  // served (null: none); `creatorMarker` marks each new link with who made
  // it (null: no marks); `screen` looks the host of each new address up in
  // DNS blocklists (null: none).
  RelayService(LinkStore& store, BackendMap backends, OwnHostSet ownHosts, ServiceLimits limits = {},
               VisitCounting* visits = nullptr, Now now = Clock::now, const Takedowns* takedowns = nullptr,
               const CreatorMarker* creatorMarker = nullptr, DnsblScreen* screen = nullptr);

  // The short link for the `url` field of `formBody` under its `type`,
  // asked by the client connected from `client` (its IP address as text).
  Checked<std::string> Shorten(std::string_view formBody, const std::string& client) {
    return ShortenPost(formBody, client).link;
  }
  // A post's link or refusal, with what the access log and the metrics
  // say of it.
  struct PostedLink {
    Checked<std::string> link;
    // The form's type when it is a token the relay knows, also of a post
    // refused; empty for anything else, which may be a user's text.
    std::string knownType;
  };
  PostedLink ShortenPost(std::string_view formBody, const std::string& client);
  // The same told to `done` (exactly once): the checks and any look-up on
  // the caller's thread, a new link's insert handed to the store, and
  // `done` told on the thread that tells its commit, so that nothing waits
  // for it.
  void ShortenPostLater(std::string_view formBody, const std::string& client, std::function<void(PostedLink)> done);
  // Posts still waiting on an upstream get their failure now, and later
  // ones at once: the server has stopped and lets its connections go.
  void EndBackendWaits();

  // The short links of a batch's urls, one line per url in order, each as
  // Shorten would answer it (normalised, repeats and stored addresses
  // given their link, new ones through the quota and the cap one by one;
  // a line with a name gets a new link of that name, or its refusal),
  // stored in one transaction where the backend can. The batch counts as
  // its number of urls for the rate limit, and is refused whole (429)
  // over it.
  Checked<std::vector<ShortenedLine>> ShortenBatch(const BatchRequest& request, const std::string& client);
  // A batch as it was read: refused before anything is shortened it costs
  // one request, and a client past its rate is told that first.
  Checked<std::vector<ShortenedLine>> ShortenBatch(const Checked<BatchRequest>& request, const std::string& client);

  // Whether lines of a batch may ask for names.
  bool NamesAllowed() const { return limits_.namesAllowed; }
  // --max-lifetime, the longest a new link of the pages and the API lives
  // (0: no bound).
  std::uint32_t MaxLifetimeDays() const { return limits_.maxLifetimeDays; }

  // The rate limit's verdict on `requests` more requests of `client`, for
  // the pages: the 429 refusal, or nothing to go ahead.
  std::optional<Refusal> CheckRate(const std::string& client, size_t requests);

  // A redirect of `code` asked by `client`, as far as it goes without
  // waiting on the store: the address the cache holds, or the 410 of a
  // link held there whose time has come by the relay's clock; else the
  // 429 of a client past its rate now, refused before any search, as
  // anyone can make up codes (it takes nothing from the rate: a client
  // that only follows links that are there never gets it); else neither,
  // and ResolveFromStore goes on, on a worker.
  struct QuickAddress {
    std::optional<std::string> address;
    std::optional<Refusal> refusal;
    bool ends = false;  // a browser must not keep the redirect
  };
  QuickAddress ResolveWithoutWaiting(const std::string& code, const std::string& client);
  // The rest of that redirect: the address behind `code` in the store; 404
  // when there is none, which costs the client a request of its rate as a
  // post does; 503 when the store is out of reach, 500 when it fails
  // otherwise. A link with a limit on its visits is asked of the database
  // each time, one visit taken against its limit when `visit` (a GET); one
  // that ends only at a time is judged by the relay's clock, as its page
  // is: 410 once its end has come.
  struct StoredAddress {
    std::string address;
    bool ends;  // a browser must not keep the redirect
  };
  Checked<StoredAddress> ResolveFromStore(const std::string& code, const std::string& client, bool visit);

  // Why `code` is not served: its own block, or, given the `address` it
  // resolved to, its host's listing; nothing for a link that is served.
  std::optional<LinkBlock> BlockOf(const std::string& code, const std::string* address = nullptr) const;
  // Only the host's listing, for a link whose own block was looked at.
  std::optional<LinkBlock> HostBlockOf(const std::string& address) const;

  // One visit of `code`, which resolved: counted in memory, never waiting
  // for the store.
  void CountVisit(std::string_view code) {
    if (visits_ != nullptr) visits_->Count(code);
  }
  // Whether redirects count visits.
  bool CountsVisits() const { return visits_ != nullptr && visits_->counting(); }

  // What the pages show of `code` on `today` (a day of the pages' clock):
  // its record, short link and visits; 404 when there is no such link, 503
  // or 500 when the store fails.
  Checked<LinkDetails> Figures(const std::string& code, std::chrono::sys_days today);
  // The same for a page or the API asked by `client`, which costs it a
  // request of its rate.
  Checked<LinkDetails> Figures(const std::string& code, std::chrono::sys_days today, const std::string& client);

  // The short link of the stored `code` for `client`, refused as Figures
  // is, and limited as a redirect is: a code that is not there costs one
  // request of the client's rate, and past it the search is not made.
  Checked<std::string> ShortLink(const std::string& code, const std::string& client);

  // The code of `link`, a link that `type` answered, when it is one the
  // relay serves itself; nothing for a link that lives elsewhere.
  std::optional<std::string> OwnCodeOf(const std::string& type, const std::string& link) const;

  struct Health {
    bool ok;                           // the store can write
    bool unreachable;                  // not ok because its server is out of reach
    std::vector<std::string> figures;  // "name: value" lines
  };
  // Probes the store (at most once a second) and gives "links: N/CAP" (or
  // "links: N" without a cap) and "storage: writable|failing|damaged|unreachable",
  // then "database: write HOST:PORT, read HOST:PORT" for a database server.
  Health CheckHealth();

  // "writable", "failing", "damaged" or "unreachable", as the last reads and writes
  // found the store; never asks it.
  const char* StorageState() const;
  // The links in the store, as counted every few seconds.
  std::uint64_t StoredLinks();

 private:
  class ClientChecks;

  // The key that the limits count `client` by; nothing for a client that
  // is not limited.
  std::optional<std::string> LimitedKey(const std::string& client) const;
  // Shorten of the fields of a form as read (nothing: it was malformed),
  // told to `done`.
  void ShortenFormLater(const std::optional<FormFields>& fields, const std::string& client, LinkBackend::LinkDone done);
  // The creator mark of `client`'s new links, empty without a marker.
  std::string CreatorMarkOf(const std::string& client) const;
  std::optional<Refusal> CheckRate(const std::optional<std::string>& key, size_t requests, Clock::time_point now);
  // The refusal of a line's wanted `name` (empty: none wanted) before the
  // store is asked: names are off, or it is no name a link may have.
  std::optional<Refusal> RefuseWantedName(const std::string& name) const;
  // --max-lifetime, zero for none.
  std::chrono::days MaxLifetime() const;
  // The wall clock to the second, which ends are set and read by.
  static std::chrono::sys_seconds WallNow();
  // Whether a link without a limit on its visits has reached its time. The
  // relay's clock tells, as on the link's page, so that the two agree; it
  // is read only for a link that has a time.
  static bool TimeHasCome(const LinkEnd& end);
  // Whether the program's links of `backend` end (--max-lifetime-program).
  bool ProgramLinkEnds(const LinkBackend& backend) const;
  // The program's link of `address`, a new one that ends at the bound.
  Checked<std::string> ShortenEnding(LinkBackend& backend, const std::string& type, const std::string& address,
                                     NewLinkChecks& checks);
  // The refusal of a new link to a host that a DNS blocklist lists, or
  // (--dnsbl-fail closed) whose lookup went unanswered; nothing to go on.
  std::optional<Refusal> RefuseScreened(const std::string& host);
  // The refusal of a new link to `address`: its host is listed, or a link
  // to it is blocked.
  std::optional<Refusal> RefuseTakenDown(const NormalisedAddress& address) const;
  // The short link of `code` as the backend of `type` writes it, or the
  // code alone where that backend has no links of its own or the type is
  // no longer configured.
  std::string ShortLinkFor(const std::string& type, const std::string& code) const;
  // The 429 of a request that costs `cost`.
  Refusal RateRefusal(double cost) const;
  std::optional<Refusal> RefuseSearchPastRate(const std::optional<std::string>& key, Clock::time_point now);
  void RefreshTally(Clock::time_point now);
  // `writingLink`: the failure was a new link's write.
  void StorageFailed(const StorageError& error, Clock::time_point now, bool writingLink = false);

  LinkStore& store_;
  BackendMap backends_;
  OwnHostSet ownHosts_;
  ServiceLimits limits_;
  VisitCounting* visits_;
  const Takedowns* takedowns_;
  const CreatorMarker* creatorMarker_;
  DnsblScreen* screen_;
  Now now_;
  std::unique_ptr<RateLimiter> rateLimiter_;  // null: no rate limit
  std::unique_ptr<LinkQuota> quota_;          // null: no quota
  StoredLinkCount storedLinks_;
  StorageWatch storage_;
  FailureRunLog capLog_;
  FailureRunLog quotaLog_;
};
