/*
 * Builds one RelayConfig from the command line, the --config files and the environment, or stops
 * at the first fault with a one-line error. The arguments are split into entries first; then the
 * entries of the files and after them those of the command line go through the same ApplyEntries,
 * so the order of application decides which setting stands. Secrets from files wait in a side map
 * shared by these steps. The check across options and the lookup of secrets come last, because
 * both need the finished settings.
 */
#include "config/relay_config.h"

#include "addresses/address_normalising.h"
#include "config/config_file.h"
#include "config/option_table.h"
#include "service/type_tokens.h"
#include "service/url_template.h"
#include "storage/postgres/connection_uri.h"

namespace {

// The entry's option set in `config`: "" or the reason it was not.
std::string ApplyEntry(RelayConfig& config, const ConfigEntry& entry, std::map<std::string, std::string>& fileSecrets) {
  // Secrets are set aside instead of going into config.types: whether a token needs one depends on
  // its upstream template, which a later entry may still change. A repeated token keeps the last
  // value.
  if (entry.name == "secret") {
    std::string token, secret;
    if (!SplitTokenAndValue(entry.value, token, secret)) return "secret wants TOKEN=VALUE";
    fileSecrets[token] = secret;
    return "";
  }
  const OptionRow* option = FindOption(entry.name);
  if (option == nullptr) return "unknown option " + entry.name + " (see --help)";
  return ApplyOption(*option, config, entry.value);
}

// The entries of the file `path`, or of the command line for "": the first
// error, a file's named by its file and line.
std::string ApplyEntries(RelayConfig& config, const ConfigEntries& entries,
                         std::map<std::string, std::string>& fileSecrets, const std::string& path = "") {
  for (const ConfigEntry& entry : entries) {
    const std::string error = ApplyEntry(config, entry, fileSecrets);
    if (error.empty()) continue;
    return path.empty() ? error : path + ":" + std::to_string(entry.line) + ": " + error;
  }
  return "";
}

// The options that name a database server, whose URI may hold a password.
bool IsDatabaseOption(const std::string& name) { return name == "db" || name == "db-read"; }

// What options say together that none says alone.
std::string CheckCombination(const RelayConfig& config) {
  // Runs on the merged settings, since --db may come from a file and --db-read from the command
  // line. With --db left at its default, a database file, --db-read is refused as well.
  if (!config.databaseReadUri.empty() && !IsConnectionUri(config.databasePath)) {
    return "--db-read names a replica of a PostgreSQL server, but --db names the database file " +
           config.databasePath + ": give --db the primary's postgresql:// URI, or leave --db-read out";
  }
  return "";
}

// Given to ReadConfigFile as the test for entries that hold a secret. A db or db-read entry counts
// only if its URI carries a password, a secret entry whatever its value.
bool IsSecretEntry(const std::string& name, const std::string& value) {
  return name == "secret" || (IsDatabaseOption(name) && ConnectionUriHasPassword(value));
}

// Splits the command line into (name, value) pairs; --help and --version
// are noted apart.
std::string CollectArguments(const std::vector<std::string>& arguments, ConfigEntries& entries,
                             ParsedArguments& parsed) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The scan goes on after --help, so a mistake in a later argument is still returned as an
    // error.
    if (argument == "--help" || argument == "-h") {
      parsed.helpWanted = true;
      continue;
    }
    if (argument == "--version") {
      parsed.versionWanted = true;
      continue;
    }
    if (!argument.starts_with("--")) return "unexpected argument " + argument + " (see --help)";
    const size_t equals = argument.find('=');
    // Only the first '=' splits: "--db=a=b" has it at index 4, so the name is the 2 characters
    // from index 2, "db", and the value is "a=b".
    std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    // Asked before the option table, so that the operator is told which variable to set instead of
    // getting "unknown option".
    if (name == "secret") return "secrets are not taken on the command line: use " + SecretVariableName("TOKEN");
    if (FindOption(name) == nullptr) return "unknown option --" + name + " (see --help)";
    if (equals != std::string::npos) {
      entries.push_back({name, argument.substr(equals + 1)});
    } else if (i + 1 < arguments.size()) {
      // The next argument is the value even if it starts with "--"; moving i past it keeps the
      // loop from reading it as an option.
      entries.push_back({name, arguments[++i]});
    } else {
      return "--" + name + " wants a value (see --help)";
    }
    // Looks at the entry just stored, which covers both "--db=URI" and "--db URI". The message
    // leaves the value out, so the password is not printed again.
    if (IsDatabaseOption(name) && ConnectionUriHasPassword(entries.back().value)) {
      return "a database password is not taken on the command line: set PGPASSWORD, use a pgpass file "
             "(PGPASSFILE) or put the URI into a private --config file";
    }
  }
  return "";
}

// Fills in a secret only for types whose template asks for one. The environment wins over a file's
// secret line, and a needed secret found in neither place is an error.
std::string ResolveSecrets(RelayConfig& config, const std::map<std::string, std::string>& fileSecrets,
                           const EnvironmentLookup& environment) {
  for (auto& [token, settings] : config.types) {
    if (!NeedsSecret(settings.upstreamTemplate)) continue;
    if (auto fromEnvironment = environment(SecretVariableName(token))) {
      settings.secret = *fromEnvironment;
    } else if (auto fromFile = fileSecrets.find(token); fromFile != fileSecrets.end()) {
      settings.secret = fromFile->second;
    } else {
      return "the upstream of " + token + " wants a {secret}: set " + SecretVariableName(token) +
             " or a secret line in a private --config file";
    }
  }
  return "";
}

}  // namespace

// Each token gets its entry up front, so the loops over the types in OwnHosts and ResolveSecrets
// also meet those that no option mentions.
std::map<std::string, TypeSettings> DefaultTypeSettings() {
  std::map<std::string, TypeSettings> types;
  for (std::string_view token : TypeTokens) types.emplace(token, TypeSettings{});
  return types;
}

std::set<std::string> RelayConfig::OwnHosts() const {
  std::set<std::string> hosts;
  for (const auto& [token, settings] : types) {
    const auto base = NormaliseAddress(settings.publicBase, {});
    // A base that cannot be normalised is left out without an error. Types sharing one base, as
    // they do by default, give a single entry.
    if (base.ok()) hosts.insert(base.value().host + ":" + std::to_string(base.value().port));
  }
  return hosts;
}

// "is.gd" gives TESSARO_RELAY_SECRET_IS_GD. Tokens that differ only in case or in such replaced
// characters would share one variable. The plain ranges keep the result independent of the locale.
std::string SecretVariableName(const std::string& token) {
  std::string name = "TESSARO_RELAY_SECRET_";
  for (char c : token) {
    if (c >= 'a' && c <= 'z') name += static_cast<char>(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) name += c;
    else name += '_';
  }
  return name;
}

ParsedArguments ParseArguments(const std::vector<std::string>& arguments, const EnvironmentLookup& environment) {
  ParsedArguments parsed;
  ConfigEntries commandLine;
  parsed.error = CollectArguments(arguments, commandLine, parsed);
  // Help and version return before a file is opened, so they work even when the config file is
  // missing or broken.
  if (!parsed.error.empty() || parsed.helpWanted || parsed.versionWanted) return parsed;

  std::map<std::string, std::string> fileSecrets;
  // Files are applied in the order given, wherever --config stands among the arguments. They share
  // fileSecrets, so a later file's secret replaces an earlier one for the same token.
  for (const ConfigEntry& entry : commandLine) {
    if (entry.name != "config") continue;
    const ConfigFileResult file = ReadConfigFile(entry.value, IsSecretEntry);
    if (file.error.empty()) parsed.error = ApplyEntries(parsed.config, file.entries, fileSecrets, entry.value);
    else parsed.error = file.error;
    if (!parsed.error.empty()) return parsed;
  }
  // These entries have done their work above; what remains are the settings to be applied over
  // those of the files.
  std::erase_if(commandLine, [](const ConfigEntry& entry) { return entry.name == "config"; });
  parsed.error = ApplyEntries(parsed.config, commandLine, fileSecrets);
  if (parsed.error.empty()) parsed.error = CheckCombination(parsed.config);
  if (parsed.error.empty()) parsed.error = ResolveSecrets(parsed.config, fileSecrets, environment);
  return parsed;
}
