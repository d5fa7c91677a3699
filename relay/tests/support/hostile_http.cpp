/*
 * Turns answers into small values that a test can compare and print: repeated names, a map of
 * fields, or a text that says what differs.
 */
#include "hostile_http.h"

#include <algorithm>
#include <sstream>

std::vector<std::string> RepeatedHeaders(const RawAnswer& answer) {
  std::map<std::string, int> seen;
  for (const auto& line : HeaderLines(answer)) ++seen[line.first];
  std::vector<std::string> repeated;
  // The map is sorted, so the names come out in alphabetical order, each once.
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
    // A line "a: 1" gives "a" the value "1"; lines without ": " are skipped, and a repeated name
    // keeps its last value.
    if (colon != std::string::npos) fields[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return fields;
}

std::string RefusalMismatch(const RawAnswer& answer, int status, const std::string& message) {
  if (answer.status != status) {
    return "status " + std::to_string(answer.status) + ", expected " + std::to_string(status);
  }
  // Cut to 80 bytes to keep the test's message short.
  if (answer.body != message) return "another body: " + answer.body.substr(0, 80);
  const auto type = HeaderValue(answer, "Content-Type");
  if (type != "text/plain; charset=GBK") return "Content-Type " + type.value_or("(none)");
  return "";
}
