#include "routes/cross_site.h"

#include "core/ascii_text.h"

namespace {

// The host of an authority ("host", "host:port", "[v6]:port"), lower case.
std::string HostOf(std::string_view authority) {
  if (authority.starts_with('[')) return LowerAscii(authority.substr(0, authority.find(']') + 1));
  return LowerAscii(authority.substr(0, authority.find(':')));
}

}  // namespace

bool IsCrossSite(std::string_view origin, std::string_view fetchSite, std::string_view host) {
  if (LowerAscii(TrimAsciiSpace(fetchSite)) == "cross-site") return true;
  origin = TrimAsciiSpace(origin);
  // "null" is what a browser sends for the relay's own pages too, whose
  // referrer policy hides their origin; Sec-Fetch-Site tells those apart.
  if (origin.empty() || origin == "null") return false;
  const size_t scheme = origin.find("://");
  if (scheme == std::string_view::npos) return true;
  const std::string originHost = HostOf(origin.substr(scheme + 3));
  return originHost.empty() || originHost != HostOf(TrimAsciiSpace(host));
}
