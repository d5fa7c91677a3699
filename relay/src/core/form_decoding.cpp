/*
 * Translates between form-encoded text and plain bytes. ParseForm cuts the body at '&' and '='
 * before decoding, so an escaped %26 or %3D inside a value does not split it. One bad escape makes
 * the whole body fail.
 */
#include "core/form_decoding.h"

#include "core/ascii_text.h"

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      decoded += ' ';
    } else if (c != '%') {
      decoded += c;
    } else {
      // Both digits must lie inside the text: "%4" fails as 0 + 2 reaches its size 2, while "%41"
      // passes and gives 4 * 16 + 1 = 65, 'A'.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigitValue(text[i + 1]);
      const int low = HexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return decoded;
}

std::optional<FormFields> ParseForm(std::string_view body) {
  FormFields fields;
  while (!body.empty()) {
    const size_t end = body.find('&');
    const std::string_view pair = body.substr(0, end);
    body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
    // Skips the gaps of "a=1&&b=2" and a trailing '&'.
    if (pair.empty()) continue;
    const size_t equals = pair.find('=');
    auto name = PercentDecode(pair.substr(0, equals));
    // A field without '=' is kept with an empty value.
    auto value = PercentDecode(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    if (!name || !value) return std::nullopt;
    fields.insert_or_assign(std::move(*name), std::move(*value));
  }
  return fields;
}

std::string FormValueEncode(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    // Unsigned, because a negative char would give a negative index into Hex; byte 0xE5 becomes
    // "%E5".
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += Hex[byte >> 4];
      encoded += Hex[byte & 0xF];
    }
  }
  return encoded;
}
