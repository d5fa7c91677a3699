/*
 * Picks the shape of a refusal from its route's rule and, where the rule leaves a choice, from the
 * status and the request. RefusalFor decides between line, page and JSON; PageOf then tries the
 * blocked, expired and form pages in turn before the plain one.
 */
#include "routes/refusal_form.h"

#include "core/gbk_messages.h"
#include "core/refusal_reason.h"
#include "http/accept_header.h"
#include "web/info_page.h"
#include "web/page_answers.h"
#include "web/takedown_pages.h"

namespace {

// A browser opening a page of one path segment: the pages' links are
// relative to the folder of the request, and deeper a page would lose its
// stylesheet.
bool WantsPage(const RelayRequest& request) {
  // The search starts at 1 to pass over the leading slash: "/abc" has no other and may get a page,
  // "/b/abc" has one at 2 and gets the line.
  return (request.method == "GET" || request.method == "HEAD") && request.path.find('/', 1) == std::string::npos &&
         AcceptsHtml(request.accept);
}

HttpAnswer PageOf(Resource resource, const RelayRequest& request, const Refusal& refusal, const LinkBlock* block) {
  if (block != nullptr) {
    HttpAnswer answer = HtmlAnswer(refusal.status, RenderBlockedPage(block->reason));
    // The page is rendered from the block alone, so the reason is noted by hand; left empty, it
    // would be counted as "other".
    answer.note.refusal = RefusalReason(refusal);
    return answer;
  }
  if (resource == Resource::Link && refusal.message == message::LinkExpired) {
    // The path is the code alone (WantsPage).
    HttpAnswer answer = HtmlAnswer(refusal.status, RenderExpiredPage(request.path.substr(1)));
    answer.note.refusal = RefusalReason(refusal);
    return answer;
  }
  if (resource == Resource::BulkPage) {
    BulkPageView view;
    view.refusal = refusal;
    return BulkPageAnswer(view);
  }
  if (resource == Resource::ReportPage) {
    ReportPageView view;
    view.refusal = refusal;
    return ReportPageAnswer(view);
  }
  return RefusalPageAnswer(refusal);
}

}  // namespace

HttpAnswer RefusalFor(Resource resource, const RelayRequest& request, const Refusal& refusal, const LinkBlock* block) {
  switch (RuleOf(resource).refusalShape) {
    case RefusalShape::Line: return RefusalAnswer(refusal);
    case RefusalShape::LineOrBrowserPage: {
      const bool gone = refusal.status == 404 || refusal.status == 410;
      return gone && WantsPage(request) ? PageOf(resource, request, refusal, block) : RefusalAnswer(refusal);
    }
    case RefusalShape::Page: return PageOf(resource, request, refusal, nullptr);
    case RefusalShape::Json: return JsonRefusalAnswer(refusal);
  }
  // Reached only by a shape that none of the cases names.
  return RefusalAnswer(refusal);
}
