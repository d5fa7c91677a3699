// Whether a post was sent by a page of another site: a form there can make
// its visitors' browsers post here, with their addresses and their limits.
// The program itself sends neither Origin nor Sec-Fetch-Site.
#pragma once

#include <string_view>

// From the Origin, Sec-Fetch-Site and Host fields of a request (empty when
// missing): a browser that says "cross-site", or an Origin whose host is
// not the host the request was sent to ("null" tells nothing). Ports and schemes
// are not compared: a proxy in front may drop or change them, and another
// port of the same host is no other site.
bool IsCrossSite(std::string_view origin, std::string_view fetchSite, std::string_view host);
