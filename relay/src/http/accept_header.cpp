#include "http/accept_header.h"

#include <algorithm>

#include "core/ascii_text.h"

namespace {

// Whether the parameters of one media range (";q=0.5;level=1") give it a
// weight of 0.
bool WeighsNothing(std::string_view parameters) {
  while (!parameters.empty()) {
    // Searching from 1 skips the semicolon that each parameter starts with: ";level=1;q=0" yields
    // "level=1" and leaves ";q=0" for the next round.
    const size_t end = std::min(parameters.find(';', 1), parameters.size());
    const std::string_view parameter = TrimAsciiSpace(parameters.substr(1, end - 1));
    parameters.remove_prefix(end);
    if (parameter.size() < 2 || LowerAscii(parameter.front()) != 'q' || parameter[1] != '=') continue;
    // The first q decides. "0.5" holds a 5 and an empty value has no leading 0, so neither counts
    // as zero.
    const std::string_view weight = parameter.substr(2);
    // "0", "0.", "0.0", "0.00", "0.000": a qvalue of zero.
    return weight.find_first_not_of("0.") == std::string_view::npos && weight.starts_with('0');
  }
  return false;
}

}  // namespace

bool AcceptsHtml(std::string_view accept) {
  while (!accept.empty()) {
    const size_t comma = accept.find(',');
    const std::string_view range = accept.substr(0, comma);
    accept.remove_prefix(comma == std::string_view::npos ? accept.size() : comma + 1);
    const size_t semicolon = range.find(';');
    const std::string type = LowerAscii(TrimAsciiSpace(range.substr(0, semicolon)));
    if (type != "text/html") continue;
    if (!WeighsNothing(semicolon == std::string_view::npos ? std::string_view() : range.substr(semicolon))) {
      return true;
    }
  }
  return false;
}
