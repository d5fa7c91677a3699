/*
 * Finds an embedded file by comparing its exact name with each entry in turn.
 */
#include "web/web_files.h"

#include <stdexcept>
#include <string>

std::string_view WebFile(std::string_view name) {
  for (const WebFileEntry& file : EmbeddedWebFiles()) {
    if (file.name == name) return file.content;
  }
  throw std::logic_error("no embedded web file " + std::string(name));
}
