#include "config/relay_config.h"

#include <charconv>
#include <cstdint>

#include "addresses/address_normalising.h"
#include "addresses/forwarded_client.h"
#include "config/config_file.h"
#include "service/code_minting.h"
#include "service/url_template.h"
#include "storage/postgres/connection_uri.h"

namespace {

using Setter = std::function<std::string(RelayConfig&, const std::string&)>;

template <class Number>
bool ParseNumber(const std::string& text, Number& number, Number low, Number high) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  return error == std::errc() && end == text.data() + text.size() && number >= low && number <= high;
}

// "TOKEN=VALUE" split at the first '='.
bool SplitTokenValue(const std::string& text, std::string& token, std::string& value) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  token = text.substr(0, equals);
  value = text.substr(equals + 1);
  return true;
}

// "TOKEN=URL" for one token, or a bare URL for every token.
std::string SetPublicBase(RelayConfig& config, const std::string& text) {
  const bool forAll = text.starts_with("http://") || text.starts_with("https://");
  std::string token, base = text;
  if (!forAll && !SplitTokenValue(text, token, base)) {
    return "--public-base wants URL or TOKEN=URL, e.g. t.cn=http://127.0.0.1:8086/";
  }
  const auto address = NormaliseAddress(base, {});
  if (!address.ok() || base.find_first_of("?#") != std::string::npos || base.find("://") == std::string::npos) {
    return "--public-base: " + base + " is not an http(s) address without query";
  }
  std::string normalised = address.value().text;
  if (!normalised.ends_with('/')) normalised += '/';
  if (!forAll) {
    config.types[token].publicBase = normalised;
    return "";
  }
  for (auto& [name, settings] : config.types) settings.publicBase = normalised;
  return "";
}

std::string SetBackend(RelayConfig& config, const std::string& text) {
  std::string token, backend;
  if (!SplitTokenValue(text, token, backend)) return "--backend wants TOKEN=local or TOKEN=URL-TEMPLATE";
  if (backend == "local") {
    config.types[token].upstreamTemplate.clear();
    return "";
  }
  const bool http = backend.starts_with("http://") || backend.starts_with("https://");
  if (!http || backend.find("{url}") == std::string::npos) {
    return "--backend " + token + ": an upstream must be an http(s) address with {url} in it";
  }
  config.types[token].upstreamTemplate = backend;
  return "";
}

// Reads a `Number` from low to high into `target` (which may be of a wider
// type), or answers `error`.
template <class Number, class Target>
std::string SetNumber(Target& target, const std::string& text, Number low, Number high, const char* error) {
  Number number{};
  if (!ParseNumber(text, number, low, high)) return error;
  target = number;
  return "";
}

std::string SetSeconds(std::chrono::seconds& target, const char* name, const std::string& text, int high) {
  int seconds = 0;
  if (!ParseNumber(text, seconds, 1, high)) return std::string("--") + name + " wants 1 to " + std::to_string(high);
  target = std::chrono::seconds(seconds);
  return "";
}

const std::map<std::string, Setter>& Options() {
  static const std::map<std::string, Setter> options = {
      {"listen",
       [](RelayConfig& config, const std::string& text) -> std::string {
         auto address = ParseListenAddress(text);
         if (!address) return "--listen wants HOST:PORT, e.g. 127.0.0.1:8086";
         config.listen = *address;
         return "";
       }},
      {"db",
       [](RelayConfig& config, const std::string& text) -> std::string {
         if (text.empty()) return "--db wants a file name or a postgresql:// URI";
         if (IsConnectionUri(text)) {
           if (std::string error = ConnectionUriError(text); !error.empty()) return "--db: " + error;
         }
         config.databasePath = text;
         return "";
       }},
      {"db-connections",
       [](RelayConfig& config, const std::string& text) -> std::string {
         if (!ParseNumber(text, config.databaseConnections, size_t{1}, size_t{100})) {
           return "--db-connections wants 1 to 100";
         }
         return "";
       }},
      {"cache-size",
       [](RelayConfig& config, const std::string& text) -> std::string {
         if (!ParseNumber(text, config.cacheEntries, size_t{0}, size_t{10000000})) {
           return "--cache-size wants 0 (off) to 10000000";
         }
         return "";
       }},
      {"count-visits",
       [](RelayConfig& config, const std::string& text) -> std::string {
         if (text != "yes" && text != "no") return "--count-visits wants yes or no";
         config.countVisits = text == "yes";
         return "";
       }},
      {"public-base", SetPublicBase},
      {"backend", SetBackend},
      {"sync",
       [](RelayConfig& config, const std::string& text) -> std::string {
         if (text != "full" && text != "normal") return "--sync wants full or normal";
         config.syncMode = text == "full" ? SyncMode::Full : SyncMode::Normal;
         return "";
       }},
      {"code-length",
       [](RelayConfig& config, const std::string& text) -> std::string {
         if (!ParseNumber(text, config.codeLength, MinCodeLength, size_t{16})) return "--code-length wants 7 to 16";
         return "";
       }},
      {"threads",
       [](RelayConfig& config, const std::string& text) -> std::string {
         if (!ParseNumber(text, config.threads, size_t{1}, size_t{1024})) return "--threads wants 1 to 1024";
         return "";
       }},
      {"io-threads",
       [](RelayConfig& config, const std::string& text) -> std::string {
         if (!ParseNumber(text, config.ioThreads, size_t{1}, size_t{256})) return "--io-threads wants 1 to 256";
         return "";
       }},
      {"max-connections",
       [](RelayConfig& config, const std::string& text) -> std::string {
         if (!ParseNumber(text, config.maxConnections, size_t{1}, size_t{1000000})) {
           return "--max-connections wants 1 to 1000000";
         }
         return "";
       }},
      {"request-timeout",
       [](RelayConfig& config, const std::string& text) {
         return SetSeconds(config.requestTimeout, "request-timeout", text, 300);
       }},
      {"keep-alive-timeout",
       [](RelayConfig& config, const std::string& text) {
         return SetSeconds(config.keepAliveTimeout, "keep-alive-timeout", text, 300);
       }},
      {"upstream-timeout",
       [](RelayConfig& config, const std::string& text) -> std::string {
         int milliseconds = 0;
         if (!ParseNumber(text, milliseconds, 100, 15000)) return "--upstream-timeout wants 100 to 15000 (ms)";
         config.upstreamTimeout = std::chrono::milliseconds(milliseconds);
         return "";
       }},
      {"upstream-concurrency",
       [](RelayConfig& config, const std::string& text) {
         return SetNumber(config.upstreamConcurrency, text, size_t{1}, size_t{1024},
                          "--upstream-concurrency wants 1 to 1024");
       }},
      {"rate-limit",
       [](RelayConfig& config, const std::string& text) {
         return SetNumber(config.limits.ratePerSecond, text, 0, 100000, "--rate-limit wants 0 (off) to 100000");
       }},
      {"rate-burst",
       [](RelayConfig& config, const std::string& text) {
         return SetNumber(config.limits.rateBurst, text, 1, 1000000, "--rate-burst wants 1 to 1000000");
       }},
      {"link-quota",
       [](RelayConfig& config, const std::string& text) {
         return SetNumber(config.limits.newLinksPerHour, text, std::uint64_t{0}, std::uint64_t{1000000000},
                          "--link-quota wants 0 (off) to 1000000000 new links an hour");
       }},
      {"limit-loopback",
       [](RelayConfig& config, const std::string& text) -> std::string {
         if (text != "yes" && text != "no") return "--limit-loopback wants yes or no";
         config.limits.limitLoopback = text == "yes";
         return "";
       }},
      {"trusted-proxy",
       [](RelayConfig& config, const std::string& text) -> std::string {
         const auto address = CanonicalIpAddress(text);
         if (!address) return "--trusted-proxy wants the IP address of a proxy, e.g. 127.0.0.1";
         config.trustedProxies.insert(*address);
         return "";
       }},
      {"max-links",
       [](RelayConfig& config, const std::string& text) {
         return SetNumber(config.limits.maxLinks, text, std::uint64_t{0}, std::uint64_t{1000000000000},
                          "--max-links wants 0 (no cap) to 1000000000000");
       }},
  };
  return options;
}

std::string ApplyEntries(RelayConfig& config, const ConfigEntries& entries,
                         std::map<std::string, std::string>& fileSecrets) {
  for (const auto& [name, value] : entries) {
    if (name == "secret") {
      std::string token, secret;
      if (!SplitTokenValue(value, token, secret)) return "secret wants TOKEN=VALUE";
      fileSecrets[token] = secret;
      continue;
    }
    const auto option = Options().find(name);
    if (option == Options().end()) return "unknown option --" + name + " (see --help)";
    std::string error = option->second(config, value);
    if (!error.empty()) return error;
  }
  return "";
}

bool IsSecretEntry(const std::string& name, const std::string& value) {
  return name == "secret" || (name == "db" && ConnectionUriHasPassword(value));
}

// Splits the command line into (name, value) pairs; --help is noted apart.
std::string CollectArguments(const std::vector<std::string>& arguments, ConfigEntries& entries, bool& helpWanted) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      helpWanted = true;
      continue;
    }
    if (!argument.starts_with("--")) return "unexpected argument " + argument + " (see --help)";
    const size_t equals = argument.find('=');
    std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    if (name == "secret") return "secrets are not taken on the command line: use " + SecretVariableName("TOKEN");
    if (equals != std::string::npos) {
      entries.emplace_back(name, argument.substr(equals + 1));
    } else if (i + 1 < arguments.size()) {
      entries.emplace_back(name, arguments[++i]);
    } else {
      return "--" + name + " wants a value (see --help)";
    }
    if (name == "db" && ConnectionUriHasPassword(entries.back().second)) {
      return "a database password is not taken on the command line: set PGPASSWORD, use a pgpass file "
             "(PGPASSFILE) or put the URI into a private --config file";
    }
  }
  return "";
}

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

std::set<std::string> RelayConfig::OwnHosts() const {
  std::set<std::string> hosts;
  for (const auto& [token, settings] : types) {
    const auto base = NormaliseAddress(settings.publicBase, {});
    if (base.ok()) hosts.insert(base.value().host);
  }
  return hosts;
}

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
  parsed.error = CollectArguments(arguments, commandLine, parsed.helpWanted);
  if (!parsed.error.empty() || parsed.helpWanted) return parsed;

  std::map<std::string, std::string> fileSecrets;
  for (const auto& [name, value] : commandLine) {
    if (name != "config") continue;
    const ConfigFileResult file = ReadConfigFile(value, IsSecretEntry);
    if (file.error.empty()) parsed.error = ApplyEntries(parsed.config, file.entries, fileSecrets);
    else parsed.error = file.error;
    if (!parsed.error.empty()) return parsed;
  }
  std::erase_if(commandLine, [](const auto& entry) { return entry.first == "config"; });
  parsed.error = ApplyEntries(parsed.config, commandLine, fileSecrets);
  if (parsed.error.empty()) parsed.error = ResolveSecrets(parsed.config, fileSecrets, environment);
  return parsed;
}
