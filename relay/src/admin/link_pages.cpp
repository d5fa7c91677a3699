/*
 * Answers the admin's requests about links. The GET pages collect figures from the store, turn a
 * StorageError into a 503 and hand the rest to a view. The POST handlers keep one order: check the
 * fields, change the store, answer 404 if it did not know the code, log, and then answer; a
 * StorageError passes through them to the caller. Block and unblock end in a redirect, so that
 * reloading the page does not send the form again.
 */
#include "admin/link_pages.h"

#include "admin/admin_fields.h"
#include "admin/admin_page.h"
#include "admin/link_view.h"
#include "admin/search_view.h"
#include "core/utf8_text.h"
#include "core/zone_time.h"
#include "service/link_details.h"
#include "storage/link_end.h"
#include "takedowns/abuse_desk.h"
#include "takedowns/link_search.h"
#include "takedowns/operator_blocks.h"

namespace {

// Used for a malformed code and for an unknown one; in the POST handlers the status tells them
// apart, 400 or 404.
constexpr const char NotALink[] = "没有这个短链，或代码不对（代码是 1 到 32 个字母和数字）。";

// Counted in the admin's zone, so that the visit days on the link page end on the day the admin
// calls today.
std::chrono::sys_days Today(const AdminServices& services) {
  return DayAtOffset(std::chrono::system_clock::now(), services.zoneOffset);
}

// The relative target leads from /admin/block to /admin/link, which holds while the form paths sit
// directly under /admin/.
HttpAnswer BackToLink(const std::string& code) { return AdminRedirect("./link?code=" + code); }

// The links of the search, one more than a page asked for so that a full
// page knows whether another follows; or why none were looked for.
std::vector<LinkListing> Search(TakedownStore& store, SearchResults& results, const std::string& after) {
  const ListingPage page(SearchPageSize + 1, after);
  switch (results.by) {
    case SearchBy::Code: {
      // Text that ReportedCode would change is refused, not looked up in its changed form.
      if (ReportedCode(results.wanted) != results.wanted) {
        results.problem = "短链代码是 1 到 32 个字母和数字。";
        return {};
      }
      // A code names at most one link, so nothing can follow the first page.
      if (!after.empty()) return {};
      auto link = store.Show(results.wanted);
      if (!link) return {};
      return {std::move(*link)};
    }
    case SearchBy::Text:
      return FindLinksHolding(store, results.wanted, page);
    case SearchBy::Creator:
      if (!IsCreatorMark(results.wanted)) {
        results.problem = "创建者标记是 16 位十六进制数字（0-9、a-f），如短链页上所示。";
        return {};
      }
      return store.ByCreator(results.wanted, page);
    // Host leaves the switch for the search below. There a missing result means the text is no
    // host name, while an empty list means that no link was found.
    case SearchBy::Host:
      break;
  }
  auto found = FindLinksOfHost(store, results.wanted, page);
  if (!found) {
    results.problem = "这不是一个网站名（按“网址中的文字”可以查找任意文字）。";
    return {};
  }
  return std::move(*found);
}

}  // namespace

HttpAnswer SearchPage(const AdminCall& call) {
  SearchResults results;
  const std::string by = FieldOf(call.query, "by");
  // Without `by` the default of SearchResults stands; an unknown value is refused and not taken
  // for the default.
  if (!by.empty()) {
    const auto parsed = ParseSearchBy(by);
    if (!parsed) return AdminMessagePage(400, "不认识的查找方式。", &call.session);
    results.by = *parsed;
  }
  results.wanted = std::string(TrimWhiteSpace(FieldOf(call.query, "q")));
  const std::string after = FieldOf(call.query, "after");
  // `after` is the code of the last link on the page before, so it must pass the same test as a
  // code searched for.
  if (!after.empty() && ReportedCode(after) != after) {
    return AdminMessagePage(400, "翻页的位置不是短链代码。", &call.session);
  }
  // Blank text reads nothing from the store, and the page is still rendered.
  if (!results.wanted.empty()) {
    try {
      results.links = Search(call.services.takedownStore, results, after);
    } catch (const StorageError& error) {
      return AdminMessagePage(503, std::string("数据库暂时无法查询：") + error.what(), &call.session);
    }
    // The extra link only shows that more follow. With a page size of 50, say, 51 found are cut to
    // 50 and the 50th code becomes nextAfter; 50 found leave nextAfter unset. Cutting must come
    // first, or back() would name the extra link and the next page would skip it.
    if (results.links.size() > SearchPageSize) {
      results.links.resize(SearchPageSize);
      results.nextAfter = results.links.back().code;
    }
  }
  return AdminPageAnswer(200, "查找短链", RenderSearch(results, call.services.zoneOffset), call.session);
}

HttpAnswer LinkPage(const AdminCall& call) {
  const auto code = CodeFieldOf(call.query);
  if (!code) return AdminMessagePage(404, NotALink, &call.session);
  AdminServices& services = call.services;
  TakedownStore& store = services.takedownStore;
  AdminLinkFigures figures;
  try {
    // Show comes first, so an unknown code ends in a 404 before reports and creator are read.
    auto link = store.Show(*code);
    if (!link) return AdminMessagePage(404, NotALink, &call.session);
    figures.link = std::move(*link);
    figures.reports = store.ReportsOf(*code);
    figures.creator = store.CreatorOf(*code).value_or(CreatorMark{});
    // Only a kept mark can be counted by; in the other states creatorLinks keeps its default.
    if (figures.creator.state == CreatorMark::State::Kept) {
      figures.creatorLinks = store.CountByCreator(figures.creator.mark);
    }
  } catch (const StorageError& error) {
    return AdminMessagePage(503, std::string("数据库暂时无法查询：") + error.what(), &call.session);
  }
  // The visits as the + page counts them, the ones not yet written with
  // them; a link without them still shows the rest.
  const auto today = Today(services);
  if (const auto details = services.service.Figures(*code, today); details.ok()) {
    figures.days = LastDays(details.value().visits, today);
    switch (details.value().ending.reason) {
      case EndReason::Expired:
        figures.ended = "有效期已过";
        break;
      case EndReason::VisitsUsedUp:
        figures.ended = "访问次数已用完";
        break;
      // `ended` stays unset, and the view then writes no ending.
      case EndReason::None:
        break;
    }
  }
  // Asked by address, apart from the link's own block: a link that is not blocked itself can still
  // have its site refused.
  if (const auto hostBlock = services.service.HostBlockOf(figures.link.address)) figures.hostBlock = hostBlock->reason;
  return AdminPageAnswer(200, "短链 " + *code, RenderAdminLink(figures, call.session, services.zoneOffset),
                         call.session);
}

HttpAnswer BlockLink(const AdminCall& call) {
  const auto code = CodeFieldOf(call.form);
  if (!code) return AdminMessagePage(400, NotALink, &call.session);
  const auto reason = CheckedBlockReason(FieldOf(call.form, "reason"));
  // Checked before the store is called, so a refused reason leaves the link as it was.
  if (!reason) return AdminMessagePage(400, "理由只能是一行文字，至多 500 字节。", &call.session);
  const BlockChange change = call.services.takedownStore.Block({*code}, *reason);
  if (!change.unknown.empty()) return AdminMessagePage(404, NotALink, &call.session);
  // Blocking twice is no error. The parentheses let the report count follow either wording, as in
  // "block a1: blocked already, closed 2 report(s)".
  LogAdminAction(call.session, (change.changed.empty() ? "block " + *code + ": blocked already" : "blocked " + *code) +
                                   ", closed " + std::to_string(change.reportsClosed) + " report(s)");
  return BackToLink(*code);
}

HttpAnswer UnblockLink(const AdminCall& call) {
  const auto code = CodeFieldOf(call.form);
  if (!code) return AdminMessagePage(400, NotALink, &call.session);
  const BlockChange change = call.services.takedownStore.Unblock({*code});
  if (!change.unknown.empty()) return AdminMessagePage(404, NotALink, &call.session);
  LogAdminAction(call.session, change.changed.empty() ? "unblock " + *code + ": not blocked" : "unblocked " + *code);
  return BackToLink(*code);
}

HttpAnswer BlockCreator(const AdminCall& call) {
  const auto code = CodeFieldOf(call.form);
  if (!code) return AdminMessagePage(400, NotALink, &call.session);
  const auto reason = CheckedBlockReason(FieldOf(call.form, "reason"));
  if (!reason) return AdminMessagePage(400, "理由只能是一行文字，至多 500 字节。", &call.session);
  const CreatorBlock block = BlockLinksOfCreator(call.services.takedownStore, *code, *reason);
  // Both this test and the next must pass before the mark is read for the log: no creator at all
  // means an unknown code, another state than Kept means there is no mark to go by.
  if (!block.creator) return AdminMessagePage(404, NotALink, &call.session);
  if (block.creator->state != CreatorMark::State::Kept) {
    return AdminMessagePage(409, "这个短链没有创建者标记，无法按创建者屏蔽。", &call.session);
  }
  // With five links of the creator, three of them blocked before, the log says 2 blocked and 3
  // blocked already.
  LogAdminAction(call.session, "blocked " + std::to_string(block.change.changed.size()) + " link(s) of creator " +
                                   block.creator->mark + " (of " + *code + "), " +
                                   std::to_string(block.change.unchanged.size()) + " blocked already, closed " +
                                   std::to_string(block.change.reportsClosed) + " report(s)");
  return BackToLink(*code);
}

HttpAnswer DeleteLink(const AdminCall& call) {
  const auto code = CodeFieldOf(call.form);
  if (!code) return AdminMessagePage(400, NotALink, &call.session);
  TakedownStore& store = call.services.takedownStore;
  // The first POST comes without confirmed=yes and only reads the link; the form on the
  // confirmation page posts here again with it, and that request deletes.
  if (FieldOf(call.form, "confirmed") != "yes") {
    const auto link = store.Show(*code);
    if (!link) return AdminMessagePage(404, NotALink, &call.session);
    return AdminPageAnswer(200, "确认删除", RenderDeleteConfirmation(*link, call.session), call.session);
  }
  const DeleteChange change = store.Delete({*code});
  if (!change.unknown.empty()) return AdminMessagePage(404, NotALink, &call.session);
  LogAdminAction(call.session, change.deleted.empty() ? "delete " + *code + ": deleted already" : "deleted " + *code);
  // Answered with a page of its own, since after a deletion the link's page has nothing to go back
  // to.
  Markup main = Markup::Trusted("<h1>已删除</h1>\n<p id=\"deleted\">短链 <code>");
  main += Markup::Text(*code);
  main += Markup::Trusted("</code> 已永久删除。</p>\n<p><a href=\"./search\">查找短链</a></p>\n");
  return AdminPageAnswer(200, "已删除", main, call.session);
}
