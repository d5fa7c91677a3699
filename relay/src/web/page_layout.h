// The frame around every page: the document head, the stylesheet and the
// site header.
#pragma once

#include <string>
#include <string_view>

#include "web/markup.h"

// A whole page titled `title`, with `head` (extra elements of the head,
// such as a script) and `main` as its content. Its links are relative, so
// that the relay may serve under any path prefix: `root` leads from the
// page's folder back to the relay's ("../" for a page under /b/).
std::string RenderLayout(std::string_view title, const Markup& head, const Markup& main, std::string_view root = "");
