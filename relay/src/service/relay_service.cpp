/*
 * Stands between requests and the link store and backends: it limits a client's rate, checks and
 * normalises what was asked for, then has a backend shorten it or looks a code up. A new link
 * passes through a ClientChecks, which holds a place under the cap and in the client's quota until
 * the link is reported stored, and gives them back otherwise. A code is resolved in two steps,
 * ResolveWithoutWaiting and, when that gives neither an address nor a refusal, ResolveFromStore.
 * Storage failures met here go through StorageFailed into one record, which CheckHealth reads.
 */
#include "service/relay_service.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "addresses/address_normalising.h"
#include "addresses/client_key.h"
#include "core/awaited.h"
#include "core/form_decoding.h"
#include "core/gbk_messages.h"
#include "core/relay_log.h"
#include "metrics/relay_metrics.h"
#include "service/link_name.h"
#include "service/type_tokens.h"
#include "storage/storage_refusal.h"

namespace {

// Rounds up by adding one tick less than a unit before dividing: 61 seconds give 2 minutes, 60
// give 1. The least is 1, so that a refusal never names a wait of 0.
long CeilCount(RelayService::Clock::duration wait, std::chrono::seconds unit) {
  const auto units = (wait + unit - RelayService::Clock::duration(1)) / unit;
  return std::max<long>(1, static_cast<long>(units));
}

}  // namespace

// The quota and the cap of one request, and what became of the link it
// let through. A link let through and not stored is given back at the end.
class RelayService::ClientChecks : public NewLinkChecks {
 public:
  // `quotaKey` nothing: the client is not limited; `creator`: the client's
  // mark, empty for none; `host`: the new address's, for the screening.
  ClientChecks(RelayService& service, std::optional<std::string> quotaKey, std::string creator, std::string host,
               Clock::time_point now)
      : service_(service),
        quotaKey_(std::move(quotaKey)),
        creator_(std::move(creator)),
        host_(std::move(host)),
        now_(now) {}
  // Whether the link these checks let through was stored as a new one.
  bool stored() const { return stored_; }
  // Settle(false) frees the place under the cap without counting a link. The quota goes back with
  // now_, the time it was taken at, so that GiveBack can tell a window opened since then from the
  // one that was charged.
  ~ClientChecks() override {
    if (!admitted_ || stored_) return;
    service_.storedLinks_.Settle(false);
    if (tookQuota_) service_.quota_->GiveBack(*quotaKey_, now_);
  }
  ClientChecks(const ClientChecks&) = delete;
  ClientChecks& operator=(const ClientChecks&) = delete;

  std::optional<Refusal> Admit() override {
    // Before the cap and the quota, so that a refused address takes neither.
    if (auto refused = service_.RefuseScreened(host_)) return refused;
    // Before the place is reserved, so that the cap is held against a recent count.
    service_.RefreshTally(now_);
    if (!service_.storedLinks_.Reserve()) {
      service_.capLog_.Occurred("the store holds its cap of " + std::to_string(service_.storedLinks_.cap()) +
                                    " links (--max-links), new addresses get 507",
                                now_);
      return Refusal{507, message::StoreFull};
    }
    if (quotaKey_ && service_.quota_) {
      if (const auto wait = service_.quota_->Take(*quotaKey_, now_)) {
        // Given back here because admitted_ is still false: the destructor would leave the place
        // reserved for good.
        service_.storedLinks_.Settle(false);
        Metrics().quotaRefusals.Add({});
        service_.quotaLog_.Occurred("client " + *quotaKey_ + " has made " +
                                        std::to_string(service_.limits_.newLinksPerHour) +
                                        " new links this hour, as many as --link-quota allows",
                                    now_);
        // The message tells the wait in minutes and the figure beside it in seconds: 90 seconds
        // left are told as 2 and 90.
        return Refusal{429, message::QuotaReached(CeilCount(*wait, std::chrono::minutes(1))),
                       static_cast<int>(CeilCount(*wait, std::chrono::seconds(1)))};
      }
      tookQuota_ = true;
    }
    admitted_ = true;
    return std::nullopt;
  }

  // False leaves nothing held, and the backend then looks the address up and asks Admit, which
  // gives the real refusal. Nothing is logged or counted as refused here, because the address may
  // turn out to have its link already; LocalBackend then answers with that link, even when the
  // host is listed by now.
  bool AdmitUnseen() override {
    if (service_.RefuseScreened(host_)) return false;
    service_.RefreshTally(now_);
    if (!service_.storedLinks_.Reserve(RoomBesideAnUnseenAddress)) return false;
    if (quotaKey_ && service_.quota_) {
      if (service_.quota_->Take(*quotaKey_, now_, RoomBesideAnUnseenAddress)) {
        service_.storedLinks_.Settle(false);
        return false;
      }
      tookQuota_ = true;
    }
    admitted_ = true;
    return true;
  }

  // Settle(true) turns the reserved place into a stored link. stored_ keeps the destructor from
  // giving it back, and lets the caller count the link as created rather than repeated.
  void Stored() override {
    stored_ = true;
    service_.storedLinks_.Settle(true);
    service_.storage_.Worked(service_.now_());
  }

  // The time is read afresh, as now_ is when the request began and the store's answer may come
  // much later.
  void StorageFailed(const StorageError& error) override { service_.StorageFailed(error, service_.now_(), true); }

  std::string CreatorMark() const override { return creator_; }

 private:
  RelayService& service_;
  std::optional<std::string> quotaKey_;
  std::string creator_;
  std::string host_;
  // The moment the request began; taking from the quota and giving back to it both go by this one
  // value, which GiveBack needs to find the right window.
  Clock::time_point now_;
  // Set once both the cap and the quota have let the link through; until then Admit and
  // AdmitUnseen undo their own steps.
  bool admitted_ = false;
  bool tookQuota_ = false;
  bool stored_ = false;
};

// A rate or a quota of 0 leaves its limiter null, which the checks take as no limit. Takedowns,
// marker, screen and visit counting may each be null: then nothing is blocked, marked or screened,
// and the figures show no visits.
RelayService::RelayService(LinkStore& store, BackendMap backends, OwnHostSet ownHosts, ServiceLimits limits,
                           VisitCounting* visits, Now now, const Takedowns* takedowns,
                           const CreatorMarker* creatorMarker, DnsblScreen* screen)
    : store_(store),
      backends_(std::move(backends)),
      ownHosts_(std::move(ownHosts)),
      limits_(limits),
      visits_(visits),
      takedowns_(takedowns),
      creatorMarker_(creatorMarker),
      screen_(screen),
      now_(std::move(now)),
      rateLimiter_(limits.ratePerSecond > 0 ? std::make_unique<RateLimiter>(limits.ratePerSecond, limits.rateBurst)
                                            : nullptr),
      quota_(limits.newLinksPerHour > 0 ? std::make_unique<LinkQuota>(limits.newLinksPerHour) : nullptr),
      storedLinks_(limits.maxLinks),
      storage_(LogLine),
      capLog_("link cap reached", LogLine),
      quotaLog_("client quota reached", LogLine) {
  // Before the first request: posts racing in at the start would otherwise
  // hold places against a count of none while the first of them reads it.
  RefreshTally(now_());
}

// Nothing means that the client is not limited: the rate check, the search check and the quota
// each let a request without a key pass.
std::optional<std::string> RelayService::LimitedKey(const std::string& client) const {
  // The program on the relay's own machine posts hundreds a second.
  if (!limits_.limitLoopback && IsLoopbackClient(client)) return std::nullopt;
  return ClientKey(client);
}

std::string RelayService::CreatorMarkOf(const std::string& client) const {
  // Loopback clients are marked too: behind a proxy on the same machine
  // that is not trusted, every link would otherwise go unmarked.
  return creatorMarker_ != nullptr ? creatorMarker_->MarkOf(ClientKey(client)) : std::string();
}

std::optional<Refusal> RelayService::CheckRate(const std::optional<std::string>& key, size_t requests,
                                               Clock::time_point now) {
  if (!key || !rateLimiter_) return std::nullopt;
  // A batch pays for its lines at once, and an empty one still costs 1. A refused request costs
  // nothing, since Allow takes tokens only when it lets the request through.
  const double cost = static_cast<double>(std::max<size_t>(1, requests));
  if (rateLimiter_->Allow(*key, now, cost)) return std::nullopt;
  Metrics().rateLimitRefusals.Add({});
  return RateRefusal(cost);
}

Refusal RelayService::RateRefusal(double cost) const {
  // Long enough for the bucket to refill by what the request needs.
  const double seconds = std::min(cost, limits_.rateBurst) / limits_.ratePerSecond;
  return Refusal{429, message::RateLimited, std::max(1, static_cast<int>(std::ceil(seconds)))};
}

// Asked ahead of a search for a code. The search itself is charged by CheckRate, and only once the
// code turns out unknown, so that guessing codes empties the bucket while opening known links
// costs nothing.
std::optional<Refusal> RelayService::RefuseSearchPastRate(const std::optional<std::string>& key,
                                                          Clock::time_point now) {
  if (!key || !rateLimiter_ || !rateLimiter_->Exhausted(*key, now)) return std::nullopt;
  Metrics().rateLimitRefusals.Add({});
  return RateRefusal(1);
}

std::optional<Refusal> RelayService::CheckRate(const std::string& client, size_t requests) {
  return CheckRate(LimitedKey(client), requests, now_());
}

RelayService::PostedLink RelayService::ShortenPost(std::string_view formBody, const std::string& client) {
  // The lambda may capture by reference because Awaited holds this call until the answer is there.
  return Awaited<PostedLink>([&](std::function<void(PostedLink)> done) {
    ShortenPostLater(formBody, client, std::move(done));
  });
}

void RelayService::ShortenPostLater(std::string_view formBody, const std::string& client,
                                    std::function<void(PostedLink)> done) {
  const std::optional<FormFields> fields = ParseForm(formBody);
  // Without fields this iterator belongs to no map; typed tests fields first, so it is never
  // compared or read then.
  const auto type = fields ? fields->find("type") : FormFields::const_iterator();
  const bool typed = fields && type != fields->end();
  // Empty unless IsTypeToken accepts the posted type. It goes along with a refused link too, and a
  // malformed form still goes on to ShortenFormLater, so that it is charged to the client's rate.
  std::string knownType = typed && IsTypeToken(type->second) ? type->second : "";
  ShortenFormLater(fields, client, [knownType = std::move(knownType), done = std::move(done)](Checked<std::string> link) {
    done({std::move(link), knownType});
  });
}

void RelayService::EndBackendWaits() {
  for (auto& [token, backend] : backends_) backend->EndWaits();
}

// The rate comes first, so that a malformed post costs as much as a good one. A refusal found here
// is told to done at once, on the caller's thread; otherwise the backend's answer reaches it
// through counted.
void RelayService::ShortenFormLater(const std::optional<FormFields>& fields, const std::string& client,
                                    LinkBackend::LinkDone done) {
  const auto now = now_();
  std::optional<std::string> key = LimitedKey(client);
  if (auto refused = CheckRate(key, 1, now)) return done(*refused);

  if (!fields) return done(Refusal{400, message::MalformedForm});
  const auto url = fields->find("url");
  if (url == fields->end()) return done(Refusal{400, message::MissingUrl});
  const auto type = fields->find("type");
  if (type == fields->end()) return done(Refusal{400, message::MissingType});
  const auto backend = backends_.find(type->second);
  if (backend == backends_.end()) return done(Refusal{400, message::UnknownType});
  const auto address = NormaliseAddress(url->second, ownHosts_);
  if (!address.ok()) return done(address.refusal());
  // Ahead of the backend, which would answer with the address's existing link: an address taken
  // down since it was shortened gets none.
  if (auto refused = RefuseTakenDown(address.value())) return done(*refused);
  // Looked up while the store is asked whether the address is new.
  if (screen_ != nullptr) screen_->Prefetch(address.value().host);
  auto checks =
      std::make_shared<ClientChecks>(*this, std::move(key), CreatorMarkOf(client), address.value().host, now);
  // Holds checks too, so that stored() can still be read when a later answer comes. A good answer
  // without Stored() counts as a repeat.
  auto counted = [checks, linkType = type->second, done = std::move(done)](Checked<std::string> link) {
    if (link.ok()) (checks->stored() ? Metrics().linksCreated : Metrics().linkRepeats).Add({linkType});
    done(std::move(link));
  };
  // A link that ends goes in as a batch of one, whose commit is waited for.
  if (ProgramLinkEnds(*backend->second)) {
    return counted(ShortenEnding(*backend->second, type->second, address.value().text, *checks));
  }
  // The address is a local that ends with this call, so a backend that answers later has to keep
  // copies, as LocalBackend does in its Minting.
  backend->second->ShortenLater(type->second, address.value().text, checks, std::move(counted));
}

Checked<std::vector<ShortenedLine>> RelayService::ShortenBatch(const Checked<BatchRequest>& request,
                                                               const std::string& client) {
  if (request.ok()) return ShortenBatch(request.value(), client);
  // A request that could not be read still costs one; a client past its rate hears of that instead
  // of what was wrong with the request.
  return CheckRate(LimitedKey(client), 1, now_()).value_or(request.refusal());
}

Checked<std::vector<ShortenedLine>> RelayService::ShortenBatch(const BatchRequest& request,
                                                               const std::string& client) {
  const auto now = now_();
  const std::optional<std::string> key = LimitedKey(client);
  // The one check that refuses the batch for its size: 50 lines cost 50 tokens, or a full bucket
  // when the burst is smaller. Past it and the type, each line gets an answer of its own.
  if (auto refused = CheckRate(key, request.lines.size(), now)) return *refused;
  const auto backend = backends_.find(request.type);
  if (backend == backends_.end()) return Refusal{400, message::UnknownType};

  // The lines that normalise go to the backend together, each with checks
  // of its own; the others keep their refusal.
  std::vector<ShortenedLine> lines;
  std::vector<LinkWish> wishes;
  std::vector<std::string> hosts;
  std::vector<size_t> lineOfAddress;
  const bool keepsEnds = backend->second->KeepsEnds();
  // One moment for the whole batch, so that lines asking for the same lifetime are reckoned from
  // the same second.
  const std::chrono::sys_seconds madeAt = WallNow();
  for (const BatchLine& line : request.lines) {
    if (auto refused = RefuseWantedName(line.name)) {
      lines.push_back({line.url, *refused, line.name});
      continue;
    }
    if (line.refused) {
      lines.push_back({line.url, *line.refused, line.name});
      continue;
    }
    // The operator's bound is for the links this relay keeps; another
    // service's links end as that service says.
    if (!keepsEnds && line.end.any()) {
      lines.push_back({line.url, Refusal{400, message::EndsNotOffered}, line.name});
      continue;
    }
    // Asked also for a line that names no end, since the longest lifetime goes in as well. A
    // backend that keeps no ends gets an empty one, which its ShortenBatch does not refuse.
    const Checked<LinkEnd> end = keepsEnds ? EndOf(line.end, madeAt, MaxLifetime()) : Checked<LinkEnd>(LinkEnd{});
    if (!end.ok()) {
      lines.push_back({line.url, end.refusal(), line.name});
      continue;
    }
    auto address = NormaliseAddress(line.url, ownHosts_);
    std::optional<Refusal> takenDown;
    if (address.ok()) takenDown = RefuseTakenDown(address.value());
    if (takenDown) {
      lines.push_back({line.url, *takenDown, line.name});
    } else if (address.ok()) {
      lineOfAddress.push_back(lines.size());
      wishes.push_back({address.value().text, line.name, end.value()});
      hosts.push_back(address.value().host);
      // Every distinct host's lookups start now, all in parallel.
      if (screen_ != nullptr) screen_->Prefetch(hosts.back());
      // The empty string holds the link's place until the backend's answer replaces it below.
      lines.push_back({line.url, std::string(), line.name});
    } else {
      lines.push_back({line.url, address.refusal(), line.name});
    }
  }
  if (wishes.empty()) return lines;
  const std::string creator = CreatorMarkOf(client);
  // A deque because checksOfAddresses points into it: emplace_back leaves its elements where they
  // are, while a growing vector would have to move them, and ClientChecks can be neither copied
  // nor moved.
  std::deque<ClientChecks> checks;
  std::vector<NewLinkChecks*> checksOfAddresses;
  for (size_t i = 0; i < wishes.size(); ++i) {
    checksOfAddresses.push_back(&checks.emplace_back(*this, key, creator, hosts[i], now));
  }
  std::vector<Checked<std::string>> links = backend->second->ShortenBatch(request.type, wishes, checksOfAddresses);
  for (size_t i = 0; i < links.size(); ++i) {
    // ok() and stored() are read before the link is moved out. A refused line keeps its end unset,
    // since no link was made that could end.
    if (links[i].ok()) (checks[i].stored() ? Metrics().linksCreated : Metrics().linkRepeats).Add({request.type});
    if (links[i].ok()) lines[lineOfAddress[i]].end = wishes[i].end;
    lines[lineOfAddress[i]].link = std::move(links[i]);
  }
  return lines;
}

// Neither an address nor a refusal means that the code has to be searched for. A client that has
// used up its rate is refused here, before that search; a code found at once is answered whatever
// the client's rate.
RelayService::QuickAddress RelayService::ResolveWithoutWaiting(const std::string& code, const std::string& client) {
  if (auto target = store_.FindTargetWithoutWaiting(code)) {
    if (TimeHasCome(target->end)) return {std::nullopt, Refusal{410, message::LinkExpired}};
    return {std::move(target->address), std::nullopt, target->end.expires.has_value()};
  }
  return {std::nullopt, RefuseSearchPastRate(LimitedKey(client), now_())};
}

Checked<RelayService::StoredAddress> RelayService::ResolveFromStore(const std::string& code, const std::string& client,
                                                                    bool visit) {
  const auto now = now_();
  try {
    auto target = store_.FindTargetAfterMiss(code);
    // The miss is charged after the search, and a client that cannot pay for it gets the rate's
    // refusal instead of the 404.
    if (!target) return CheckRate(LimitedKey(client), 1, now).value_or(Refusal{404, message::NotFound});
    if (!target->end.maxVisits) {
      if (TimeHasCome(target->end)) return Refusal{410, message::LinkExpired};
      return StoredAddress{std::move(target->address), target->end.expires.has_value()};
    }
    // A link with a limit of visits is settled by the store, not by the target just read: other
    // visits may have used it up in between. A link gone since then answers 404.
    EndingVisit ending = store_.VisitEnding(code, visit);
    switch (ending.outcome) {
      case EndingVisit::Outcome::Leads: return StoredAddress{std::move(ending.address), true};
      case EndingVisit::Outcome::Ended: return Refusal{410, message::LinkExpired};
      case EndingVisit::Outcome::NoLink: break;
    }
    return Refusal{404, message::NotFound};
  } catch (const StorageError& error) {
    StorageFailed(error, now);
    return StorageRefusal(error);
  }
}

Checked<LinkDetails> RelayService::Figures(const std::string& code, std::chrono::sys_days today,
                                           const std::string& client) {
  // Charged whether or not the code is found; the overload without a client charges nothing.
  if (auto refused = CheckRate(client, 1)) return *refused;
  return Figures(code, today);
}

Checked<LinkDetails> RelayService::Figures(const std::string& code, std::chrono::sys_days today) {
  try {
    auto record = store_.FindLink(code);
    if (!record) return Refusal{404, message::NotFound};
    std::optional<std::string> blockReason;
    if (auto block = BlockOf(record->code, &record->address)) blockReason = std::move(block->reason);
    LinkVisits visits = visits_ != nullptr ? visits_->Read(code, FirstChartDay(today)) : LinkVisits{};
    const Ending ending = EndingOf(record->end, record->progress, WallNow());
    return LinkDetails{record->code,
                       record->type,
                       record->address,
                       ShortLinkFor(record->type, record->code),
                       record->created,
                       std::move(visits),
                       today,
                       std::move(blockReason),
                       record->end,
                       record->progress,
                       ending};
  } catch (const StorageError& error) {
    StorageFailed(error, now_());
    return StorageRefusal(error);
  }
}

std::chrono::days RelayService::MaxLifetime() const { return std::chrono::days(limits_.maxLifetimeDays); }

// Link ends are reckoned by the system clock in whole seconds, not by now_, which serves the
// limits and the record of failures.
std::chrono::sys_seconds RelayService::WallNow() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// Looks at the time alone: a link with no time to end is never over here, even when it has a limit
// of visits.
bool RelayService::TimeHasCome(const LinkEnd& end) { return end.expires && ExpiredBy(end.expires, WallNow()); }

bool RelayService::ProgramLinkEnds(const LinkBackend& backend) const {
  // All three are needed: the setting for posted forms, a lifetime above 0 to end by, and a
  // backend that keeps ends, since the default ShortenBatch refuses a wish with one.
  return limits_.maxLifetimeProgram && limits_.maxLifetimeDays > 0 && backend.KeepsEnds();
}

Checked<std::string> RelayService::ShortenEnding(LinkBackend& backend, const std::string& type,
                                                 const std::string& address, NewLinkChecks& checks) {
  // Reached only past ProgramLinkEnds, so the longest lifetime is above 0 and gives an end to a
  // wish that names none. Such a wish is not shared(), so posting the same address twice makes two
  // links.
  const LinkWish wish{address, "", EndOf({}, WallNow(), MaxLifetime()).value()};
  NewLinkChecks* const checksOfWish = &checks;
  // The spans point at locals, which is enough because ShortenBatch has its answers when it
  // returns; one wish gives one answer, so front() exists.
  return backend.ShortenBatch(type, {&wish, 1}, {&checksOfWish, 1}).front();
}

std::optional<LinkBlock> RelayService::BlockOf(const std::string& code, const std::string* address) const {
  if (takedowns_ == nullptr) return std::nullopt;
  // A null address means that the caller has only the code, and then the takedowns are asked by
  // code alone.
  return address != nullptr ? takedowns_->BlockOf(code, *address) : takedowns_->BlockOfCode(code);
}

std::optional<LinkBlock> RelayService::HostBlockOf(const std::string& address) const {
  if (takedowns_ == nullptr) return std::nullopt;
  return takedowns_->BlockOfHost(address);
}

std::optional<Refusal> RelayService::RefuseWantedName(const std::string& name) const {
  // An empty name is no wish for one and passes, also when names are off.
  if (name.empty()) return std::nullopt;
  if (!limits_.namesAllowed) return Refusal{400, message::NamesOff};
  return RefuseName(name);
}

std::optional<Refusal> RelayService::RefuseScreened(const std::string& host) {
  if (screen_ == nullptr) return std::nullopt;
  const DnsblVerdict verdict = screen_->Verdict(host);
  if (verdict.kind == DnsblVerdict::Kind::Listed) return Refusal{403, message::DnsblListed};
  // A host whose lookups went unanswered passes unless the screen fails closed; then the refusal
  // carries a wait of 1 second, as a later try may get an answer.
  if (verdict.kind == DnsblVerdict::Kind::Unanswered && screen_->failClosed()) {
    return Refusal{503, message::DnsblUnanswered, 1};
  }
  return std::nullopt;
}

std::optional<Refusal> RelayService::RefuseTakenDown(const NormalisedAddress& address) const {
  if (takedowns_ == nullptr) return std::nullopt;
  // The host's list is asked before the single address. Its reason picks the answer: the shortener
  // list has a message of its own, and a reason other than the default one goes along with the
  // refusal.
  if (const std::string* list = takedowns_->ListReasonOf(address.host)) {
    if (*list == ShortenerListReason) return Refusal{403, message::OtherShortener};
    return Refusal{403, message::HostListed, 0, *list == DefaultListReason ? "" : *list};
  }
  if (takedowns_->AddressBlocked(address.text)) return Refusal{403, message::AddressBlocked};
  return std::nullopt;
}

Checked<std::string> RelayService::ShortLink(const std::string& code, const std::string& client) {
  const auto now = now_();
  const std::optional<std::string> key = LimitedKey(client);
  if (auto refused = RefuseSearchPastRate(key, now)) return *refused;
  try {
    const auto record = store_.FindLink(code);
    if (!record) return CheckRate(key, 1, now).value_or(Refusal{404, message::NotFound});
    return ShortLinkFor(record->type, record->code);
  } catch (const StorageError& error) {
    StorageFailed(error, now);
    return StorageRefusal(error);
  }
}

// Falls back to the bare code when no backend serves the type now, or when the one that does has
// no codes of its own.
std::string RelayService::ShortLinkFor(const std::string& type, const std::string& code) const {
  const auto backend = backends_.find(type);
  if (backend == backends_.end()) return code;
  return backend->second->ShortLinkOf(code).value_or(code);
}

std::optional<std::string> RelayService::OwnCodeOf(const std::string& type, const std::string& link) const {
  const auto backend = backends_.find(type);
  if (backend == backends_.end()) return std::nullopt;
  // A backend of its own links makes each from one base and the code.
  const auto base = backend->second->ShortLinkOf("");
  // With a base of 20 characters, a link of 27 leaves its last 7 as the code, and the base alone
  // is turned away for having none. Whether that code exists is not asked.
  if (!base || link.size() <= base->size() || !link.starts_with(*base)) return std::nullopt;
  return link.substr(base->size());
}

void RelayService::RefreshTally(Clock::time_point now) {
  // RefreshDue claims the refresh as it grants it, so that other requests go on with the old count
  // while this one asks the store. If counting fails, the claim stands: the old count is kept, and
  // the next try waits out the refresh time.
  if (!storedLinks_.RefreshDue(now)) return;
  try {
    storedLinks_.Refreshed(store_.CountLinks(), now);
  } catch (const StorageError& error) {
    StorageFailed(error, now);
  }
}

void RelayService::StorageFailed(const StorageError& error, Clock::time_point now, bool writingLink) {
  Metrics().storageErrors.Add({});
  // Damage is told by the error's type and comes first, so that it is recorded as damage whether a
  // read or a write met it.
  if (dynamic_cast<const StorageDamaged*>(&error) != nullptr) return storage_.FoundDamage(error.what(), now);
  if (writingLink) return storage_.WriteFailed(error.what(), now, IsUnreachable(error));
  storage_.Failed(error.what(), now, IsUnreachable(error));
}

RelayService::Health RelayService::CheckHealth() {
  const auto now = now_();
  RefreshTally(now);
  // ClaimProbe decides whether this call makes the test write. Its outcome is recorded before the
  // state is read below, so the answer already reflects it.
  if (storage_.ClaimProbe(now)) {
    try {
      store_.ProbeWrite();
      storage_.Probed(now);
    } catch (const StorageError& error) {
      StorageFailed(error, now);
    }
  }
  std::string links = "links: ";
  links += std::to_string(storedLinks_.count());
  // A cap of 0 means none and is left out: 5 links read "links: 5", or "links: 5/100" under a cap
  // of 100.
  if (storedLinks_.cap() != 0) links += '/' + std::to_string(storedLinks_.cap());
  const bool failing = storage_.Failing();
  const bool unreachable = failing && storage_.Unreachable();
  Health health{!failing, unreachable, {links, std::string("storage: ") + StorageState()}};
  const LinkStore::Servers servers = store_.DatabaseServers();
  if (!servers.write.empty()) health.figures.push_back("database: write " + servers.write + ", read " + servers.read);
  return health;
}

// The order decides when several hold: an unreachable store is called that even if damage was
// found, and neither is told once the store works.
const char* RelayService::StorageState() const {
  if (!storage_.Failing()) return "writable";
  if (storage_.Unreachable()) return "unreachable";
  return storage_.Damaged() ? "damaged" : "failing";
}

// Asks the store only when a refresh is due, so the figure may lag behind the store in between.
std::uint64_t RelayService::StoredLinks() {
  RefreshTally(now_());
  return storedLinks_.count();
}
