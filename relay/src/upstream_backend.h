// Short links fetched from a plain-text shortener API ("format=simple").
#pragma once

#include <chrono>
#include <string>

#include "link_backend.h"

struct UpstreamSettings {
  std::string urlTemplate;  // with {url} and optionally {secret}
  std::string secret;
  // Both well under the 18 s the program waits for its answer.
  std::chrono::milliseconds connectTimeout{3000};
  std::chrono::milliseconds totalTimeout{8000};
};

class UpstreamBackend : public LinkBackend {
 public:
  explicit UpstreamBackend(UpstreamSettings settings);

  // A failure is logged with the type and the reason only: the request
  // address holds the secret and the user's address.
  Checked<std::string> Shorten(const std::string& type, const std::string& address) override;

 private:
  UpstreamSettings settings_;
};
