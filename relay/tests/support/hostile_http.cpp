#include "hostile_http.h"

#include <algorithm>
#include <sstream>

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

// The header lines of `answer` as (lower-case name, value) pairs.
std::vector<std::pair<std::string, std::string>> HeaderLines(const RawAnswer& answer) {
  std::vector<std::pair<std::string, std::string>> lines;
  size_t at = 0;
  while (at < answer.headers.size()) {
    size_t end = answer.headers.find("\r\n", at);
    if (end == std::string::npos) end = answer.headers.size();
    const std::string line = answer.headers.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      const size_t value = line.find_first_not_of(' ', colon + 1);
      lines.emplace_back(Lower(line.substr(0, colon)), value == std::string::npos ? "" : line.substr(value));
    }
    at = end + 2;
  }
  return lines;
}

}  // namespace

std::string FormFor(const std::string& address, const std::string& type) {
  std::string encoded;
  for (const char c : address) encoded += c == ':' ? "%3A" : c == '/' ? "%2F" : std::string(1, c);
  return "url=" + encoded + "&type=" + type;
}

std::string FormPostRequest(const std::string& body, const std::string& target) {
  return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string GetRequest(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

std::optional<std::string> HeaderValue(const RawAnswer& answer, const std::string& name) {
  for (const auto& [lineName, value] : HeaderLines(answer)) {
    if (lineName == Lower(name)) return value;
  }
  return std::nullopt;
}

std::vector<std::string> RepeatedHeaders(const RawAnswer& answer) {
  std::map<std::string, int> seen;
  for (const auto& line : HeaderLines(answer)) ++seen[line.first];
  std::vector<std::string> repeated;
  for (const auto& [name, count] : seen) {
    if (count > 1) repeated.push_back(name);
  }
  return repeated;
}

std::map<std::string, std::string> HealthFields(const std::string& body) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(body);
  std::string line;
  std::getline(lines, line);  // "ok"
  while (std::getline(lines, line)) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}

std::string RefusalMismatch(const RawAnswer& answer, int status, const std::string& message) {
  if (answer.status != status) {
    return "status " + std::to_string(answer.status) + ", expected " + std::to_string(status);
  }
  if (answer.body != message) return "another body: " + answer.body.substr(0, 80);
  const auto type = HeaderValue(answer, "Content-Type");
  if (type != "text/plain; charset=GBK") return "Content-Type " + type.value_or("(none)");
  return "";
}
