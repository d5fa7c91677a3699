/*
 * Looks up form fields by name, and takes a code only when ReportedCode hands it back unchanged,
 * never a corrected one.
 */
#include "admin/admin_fields.h"

#include "takedowns/abuse_desk.h"

std::string FieldOf(const FormFields& fields, std::string_view name) {
  const auto found = fields.find(name);
  return found == fields.end() ? std::string() : found->second;
}

std::optional<std::string> CodeFieldOf(const FormFields& fields) {
  std::string code = FieldOf(fields, "code");
  if (code.empty() || ReportedCode(code) != code) return std::nullopt;
  return code;
}
