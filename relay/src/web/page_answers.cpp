#include "web/page_answers.h"

#include "core/refusal_reason.h"
#include "web/api_json.h"
#include "web/info_page.h"
#include "web/page_headers.h"

HttpAnswer PageAnswer(int status, std::string_view contentType, std::string body) {
  HttpAnswer answer;
  answer.status = status;
  answer.contentType = contentType;
  answer.body = std::move(body);
  for (const HeaderField& field : PageSecurityHeaders) answer.headers.emplace_back(field.name, field.value);
  return answer;
}

HttpAnswer HtmlAnswer(int status, std::string html) { return PageAnswer(status, HtmlType, std::move(html)); }

HttpAnswer JsonAnswer(int status, std::string json) { return PageAnswer(status, JsonType, std::move(json)); }

namespace {

// `answer` as the refusal it is: its reason noted, as RefusalAnswer notes
// the GBK line's, and its Retry-After.
HttpAnswer Refused(HttpAnswer answer, const Refusal& refusal) {
  answer.note.refusal = RefusalReason(refusal);
  return WithRetryAfter(std::move(answer), refusal);
}

// A page of a form, with the refusal of what was posted to it, if any.
HttpAnswer FormPageAnswer(const std::optional<Refusal>& refusal, std::string html) {
  HttpAnswer answer = HtmlAnswer(refusal ? refusal->status : 200, std::move(html));
  return refusal ? Refused(std::move(answer), *refusal) : answer;
}

}  // namespace

HttpAnswer BulkPageAnswer(const BulkPageView& view) { return FormPageAnswer(view.refusal, RenderBulkPage(view)); }

HttpAnswer RefusalPageAnswer(const Refusal& refusal) {
  return Refused(HtmlAnswer(refusal.status, RenderRefusalPage(refusal)), refusal);
}

HttpAnswer JsonRefusalAnswer(const Refusal& refusal) {
  return Refused(JsonAnswer(refusal.status, ErrorJson(refusal)), refusal);
}

HttpAnswer ReportPageAnswer(const ReportPageView& view) {
  return FormPageAnswer(view.refusal, RenderReportPage(view));
}
