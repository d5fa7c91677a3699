// HTML that is safe to send: text only ever enters a page escaped, through
// Markup::Text, and the only unescaped HTML is the relay's own templates.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class Markup {
 public:
  Markup() = default;

  // `text` as HTML text or as the value of a quoted attribute: < > & " '
  // escaped, bytes that are not UTF-8 replaced by U+FFFD.
  static Markup Text(std::string_view text);

  static Markup Number(std::int64_t value) { return Markup(std::to_string(value)); }

  // HTML written by the relay itself (templates, literals); never outside
  // input.
  static Markup Trusted(std::string_view html) { return Markup(std::string(html)); }

  // `link` as a link if it is an http or https address, else as text; so
  // that no javascript: or data: address ever becomes clickable.
  // `attributes` go into the <a> tag.
  static Markup Link(std::string_view link, const Markup& attributes = Markup());

  Markup& operator+=(const Markup& more) {
    html_ += more.html_;
    return *this;
  }

  const std::string& html() const { return html_; }

 private:
  explicit Markup(std::string html) : html_(std::move(html)) {}

  std::string html_;
};

struct TemplateSlot {
  std::string_view name;
  Markup value;
};

// `page` with every "{{name}}" replaced by the slot of that name. A name
// without a slot, or a slot whose name does not appear, is a mistake in
// the relay's own templates and throws std::logic_error.
Markup FillTemplate(std::string_view page, std::initializer_list<TemplateSlot> slots);
