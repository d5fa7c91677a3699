/*
 * Maps a fixed table of request paths to embedded files and their content types. A request path is
 * only compared with the table and never used as a file name.
 */
#include "web/static_files.h"

#include <array>

#include "web/web_files.h"

namespace {

struct StaticRoute {
  std::string_view path;
  std::string_view file;  // in relay/web/
  std::string_view contentType;
};

constexpr std::array<StaticRoute, 4> StaticRoutes = {{
    {"/static/bulk.js", "bulk.js", "text/javascript; charset=utf-8"},
    {"/static/pages.css", "pages.css", "text/css; charset=utf-8"},
    {"/favicon.ico", "favicon.ico", "image/vnd.microsoft.icon"},
    {"/robots.txt", "robots.txt", "text/plain; charset=utf-8"},
}};

}  // namespace

std::optional<StaticFile> FindStaticFile(std::string_view path) {
  for (const StaticRoute& route : StaticRoutes) {
    // The result holds views, not copies. A file listed in the table but not embedded makes
    // WebFile throw rather than look like an unknown path.
    if (route.path == path) return StaticFile{route.contentType, WebFile(route.file)};
  }
  return std::nullopt;
}
