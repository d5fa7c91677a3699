// The example configuration file that the relay's package installs as
// /etc/tessaro-relay/relay.conf: every option of the table, its help as a
// comment and a commented-out line with its default, so that the file
// says what --help says in the words of the same rows.
#pragma once

#include <string>

// The whole file, for the relay of `version`.
std::string ConfigFileExample(const std::string& version);
