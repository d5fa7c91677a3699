// The files that the pages load, served under /static/, and the two that
// browsers and crawlers ask every site for: /favicon.ico and /robots.txt.
#pragma once

#include <optional>
#include <string_view>

struct StaticFile {
  std::string_view contentType;
  std::string_view body;
};

// The file served at `path` ("/static/bulk.js", "/robots.txt"), if there
// is one.
std::optional<StaticFile> FindStaticFile(std::string_view path);
