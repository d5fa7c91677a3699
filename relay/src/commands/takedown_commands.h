// The operator's commands for taking links down, run on the same
// database as the relays: tessaro-relay block|unblock|reports|show|find|
// recent. Each prints plain text, one link a line with tab-separated
// fields, so that one command's output pipes into another, and changes
// a list of codes in one transaction or not at all.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "config/relay_config.h"

// Whether `word` (the first argument) names one of the commands.
bool IsTakedownCommand(const std::string& word);

// Runs the command `arguments` (its name first), writing its answer to
// `out` and its complaints to `err`: 0 when it did what was asked, 1 when
// the database failed or a code named no link, 2 for a bad command line.
int RunTakedownCommand(const std::vector<std::string>& arguments, const EnvironmentLookup& environment,
                       std::FILE* out, std::FILE* err);

// The text of `tessaro-relay block --help` and the others.
std::string TakedownUsageText();
