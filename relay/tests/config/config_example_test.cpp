#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "config/config_example.h"
#include "config/option_table.h"
#include "config/relay_config.h"
#include "temp_directory.h"

namespace {

ParsedArguments Parse(const std::vector<std::string>& arguments) {
  return ParseArguments(arguments, [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
}

// The example's option lines ("#name = value") that give a default,
// uncommented.
std::string DefaultLinesOf(const std::string& example) {
  std::istringstream lines(example);
  std::string out;
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find(" = ");
    if (!line.starts_with("#") || line.starts_with("# ") || equals == std::string::npos) continue;
    const OptionRow* row = FindOption(line.substr(1, equals - 1));
    if (row != nullptr && !OptionDefaultValue(*row).empty()) out += line.substr(1) + "\n";
  }
  return out;
}

// A default written into the table that the relay does not start with
// would make the shipped file lie; each must be the relay's own.
TEST(ConfigFileExample, EachDefaultIsWhatTheRelayStartsWith) {
  const RelayConfig defaults = Parse({}).config;
  for (const OptionRow& row : RelayOptions()) {
    const std::string byDefault = OptionDefaultValue(row);
    if (byDefault.empty()) continue;
    SCOPED_TRACE(row.name);
    const ParsedArguments given = Parse({"--" + std::string(row.name), byDefault});
    ASSERT_EQ(given.error, "");
    EXPECT_TRUE(given.config == defaults);
  }
}

TEST(ConfigFileExample, ListsEveryOptionWithItsHelpAndDefault) {
  const std::string example = ConfigFileExample("9.8.7");
  EXPECT_NE(example.find("# Options of tessaro-relay 9.8.7."), std::string::npos);
  for (const OptionRow& row : RelayOptions()) {
    if (row.name == "config") continue;
    SCOPED_TRACE(row.name);
    const std::string byDefault = OptionDefaultValue(row);
    const std::string value = byDefault.empty() ? std::string(row.usages.front().value) : byDefault;
    EXPECT_NE(example.find("\n#" + std::string(row.name) + " = " + value + "\n"), std::string::npos);
    EXPECT_NE(example.find("\n# --" + std::string(row.name) + " "), std::string::npos);
  }
  // The help's words as --help has them, with the rule's range filled in.
  EXPECT_NE(example.find("#   worker threads for the database and upstream batches, 1 to 1024 (default"),
            std::string::npos);
  std::istringstream lines(example);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.empty() || line.starts_with("#")) << line;
    EXPECT_LE(line.size(), 79u) << line;
  }
}

// The file as shipped starts the relay as no file would; with every
// default line taken in, it is read and still changes nothing.
TEST(ConfigFileExample, ReadAsItIsOrWithItsDefaultsOnChangesNothing) {
  const RelayConfig defaults = Parse({}).config;
  const std::string example = ConfigFileExample("1.0.0");
  TempDirectory directory;
  for (const std::string& text : {example, DefaultLinesOf(example)}) {
    const std::string path = directory.File("relay.conf");
    std::ofstream(path) << text;
    const ParsedArguments parsed = Parse({"--config", path});
    ASSERT_EQ(parsed.error, "") << text;
    EXPECT_TRUE(parsed.config == defaults);
  }
  EXPECT_GT(DefaultLinesOf(example).size(), 200u);
}

}  // namespace
