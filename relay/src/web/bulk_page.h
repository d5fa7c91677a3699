// GET / and POST /: the page where a person pastes addresses, one per line,
// picks a service and gets a table of short links back. It works as a
// plain form; its one script (/static/bulk.js) only adds the copy button.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/batch.h"

// Where the page of a batch of results is.
struct BulkBatchLink {
  std::string path;     // relative to the bulk page
  std::string address;  // whole, to keep
};

struct BulkPageView {
  std::string urls;           // the textarea's text
  std::string type = "t.cn";  // the service to show picked
  std::optional<Refusal> refusal;                     // why a post was refused
  std::optional<std::vector<ShortenedLine>> results;  // in input order
  // The code of each result's link where the relay serves it (so that it
  // has a QR code), empty where not.
  std::vector<std::string> ownCodes;
  bool namesAllowed = true;  // say that a line may end in a name for its link
  // The fields of the links' end, as sent.
  std::string expires = "";
  std::string maxVisits = "";
  std::uint32_t maxLifetimeDays = 0;    // the operator's bound, said beside them; 0: none
  std::chrono::minutes zoneOffset = {};  // the clock of a time that names no zone
  std::optional<BulkBatchLink> batch = std::nullopt;  // of the results, when kept
};

std::string RenderBulkPage(const BulkPageView& view);
