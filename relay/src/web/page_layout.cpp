/*
 * Fills the shared layout template with a page's parts: the title and paths go in as text, `head`
 * and `main` as the markup they already are.
 */
#include "web/page_layout.h"

#include "web/web_files.h"

// An empty `root` becomes "./" for `home`, because an empty relative reference means the current
// page, not its folder.
std::string RenderLayout(std::string_view title, const Markup& head, const Markup& main, std::string_view root) {
  return FillTemplate(WebFile("layout.html"), {{"title", Markup::Text(title)},
                                               {"root", Markup::Text(root)},
                                               {"home", Markup::Text(root.empty() ? "./" : root)},
                                               {"head", head},
                                               {"main", main}})
      .html();
}
