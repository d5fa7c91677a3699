/*
 * Turns the JSON body of an abuse report into a ReportForm and writes the JSON answer to it.
 * Parsing goes from syntax to shape to members, and the first step that fails decides which 400
 * message is returned.
 */
#include "web/report_json.h"

#include <boost/json.hpp>

#include "core/gbk_messages.h"

namespace json = boost::json;

namespace {

// The text member `name` of `object` into `target`; false when it is
// there and no text.
bool TakeText(const json::object& object, const char* name, std::string& target) {
  // A missing member leaves `target` untouched and counts as fine. A JSON null is there but is no
  // string, so it gives false.
  const json::value* value = object.if_contains(name);
  if (value == nullptr) return true;
  if (!value->is_string()) return false;
  target = std::string(value->get_string());
  return true;
}

}  // namespace

Checked<ReportForm> ParseReportJson(std::string_view body) {
  boost::system::error_code error;
  const json::value value = json::parse(body, error);
  // With an error_code, bad syntax is reported here rather than thrown, so it becomes a refusal
  // like the others.
  if (error) return Refusal{400, message::NotJson};
  const json::object* object = value.if_object();
  if (object == nullptr) return Refusal{400, message::NotJsonObject};
  ReportForm form;
  if (!TakeText(*object, "link", form.link) || !TakeText(*object, "reason", form.reason) ||
      !TakeText(*object, "contact", form.contact)) {
    return Refusal{400, message::BadRequest};
  }
  return form;
}

std::string ReportedJson(const std::string& code) { return json::serialize(json::object{{"reported", code}}); }
