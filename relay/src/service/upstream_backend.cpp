#include "service/upstream_backend.h"

#include <memory>

#include "core/awaited.h"
#include "core/gbk_messages.h"
#include "core/relay_log.h"
#include "metrics/relay_metrics.h"
#include "service/upstream_answer.h"
#include "service/url_template.h"

namespace {

// A short link answer is a line; anything much longer is not one.
constexpr size_t MaxAnswerBytes = 16 * 1024;

// How a call ended, in the words the metrics count it under.
const char* UpstreamOutcome(const Checked<std::string>& link) {
  if (link.ok()) return "ok";
  const std::string& message = link.refusal().message;
  if (message == message::UpstreamBusy) return "busy";
  if (message == message::UpstreamTimeout) return "timeout";
  if (message == message::UpstreamUnreachable) return "unreachable";
  return "bad_answer";
}

std::string WithoutLinkReason(long status) {
  std::string reason = "answered HTTP " + std::to_string(status) + " without a link";
  if (status >= 300 && status < 400) reason += " (a redirect, not followed: give the template the address it leads to)";
  return reason;
}

// The link in `reply`, or the refusal its ending calls for; what went
// wrong is logged with the type only.
Checked<std::string> LinkOf(const std::string& type, const UpstreamReply& reply) {
  using Ending = UpstreamReply::Ending;
  if (reply.ending != Ending::Answered) {
    LogLine("upstream for " + type + " failed: " + reply.failure);
    if (reply.ending == Ending::TimedOut) return Refusal{504, message::UpstreamTimeout};
    if (reply.ending == Ending::TooLong) return Refusal{502, message::UpstreamBadAnswer};
    return Refusal{502, message::UpstreamUnreachable};
  }
  auto link = ReadUpstreamAnswer(reply.status, reply.body);
  if (!link.ok()) LogLine("upstream for " + type + " " + WithoutLinkReason(reply.status));
  return link;
}

Checked<std::string> Counted(const std::string& type, Checked<std::string> link) {
  Metrics().upstreamCalls.Add({type, UpstreamOutcome(link)});
  return link;
}

}  // namespace

UpstreamBackend::UpstreamBackend(UpstreamSettings settings, std::shared_ptr<UpstreamTransfers> transfers)
    : settings_(std::move(settings)),
      transfers_(transfers ? std::move(transfers) : std::make_shared<UpstreamTransfers>(settings_.maxInFlight)),
      busyLog_("upstream busy", LogLine) {}

Checked<std::string> UpstreamBackend::Shorten(const std::string& type, const std::string& address, NewLinkChecks&) {
  return Awaited<Checked<std::string>>([&](LinkDone done) { Ask(type, address, settings_.totalTimeout, std::move(done)); });
}

void UpstreamBackend::ShortenLater(const std::string& type, const std::string& address,
                                   std::shared_ptr<NewLinkChecks>, LinkDone done) {
  Ask(type, address, settings_.totalTimeout, std::move(done));
}

std::vector<Checked<std::string>> UpstreamBackend::ShortenBatch(const std::string& type,
                                                                std::span<const LinkWish> wishes,
                                                                std::span<NewLinkChecks* const>) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + settings_.totalTimeout;
  std::vector<Checked<std::string>> links;
  links.reserve(wishes.size());
  for (const LinkWish& wish : wishes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (!wish.name.empty()) {
      links.push_back(Refusal{400, message::NamesNotOffered});
    } else if (left.count() <= 0) {
      links.push_back(Refusal{504, message::UpstreamTimeout});
    } else {
      links.push_back(
          Awaited<Checked<std::string>>([&](LinkDone done) { Ask(type, wish.address, left, std::move(done)); }));
    }
  }
  return links;
}

void UpstreamBackend::EndWaits() { transfers_->End(); }

void UpstreamBackend::Ask(const std::string& type, const std::string& address, std::chrono::milliseconds timeout,
                          LinkDone done) {
  if (inFlight_->fetch_add(1) >= settings_.maxInFlight) {
    inFlight_->fetch_sub(1);
    busyLog_.Occurred(type + ": " + std::to_string(settings_.maxInFlight) +
                          " calls in flight, as many as --upstream-concurrency allows",
                      std::chrono::steady_clock::now());
    return done(Counted(type, Refusal{503, message::UpstreamBusy, 1}));
  }
  UpstreamRequest request{ExpandTemplate(settings_.urlTemplate, address, settings_.secret),
                          settings_.connectTimeout, timeout, MaxAnswerBytes};
  transfers_->Start(std::move(request),
                    [type, inFlight = inFlight_, done = std::move(done)](const UpstreamReply& reply) {
                      inFlight->fetch_sub(1);
                      done(Counted(type, LinkOf(type, reply)));
                    });
}
