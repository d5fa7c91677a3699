/*
 * Reads "name = value" lines into entries in file order, duplicates included, each with its line
 * number. The caller decides through isSecret what counts as a secret. A result carries either
 * entries or an error, not both.
 */
#include "config/config_file.h"

#include <sstream>

#include "core/private_file.h"

namespace {

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  // The carriage return is trimmed too, so files with Windows line ends read the same.
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

ConfigFileResult ReadConfigFile(const std::string& path, const SecretEntryTest& isSecret) {
  ConfigFileResult result;
  std::string content;
  struct stat info {};
  if (!ReadWholeFile(path, content, info)) {
    result.error = "cannot read config file " + path;
    return result;
  }
  bool holdsSecret = false;
  std::istringstream lines(content);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      result.error = path + ":" + std::to_string(number) + ": expected name = value";
      result.entries.clear();
      return result;
    }
    std::string name = Trim(line.substr(0, equals));
    std::string value = Trim(line.substr(equals + 1));
    holdsSecret = holdsSecret || isSecret(name, value);
    result.entries.push_back({std::move(name), std::move(value), number});
  }
  // Checked after the loop, since a secret may stand on any line.
  if (holdsSecret && !IsPrivateFile(info)) {
    result.error = "config file " + path + " holds secrets but others may read it; " + MakePrivateAdvice(path);
  }
  if (!result.error.empty()) result.entries.clear();
  return result;
}
