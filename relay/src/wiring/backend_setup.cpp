/*
 * Turns the configured type tokens into backends, describes them for the log and bounds the
 * sockets they may use. All three functions tell the kinds apart by the same test, an empty
 * upstreamTemplate meaning links made locally, so a change to that rule has to be made in each of
 * them.
 */
#include "wiring/backend_setup.h"

#include "addresses/address_normalising.h"
#include "service/local_backend.h"
#include "service/upstream_backend.h"

namespace {

// Leaves the upstream time to answer but keeps the whole call well inside
// the connect phase of a slow network.
constexpr std::chrono::milliseconds MaxConnectTimeout{3000};

}  // namespace

std::vector<std::string> DescribeBackends(const RelayConfig& config) {
  std::vector<std::string> lines;
  for (const auto& [token, settings] : config.types) {
    if (settings.upstreamTemplate.empty()) {
      lines.push_back(token + ": local links under " + settings.publicBase);
      continue;
    }
    const auto upstream = NormaliseAddress(settings.upstreamTemplate, {});
    // Only the host of the parsed template is shown. A template that does not parse gives "?"
    // instead of its own text.
    lines.push_back(token + ": upstream at " + (upstream.ok() ? upstream.value().host : std::string("?")));
  }
  return lines;
}

size_t UpstreamSocketBound(const RelayConfig& config) {
  size_t upstreamTypes = 0;
  for (const auto& [token, settings] : config.types) upstreamTypes += settings.upstreamTemplate.empty() ? 0 : 1;
  // Three upstream types at a concurrency of 8 give 24; local types add nothing.
  return upstreamTypes * config.upstreamConcurrency;
}

BackendMap MakeBackends(const RelayConfig& config, LinkStore& store) {
  BackendMap backends;
  // One multi handle for every upstream type, made with the first.
  std::shared_ptr<UpstreamTransfers> transfers;
  for (const auto& [token, settings] : config.types) {
    if (settings.upstreamTemplate.empty()) {
      backends.emplace(token, std::make_unique<LocalBackend>(store, settings.publicBase, config.codeLength));
      continue;
    }
    UpstreamSettings upstream;
    upstream.urlTemplate = settings.upstreamTemplate;
    upstream.secret = settings.secret;
    upstream.totalTimeout = config.upstreamTimeout;
    // Connecting may not take longer than the whole call: a total of 2000 ms gives 2000 ms here, a
    // total of 10000 ms gives 3000 ms.
    upstream.connectTimeout = std::min(MaxConnectTimeout, config.upstreamTimeout);
    upstream.maxInFlight = config.upstreamConcurrency;
    // A relay with local types alone makes none. The shared pointer keeps the transfers alive
    // until the last backend that uses them is gone.
    if (!transfers) transfers = std::make_shared<UpstreamTransfers>(config.upstreamConcurrency);
    backends.emplace(token, std::make_unique<UpstreamBackend>(std::move(upstream), transfers));
  }
  return backends;
}
