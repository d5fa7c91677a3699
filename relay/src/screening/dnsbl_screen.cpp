/*
 * Turns a host into one query name per zone, looks the names up asynchronously and answers a
 * verdict from the cached results. Prefetch and Verdict both go through Start, which marks a name
 * as pending and sends its lookup; Answered later fills in the entry and wakes the Verdicts
 * waiting for it. The entries, their eviction order and the refused zones are shared with the
 * lookup callbacks under mutex_.
 */
#include "screening/dnsbl_screen.h"

#include <algorithm>

#include "core/relay_log.h"
#include "metrics/relay_metrics.h"
#include "screening/dnsbl_names.h"

namespace {

// How long an answer that names nothing (no such name) is kept: the
// zone's own negative TTL is not read from its SOA record.
constexpr std::chrono::seconds NotFoundTtl{60};
// Answers are kept at least this long, also a zone's TTL of 0, so that a
// batch's repeats are looked up once; at most a day.
constexpr std::chrono::seconds ShortestTtl{1};
constexpr std::chrono::seconds LongestTtl{86400};
// A failed or unanswered lookup is asked again this soon.
constexpr std::chrono::seconds RetryAfterFailure{5};

}  // namespace

DnsblScreen::DnsblScreen(DnsblSettings settings)
    : settings_(std::move(settings)),
      lookups_(std::make_unique<DnsLookups>(settings_.server, settings_.timeout)) {}

DnsblScreen::~DnsblScreen() { lookups_.reset(); }

void DnsblScreen::Prefetch(std::string_view host) {
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  for (const std::string& zone : settings_.zones) {
    if (const auto name = DnsblQueryName(host, zone)) Start(zone, *name, now);
  }
}

void DnsblScreen::Start(const std::string& zone, const std::string& name, Clock::time_point now) {
  const auto found = entries_.find(name);
  if (found != entries_.end() && (found->second.state == State::Pending || found->second.expires > now)) return;
  if (found == entries_.end()) {
    if (entries_.size() >= settings_.cacheEntries) Evict(now);
    // A name looked up again after it expired keeps its place, so order_ holds it once.
    order_.push_back(name);
  }
  entries_[name] = Entry{State::Pending, now, now};
  // The strings are copied because the callback outlives this call. It takes mutex_, which is held
  // here, so it must not run inside Lookup.
  lookups_->Lookup(name, [this, zone, name, now](const DnsAnswer& answer) { Answered(zone, name, now, answer); });
}

// Called with mutex_ held. A finished entry goes even if its answer has not expired: with
// cacheEntries 3 and three finished entries, the oldest is erased and 2 < 3 ends the loop, leaving
// room for Start's new name.
void DnsblScreen::Evict(Clock::time_point now) {
  // The oldest names first, as long as they are not awaited.
  while (entries_.size() >= settings_.cacheEntries && !order_.empty()) {
    const std::string name = std::move(order_.front());
    order_.pop_front();
    const auto found = entries_.find(name);
    if (found == entries_.end()) continue;
    if (found->second.state == State::Pending && found->second.started + settings_.timeout > now) {
      order_.push_back(name);
      if (order_.size() <= entries_.size() / 2) break;
      continue;
    }
    entries_.erase(found);
  }
}

void DnsblScreen::Answered(const std::string& zone, const std::string& name, Clock::time_point started,
                           const DnsAnswer& answer) {
  const auto now = Clock::now();
  // These defaults stand for a failed lookup; a timeout changes only the metric's label.
  State state = State::Unanswered;
  std::chrono::seconds keep = RetryAfterFailure;
  const char* result = "error";
  switch (answer.status) {
    case DnsAnswer::Status::Found:
      switch (ReadDnsblAnswer(answer.addresses)) {
        case DnsblAnswer::Listed:
          state = State::Listed;
          result = "listed";
          break;
        case DnsblAnswer::Refused:
          state = State::Refused;
          result = "refused";
          break;
        case DnsblAnswer::NotListed:
          state = State::Clean;
          result = "clean";
          break;
      }
      // A TTL of 0 becomes 1 second and one of 172800 becomes 86400, for a refusal as well.
      keep = std::clamp(answer.ttl, ShortestTtl, LongestTtl);
      break;
    case DnsAnswer::Status::NotFound:
      state = State::Clean;
      result = "clean";
      keep = NotFoundTtl;
      break;
    case DnsAnswer::Status::TimedOut:
      result = "timeout";
      break;
    case DnsAnswer::Status::Failed:
      break;
  }
  // Answered after the timeout: the requests have gone on without it.
  if (now - started > settings_.timeout && state != State::Unanswered) result = "late";
  Metrics().dnsblLookups.Add({zone, result});
  bool firstRefusal = false;
  {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(name);
    // A name evicted while pending may have been looked up anew since; comparing start times keeps
    // the old lookup's answer out of the new entry.
    if (found != entries_.end() && found->second.started == started) {
      found->second.state = state;
      found->second.expires = now + keep;
    }
    if (state == State::Refused) firstRefusal = refusedZones_.insert(zone).second;
  }
  answered_.notify_all();
  if (firstRefusal) {
    LogLine("dnsbl " + zone + " refused the query (an answer in 127.255.255.252-255: asked through a public " +
            "resolver, or over its free use?); its answers count as not listed (--dns-server names another resolver)");
  }
}

// Starts every zone's lookup before waiting for the first, so that the waits overlap instead of
// adding up.
DnsblVerdict DnsblScreen::Verdict(std::string_view host) {
  const auto now = Clock::now();
  std::unique_lock lock(mutex_);
  std::vector<std::pair<const std::string*, std::string>> names;  // zone, name
  for (const std::string& zone : settings_.zones) {
    if (auto name = DnsblQueryName(host, zone)) {
      Start(zone, *name, now);
      names.emplace_back(&zone, std::move(*name));
    }
  }
  DnsblVerdict verdict;
  for (const auto& [zone, name] : names) {
    const auto found = entries_.find(name);
    if (found == entries_.end()) continue;
    // A lookup prefetched 300 ms ago under a timeout of 1000 ms is waited for at most 700 ms more.
    const auto deadline = found->second.started + settings_.timeout;
    answered_.wait_until(lock, deadline, [&] {
      const auto entry = entries_.find(name);
      return entry == entries_.end() || entry->second.state != State::Pending;
    });
    // Found again because the wait releases mutex_, and the entry may have been erased meanwhile.
    const auto entry = entries_.find(name);
    const State state = entry == entries_.end() ? State::Unanswered : entry->second.state;
    if (state == State::Listed) return {DnsblVerdict::Kind::Listed, *zone};
    // Only noted, since a later zone may still list the host, which then wins. A refusal leaves
    // the verdict as it is.
    if (state == State::Pending || state == State::Unanswered) verdict.kind = DnsblVerdict::Kind::Unanswered;
  }
  return verdict;
}
