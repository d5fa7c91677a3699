#include "addresses/ipv4_host.h"

#include <vector>

namespace {

// Larger than every valid part: values past it need not be told apart.
constexpr std::uint64_t TooLarge = std::uint64_t{1} << 32;

std::vector<std::string_view> SplitLabels(std::string_view host) {
  std::vector<std::string_view> labels;
  size_t start = 0;
  while (true) {
    const size_t dot = host.find('.', start);
    labels.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return labels;
    start = dot + 1;
  }
}

// The labels of `host` without the empty one a trailing dot leaves.
std::vector<std::string_view> LabelsOf(std::string_view host) {
  std::vector<std::string_view> labels = SplitLabels(host);
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  return labels;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// One part: decimal, octal after a leading "0", hexadecimal after "0x"
// (which alone is 0). Values from 2^32 up come back as TooLarge.
std::optional<std::uint64_t> ParsePart(std::string_view part) {
  if (part.empty()) return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = DigitValue(c);
    if (digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value >= TooLarge) value = TooLarge;
  }
  return value;
}

bool AllDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return !text.empty();
}

}  // namespace

bool EndsInNumber(std::string_view host) {
  const std::vector<std::string_view> labels = LabelsOf(host);
  const std::string_view last = labels.back();
  if (last.empty()) return false;
  return AllDigits(last) || ParsePart(last).has_value();
}

std::optional<std::uint32_t> ParseIpv4(std::string_view host) {
  const std::vector<std::string_view> labels = LabelsOf(host);
  if (labels.size() > 4) return std::nullopt;
  std::uint64_t address = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    const auto part = ParsePart(labels[i]);
    if (!part) return std::nullopt;
    if (i + 1 < labels.size()) {
      // Every part but the last is one byte, from the top.
      if (*part > 255) return std::nullopt;
      address |= *part << (8 * (3 - i));
      continue;
    }
    // The last fills all the bytes the others left.
    const unsigned bytesLeft = static_cast<unsigned>(5 - labels.size());
    if (*part >= (std::uint64_t{1} << (8 * bytesLeft))) return std::nullopt;
    address |= *part;
  }
  return static_cast<std::uint32_t>(address);
}

std::string FormatIpv4(std::uint32_t address) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!text.empty()) text += '.';
    text += std::to_string((address >> shift) & 0xFF);
  }
  return text;
}
