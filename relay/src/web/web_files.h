// The pages' templates, stylesheet and script, kept readable in relay/web/
// and built into the binary (web_file_table.cpp is generated from them).
#pragma once

#include <span>
#include <string_view>

struct WebFileEntry {
  std::string_view name;  // the file's name in relay/web/
  std::string_view content;
};

// Every embedded file (defined in the generated web_file_table.cpp).
std::span<const WebFileEntry> EmbeddedWebFiles();

// The content of the embedded file `name`; a name that is not embedded is
// a mistake in the relay itself and throws std::logic_error.
std::string_view WebFile(std::string_view name);
