// A request as the server reads it whole from a connection, and what the
// routes need to know of its target.
#pragma once

#include <string>
#include <string_view>

struct RelayRequest {
  std::string method;       // as sent, e.g. "POST"
  std::string target;       // origin-form ("/url.php?x") or absolute-form ("http://host/url.php")
  std::string path;         // PathOfTarget(target), worked out once as the head is read
  std::string contentType;  // the Content-Type field, empty when missing
  std::string body;
  std::string client;        // the peer's IP address
  std::string forwardedFor;  // every X-Forwarded-For value, joined by commas
  std::string accept = "";   // every Accept value, joined by commas
  // The fields that tell a post from another site's page; empty when missing.
  std::string host = {};
  std::string origin = {};
  std::string fetchSite = {};  // Sec-Fetch-Site
  std::string cookie = {};     // every Cookie value, joined by "; "
  // Every X-Forwarded-Proto value, joined by commas: the scheme a proxy
  // was reached by, believed only of a trusted one.
  std::string forwardedProto = {};
};

// The path of a request target without its query: "/url.php" for
// "/url.php?a=1" and for "http://host/url.php".
std::string PathOfTarget(std::string_view target);
