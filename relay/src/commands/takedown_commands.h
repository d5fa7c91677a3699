// The operator's commands for taking links down, run on the same
// database as the relays: tessaro-relay block|unblock|delete|recheck|reports|show|find|
// recent. Each prints plain text, one link a line with tab-separated
// fields, so that one command's output pipes into another, and changes
// a list of codes in one transaction or not at all. Each answers 0 when
// it did what was asked, 1 when the database failed or a code named no
// link, 2 for a bad command line.
#pragma once

#include "commands/command_call.h"

int RunBlock(const CommandCall& call);
int RunUnblock(const CommandCall& call);
int RunDelete(const CommandCall& call);
int RunRecheck(const CommandCall& call);
int RunReports(const CommandCall& call);
int RunShow(const CommandCall& call);
int RunFind(const CommandCall& call);
int RunRecent(const CommandCall& call);
