// The relay's optional configuration file: one "name = value" per line,
// names as the long command-line options without "--", '#' starts a
// comment line. It may also hold secrets, such as "secret = TOKEN=VALUE"
// lines, which the command line never takes (every user of the machine can
// read it).
#pragma once

#include <functional>
#include <string>
#include <vector>

struct ConfigEntry {
  std::string name;
  std::string value;
  int line = 0;  // its line in the file, from 1; 0 for the command line
};

using ConfigEntries = std::vector<ConfigEntry>;

struct ConfigFileResult {
  ConfigEntries entries;
  std::string error;  // empty when the file was read
};

// Whether the entry `name = value` holds a secret.
using SecretEntryTest = std::function<bool(const std::string& name, const std::string& value)>;

// Reads `path`. A file holding a secret must be a regular file owned by the
// relay's user and readable by nobody else; otherwise the error says how
// to fix it, and no entry is returned.
ConfigFileResult ReadConfigFile(const std::string& path, const SecretEntryTest& isSecret);
