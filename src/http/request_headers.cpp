#include "http/request_headers.h"

#include <algorithm>
#include <string>

#include "http/ascii_case.h"

namespace {

constexpr char LineEnd[] = "\r\n";
constexpr char DefaultAccept[] =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";
constexpr char DefaultAcceptLanguage[] = "zh-cn";
constexpr char FormContentType[] = "application/x-www-form-urlencoded";

bool ContainsIgnoringCase(const Text& text, const Text& key) {
  return std::search(text.begin(), text.end(), key.begin(), key.end(), SameAsciiLetter) != text.end();
}

}  // namespace

// Upper-casing leaves bytes of 0x80 and above alone, and no such byte can
// match an ASCII letter, so a case-blind comparison gives the same answer.
bool IsPostMethod(const Text& method) {
  const Text post = "POST";
  return method.size() == post.size() && std::equal(method.begin(), method.end(), post.begin(), SameAsciiLetter);
}

void AppendDefaultHeaders(Text& headers, const Text& address) {
  const struct {
    const char* key;
    Text value;
  } defaults[] = {
      {"Accept: ", DefaultAccept},
      {"Referer: ", address},
      {"Accept-Language: ", DefaultAcceptLanguage},
  };
  for (const auto& line : defaults) {
    if (!ContainsIgnoringCase(headers, line.key)) headers += line.key + line.value + LineEnd;
  }
}

void AppendBodyHeaders(Text& headers, const Text& body) {
  headers += Text("Content-Type: ") + FormContentType + LineEnd;
  headers += "Content-Length: " + std::to_string(body.size()) + LineEnd;
}
