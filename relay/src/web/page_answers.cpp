#include "web/page_answers.h"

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

HttpAnswer BulkPageAnswer(const BulkPageView& view) {
  HttpAnswer answer = HtmlAnswer(view.refusal ? view.refusal->status : 200, RenderBulkPage(view));
  return view.refusal ? WithRetryAfter(std::move(answer), *view.refusal) : answer;
}

HttpAnswer RefusalPageAnswer(const Refusal& refusal) {
  return WithRetryAfter(HtmlAnswer(refusal.status, RenderRefusalPage(refusal)), refusal);
}

HttpAnswer JsonRefusalAnswer(const Refusal& refusal) {
  return WithRetryAfter(JsonAnswer(refusal.status, ErrorJson(refusal)), refusal);
}

HttpAnswer ReportPageAnswer(const ReportPageView& view) {
  HttpAnswer answer = HtmlAnswer(view.refusal ? view.refusal->status : 200, RenderReportPage(view));
  return view.refusal ? WithRetryAfter(std::move(answer), *view.refusal) : answer;
}
