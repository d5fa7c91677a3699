/*
 * Builds the HTML answers and redirects of the admin listener. A page's main part goes through
 * Frame into the layout template and through Html into an answer, and pages and redirects alike
 * end in WithAdminHeaders. Fixed tags enter the markup through Markup::Trusted, values through
 * Markup::Text.
 */
#include "admin/admin_page.h"

#include <algorithm>

#include "core/relay_log.h"
#include "web/web_files.h"

namespace {

std::string Frame(std::string_view title, const Markup& nav, const Markup& main) {
  return FillTemplate(WebFile("admin_layout.html"), {{"title", Markup::Text(title)}, {"nav", nav}, {"main", main}})
      .html();
}

HttpAnswer Html(int status, std::string body) {
  HttpAnswer answer;
  answer.status = status;
  answer.contentType = HtmlType;
  answer.body = std::move(body);
  return WithAdminHeaders(std::move(answer));
}

}  // namespace

HttpAnswer WithAdminHeaders(HttpAnswer answer) {
  for (const HeaderField& field : AdminHeaders) {
    // The old headers of that name go first, so an answer that passes here twice still carries one
    // of each. Names are compared as spelled, so a handler that sets one of these must write it as
    // AdminHeaders does.
    std::erase_if(answer.headers, [&field](const auto& header) { return header.first == field.name; });
    answer.headers.emplace_back(field.name, field.value);
  }
  return answer;
}

HttpAnswer AdminPageAnswer(int status, std::string_view title, const Markup& main, const AdminSession& session) {
  const Markup nav = FillTemplate(WebFile("admin_nav.html"), {{"csrf", CsrfField(session)}});
  return Html(status, Frame(title, nav, main));
}

HttpAnswer SignedOutPageAnswer(int status, std::string_view title, const Markup& main) {
  return Html(status, Frame(title, Markup(), main));
}

Markup CsrfField(const AdminSession& session) {
  Markup field = Markup::Trusted("<input type=\"hidden\" name=\"");
  field += Markup::Text(CsrfFieldName);
  field += Markup::Trusted("\" value=\"");
  field += Markup::Text(session.csrfToken);
  field += Markup::Trusted("\">");
  return field;
}

Markup AdminForm(std::string_view action, const AdminSession& session, const Markup& fields,
                 const Markup& attributes) {
  Markup form = Markup::Trusted("<form method=\"post\" action=\"");
  form += Markup::Text(action);
  form += Markup::Trusted("\"");
  // The right side is joined first, space and attributes, and then added to the form; the space
  // parts them from the quote that closes the action.
  if (!attributes.html().empty()) form += Markup::Trusted(" ") += attributes;
  form += Markup::Trusted(">");
  form += CsrfField(session);
  form += fields;
  form += Markup::Trusted("</form>");
  return form;
}

HttpAnswer AdminRedirect(std::string_view location) {
  HttpAnswer answer;
  // After a 303 the browser fetches the location with GET, so reloading the page it lands on does
  // not post the form again.
  answer.status = 303;
  answer.headers.emplace_back("Location", std::string(location));
  return WithAdminHeaders(std::move(answer));
}

HttpAnswer AdminMessagePage(int status, std::string_view message, const AdminSession* session) {
  Markup main = Markup::Trusted("<h1>无法完成</h1>\n<p class=\"notice\" role=\"alert\">");
  main += Markup::Text(message);
  main += Markup::Trusted("</p>\n<p><a href=\"./\">回到概览</a></p>");
  if (session != nullptr) return AdminPageAnswer(status, "无法完成", main, *session);
  return SignedOutPageAnswer(status, "无法完成", main);
}

void LogAdminAction(const AdminSession& session, const std::string& what) {
  LogLine("admin at " + session.client + ": " + what);
}
