#include "web/page_layout.h"

#include "web/web_files.h"

std::string RenderLayout(std::string_view title, const Markup& head, const Markup& main) {
  return FillTemplate(WebFile("layout.html"), {{"title", Markup::Text(title)}, {"head", head}, {"main", main}}).html();
}
