/*
 * Builds HTML by joining pieces that are already Markup. Text escapes, Link wraps escaped text in
 * an anchor where the scheme allows it, and FillTemplate sets finished pieces into a page in one
 * pass.
 */
#include "web/markup.h"

#include <stdexcept>
#include <vector>

#include "core/ascii_text.h"
#include "core/utf8_repair.h"

// The switch can go byte by byte, as no byte of a multi-byte UTF-8 character is below 0x80. Text
// already escaped is escaped again: `&lt;` becomes `&amp;lt;`.
Markup Markup::Text(std::string_view text) {
  const std::string valid = RepairUtf8(text);
  std::string html;
  html.reserve(valid.size() + valid.size() / 8);
  for (char c : valid) {
    switch (c) {
      case '&': html += "&amp;"; break;
      case '<': html += "&lt;"; break;
      case '>': html += "&gt;"; break;
      case '"': html += "&quot;"; break;
      case '\'': html += "&#39;"; break;
      default: html += c;
    }
  }
  return Markup(std::move(html));
}

Markup Markup::Link(std::string_view link, const Markup& attributes) {
  const std::string scheme = LowerAscii(link.substr(0, link.find(':')));
  if (scheme != "http" && scheme != "https") return Text(link);
  Markup anchor = Trusted("<a href=\"");
  anchor += Text(link);
  anchor += Trusted("\"");
  if (!attributes.html().empty()) {
    anchor += Trusted(" ");
    anchor += attributes;
  }
  anchor += Trusted(">");
  anchor += Text(link);
  anchor += Trusted("</a>");
  return anchor;
}

Markup FillTemplate(std::string_view page, std::initializer_list<TemplateSlot> slots) {
  std::vector<bool> used(slots.size(), false);
  std::string html;
  html.reserve(page.size());
  while (true) {
    const size_t open = page.find("{{");
    html += page.substr(0, open);
    if (open == std::string_view::npos) break;
    const size_t close = page.find("}}", open);
    if (close == std::string_view::npos) throw std::logic_error("template slot not closed");
    const std::string_view name = page.substr(open + 2, close - open - 2);
    size_t index = 0;
    for (const TemplateSlot& slot : slots) {
      if (slot.name == name) break;
      ++index;
    }
    if (index == slots.size()) throw std::logic_error("template slot without a value: " + std::string(name));
    // A value is not searched again, so a `{{code}}` in a user's text stays as it is.
    html += (slots.begin() + index)->value.html();
    used[index] = true;
    page.remove_prefix(close + 2);
  }
  // Two slots of one name end here too: the search stops at the first, and the second is never
  // marked.
  for (size_t i = 0; i < used.size(); ++i) {
    if (!used[i]) throw std::logic_error("value for no template slot: " + std::string((slots.begin() + i)->name));
  }
  return Markup::Trusted(html);
}
