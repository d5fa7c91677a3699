/*
 * Builds form bodies byte by byte, whatever the text's character set.
 */
#include "form_encoding.h"

std::string PercentEncoded(const std::string& text) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that bytes from 0x80 up give an index of 0 to 15 below.
  for (const unsigned char c : text) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                       c == '-' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // Byte 0xD6 becomes "%D6": 13 picks 'D', then 6 picks '6'.
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  return out;
}

std::string FormFor(const std::string& address, const std::string& type) {
  return "url=" + PercentEncoded(address) + "&type=" + type;
}
