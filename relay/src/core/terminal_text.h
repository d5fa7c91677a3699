// Text from the database printed on the operator's terminal. Reports,
// addresses and reasons come from anyone; printed as they are, an escape
// sequence could clear or retitle the screen or move the cursor over
// earlier lines, and a direction override could make a line read as
// another.
#pragma once

#include <string>
#include <string_view>

// `text` with every byte that is no UTF-8, every C0 control and DEL as
// \xNN, every C1 control and every character that reorders or breaks a
// line (direction marks, embeddings, overrides and isolates, the line and
// paragraph separators) as \uNNNN, and a backslash as \\, so that no two
// texts print alike. Tabs and line breaks are escaped too: the output is
// one record a line, its fields split by tabs.
std::string TerminalText(std::string_view text);
