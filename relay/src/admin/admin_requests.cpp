/*
 * Takes a request through Match, AnswerWithoutWaiting and Answer, in that order. Match works from
 * the request's head: it settles who the client is, refuses those not let in, and names a row of
 * rows_ by its index. AnswerWithoutWaiting deals with wrong paths and methods, posts from other
 * sites, static files and the home redirect. What it leaves goes to Answer, which signs the admin
 * in, or asks for an open session and, of a POST, its form token before a page's handler runs. The
 * sessions and the count of wrong passwords are kept here between requests.
 */
#include "admin/admin_requests.h"

#include "addresses/client_key.h"
#include "addresses/forwarded_client.h"
#include "admin/admin_page.h"
#include "admin/admin_password.h"
#include "admin/session_cookie.h"
#include "core/ascii_text.h"
#include "core/gbk_messages.h"
#include "core/relay_log.h"
#include "http/request_framing.h"
#include "routes/cross_site.h"
#include "routes/route_table.h"
#include "web/static_files.h"
#include "web/web_files.h"

namespace {

constexpr std::string_view FormMediaType = "application/x-www-form-urlencoded";
constexpr const char* SignInLocation = "./signin";
constexpr const char* OverviewLocation = "./";
const std::string OverviewPath = std::string(AdminPathRoot) + "/";

std::string PathUnder(std::string_view name) { return OverviewPath + std::string(name); }

bool IsForm(std::string_view contentType) {
  // Parameters after the semicolon and letter case do not count:
  // "Application/X-WWW-Form-Urlencoded; charset=UTF-8" is a form. Without a semicolon find gives
  // npos, and substr takes the whole value.
  return LowerAscii(TrimAsciiSpace(contentType.substr(0, contentType.find(';')))) == FormMediaType;
}

std::string QueryOf(std::string_view target) {
  const size_t question = target.find('?');
  return question == std::string_view::npos ? "" : std::string(target.substr(question + 1));
}

// The last value of a list header ("https" of "http, https"): the proxy
// nearest the relay wrote it.
std::string_view LastListValue(std::string_view values) {
  const size_t comma = values.rfind(',');
  return TrimAsciiSpace(comma == std::string_view::npos ? values : values.substr(comma + 1));
}

HttpAnswer SignInPageWith(int status, std::string_view notice) {
  Markup noticeMarkup;
  if (!notice.empty()) {
    noticeMarkup = Markup::Trusted("<p class=\"notice\" role=\"alert\" id=\"sign-in-notice\">");
    noticeMarkup += Markup::Text(notice);
    noticeMarkup += Markup::Trusted("</p>\n");
  }
  return SignedOutPageAnswer(status, "登录", FillTemplate(WebFile("admin_signin.html"), {{"notice", noticeMarkup}}));
}

// `answer` with what the access log and the metrics say of it.
HttpAnswer Noted(const RequestMatch& match, HttpAnswer answer) {
  answer.note.route = match.note.route;
  answer.note.client = match.note.client;
  // An error answer that named no reason of its own is still noted as a refusal; reasons set
  // earlier, such as "admin_form_token", are kept.
  if (answer.status >= 400 && answer.note.refusal.empty()) answer.note.refusal = "other";
  return answer;
}

HttpAnswer WaitAnswer(std::chrono::seconds wait) {
  // Rounded up, so that the page never names too short a wait: 61 s gives (61 + 59) / 60 = 2
  // minutes, 60 s gives 1. Retry-After carries the exact seconds.
  const long minutes = static_cast<long>((wait.count() + 59) / 60);
  HttpAnswer answer = SignInPageWith(429, "密码错误次数过多，请 " + std::to_string(minutes) + " 分钟后再试。");
  answer.headers.emplace_back("Retry-After", std::to_string(wait.count()));
  answer.note.refusal = "admin_sign_in_wait";
  return answer;
}

}  // namespace

AdminRequests::AdminRequests(AdminServices services, AdminAccess access, std::vector<AdminRoute> pages,
                             AdminSessions::Now now)
    : services_(services), access_(std::move(access)), sessions_(now), throttle_(now) {
  // A match holds the index of its row, so rows_ must keep its order once the constructor is done.
  rows_.push_back({"GET", PathUnder("signin"), Kind::SignInPage, nullptr});
  rows_.push_back({"POST", PathUnder("signin"), Kind::SignIn, nullptr});
  rows_.push_back({"POST", PathUnder("signout"), Kind::SignOut, nullptr});
  rows_.push_back({"GET", "/", Kind::Home, nullptr});
  rows_.push_back({"GET", std::string(AdminPathRoot), Kind::Home, nullptr});
  // The pages come after the listener's own rows, and Match takes the first row that fits: a page
  // with the method and path of one above would not be reached.
  for (AdminRoute& page : pages) {
    rows_.push_back({std::string(page.method), std::string(page.path), Kind::Page, std::move(page.handler)});
  }
}

RequestMatch AdminRequests::Match(const RelayRequest& head) const {
  RequestMatch match;
  match.note.route = "admin";
  // This client, not the address of the connection, is what the allowed list, the sign-in limit
  // and the log go by.
  match.note.client = ForwardedClient(head.client, head.forwardedFor, access_.trustedProxies);
  match.bodyLimit = MaxBodyBytes;
  const std::string& client = match.note.client;
  if (!IsLoopbackClient(client) && !access_.allowed.contains(client)) {
    // As if nothing were here; the connection ends with it.
    match.refusal = WithAdminHeaders(RefusalAnswer({404, message::NotFound}));
    match.refusal->closeConnection = true;
    return match;
  }
  // HEAD finds the rows of GET; the rows themselves never name HEAD.
  const std::string_view method = head.method == "HEAD" ? std::string_view("GET") : std::string_view(head.method);
  bool pathKnown = false;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].path != head.path) continue;
    // A path found under another method only is answered 405 further on, not 404.
    pathKnown = true;
    if (rows_[i].method != method) continue;
    match.outcome = RequestMatch::Outcome::Handled;
    match.route = static_cast<int>(i);
    break;
  }
  if (match.outcome != RequestMatch::Outcome::Handled) {
    if (pathKnown) {
      match.outcome = RequestMatch::Outcome::MethodNotAllowed;
    } else if (method == "GET" && FindStaticFile(head.path)) {
      match.outcome = RequestMatch::Outcome::Handled;
      // No row has this index, so RowOf gives null, and that tells MakeAnswerWithoutWaiting to
      // look for the file.
      match.route = -1;
    }
  }
  // Asked only of a POST that has a row, so that a wrong path or method keeps its own answer
  // whatever the content type.
  if (head.method == "POST" && match.outcome == RequestMatch::Outcome::Handled && !IsForm(head.contentType)) {
    match.refusal = AdminMessagePage(415, "只接受表单提交。", nullptr);
    match.refusal->closeConnection = true;
  }
  return match;
}

HttpAnswer AdminRequests::BodyTooLarge(const RelayRequest&, const RequestMatch&) const {
  // The session has not been looked up at this point, so the page is the signed-out one.
  HttpAnswer answer = AdminMessagePage(413, "提交的内容太长。", nullptr);
  answer.closeConnection = true;
  return answer;
}

const AdminRequests::Row* AdminRequests::RowOf(const RequestMatch& match) const {
  if (match.route < 0 || static_cast<size_t>(match.route) >= rows_.size()) return nullptr;
  return &rows_[static_cast<size_t>(match.route)];
}

std::optional<HttpAnswer> AdminRequests::AnswerWithoutWaiting(const RelayRequest& request, const RequestMatch& match) {
  auto answer = MakeAnswerWithoutWaiting(request, match);
  if (answer) answer = Noted(match, std::move(*answer));
  return answer;
}

// Returns nullopt for what needs a password check, a session or a page's handler; Answer takes
// those.
std::optional<HttpAnswer> AdminRequests::MakeAnswerWithoutWaiting(const RelayRequest& request,
                                                                  const RequestMatch& match) {
  switch (match.outcome) {
    case RequestMatch::Outcome::NotFound: return AdminMessagePage(404, "没有这个页面。", nullptr);
    case RequestMatch::Outcome::MethodNotAllowed: {
      HttpAnswer answer = AdminMessagePage(405, "这个页面不接受这种请求。", nullptr);
      std::string allow;
      for (const Row& row : rows_) {
        if (row.path != request.path) continue;
        if (!allow.empty()) allow += ", ";
        // The path's rows are joined in table order: a PUT to the sign-in path gets "GET, HEAD,
        // POST", one to "/admin/block" gets "POST".
        allow += row.method == "GET" ? "GET, HEAD" : row.method;
      }
      answer.headers.emplace_back("Allow", allow);
      return answer;
    }
    case RequestMatch::Outcome::Handled: break;
  }
  // Checked before any row is looked at, so it covers the sign-in too, which has no session yet
  // and so no form token to compare.
  if (request.method == "POST" && IsCrossSite(request.origin, request.fetchSite, request.host)) {
    LogLine("admin post from another site refused, from " + match.note.client);
    return AdminMessagePage(403, "拒绝来自其他网站的提交。", nullptr);
  }
  const Row* row = RowOf(match);
  if (row == nullptr) {
    // Match gave out the index -1 only after FindStaticFile had found this same path, so the file
    // is there to dereference.
    const auto file = FindStaticFile(request.path);
    HttpAnswer answer;
    answer.contentType = std::string(file->contentType);
    answer.body = std::string(file->body);
    return WithAdminHeaders(std::move(answer));
  }
  if (row->kind == Kind::Home) return AdminRedirect(OverviewPath);
  return std::nullopt;
}

HttpAnswer AdminRequests::Answer(const RelayRequest& request, const RequestMatch& match) {
  // There is a row here only because AnswerWithoutWaiting has already answered the matches without
  // one; Answer must not be called for those.
  const Row& row = *RowOf(match);
  HttpAnswer answer;
  try {
    switch (row.kind) {
      case Kind::SignInPage: answer = SignInPage(request); break;
      case Kind::SignIn: answer = SignIn(request, match.note.client); break;
      default: answer = AnswerSignedIn(request, match, row); break;
    }
  } catch (const std::exception& error) {
    // The error's text goes to the log alone; the page says only that the request failed.
    LogLine(std::string("admin request failed: ") + error.what());
    answer = AdminMessagePage(500, "服务器出错，没有完成。", nullptr);
  }
  return Noted(match, WithAdminHeaders(std::move(answer)));
}

HttpAnswer AdminRequests::SignInPage(const RelayRequest& request) {
  const auto id = CookieValue(request.cookie, SessionCookieName);
  if (id && sessions_.Touch(*id)) return AdminRedirect(OverviewLocation);
  return SignInPageWith(200, "");
}

HttpAnswer AdminRequests::SignIn(const RelayRequest& request, const std::string& client) {
  const std::string key = ClientKey(client);
  // Asked before the password is read: while a client has to wait, even the right password is not
  // tried, and no Argon2 run is spent on it.
  if (const auto wait = throttle_.WaitLeft(key); wait.count() > 0) {
    LogLine("admin sign-in from " + client + " refused: too many wrong passwords, " + std::to_string(wait.count()) +
            " s to wait");
    return WaitAnswer(wait);
  }
  const auto form = ParseForm(request.body);
  const auto password = form ? form->find("password") : FormFields::const_iterator();
  // The order of the tests matters: without a form the iterator is a default one that must not be
  // compared or followed. An empty password is turned away here without counting as a wrong one.
  if (!form || password == form->end() || password->second.empty()) return SignInPageWith(400, "请输入密码。");
  if (!AdminPasswordMatches(access_.passwordHash, password->second)) {
    const bool lockedOut = throttle_.Failed(key);
    LogLine("admin sign-in from " + client + " refused: wrong password" +
            (lockedOut ? "; it has to wait " + std::to_string(SignInLockout.count()) + " minutes" : ""));
    // The attempt that starts the wait is itself answered 429 with the full time, not 403.
    if (lockedOut) return WaitAnswer(std::chrono::duration_cast<std::chrono::seconds>(SignInLockout));
    HttpAnswer answer = SignInPageWith(403, "密码不对。");
    answer.note.refusal = "admin_wrong_password";
    return answer;
  }
  throttle_.Succeeded(key);
  const AdminSessions::Opened opened = sessions_.Open();
  LogLine("admin signed in from " + client);
  HttpAnswer answer = AdminRedirect(OverviewLocation);
  answer.headers.emplace_back("Set-Cookie", SessionCookie(opened.id, CameOverHttps(request)));
  return answer;
}

HttpAnswer AdminRequests::AnswerSignedIn(const RelayRequest& request, const RequestMatch& match, const Row& row) {
  const auto id = CookieValue(request.cookie, SessionCookieName);
  // Touch gives the session's form token, or nullopt when the id names no open session. A token
  // therefore implies an id, which the sign-out below relies on.
  const auto token = id ? sessions_.Touch(*id) : std::nullopt;
  if (!token) {
    HttpAnswer answer = AdminRedirect(SignInLocation);
    // A cookie of a session ended, or of another relay process, is dropped.
    if (id) answer.headers.emplace_back("Set-Cookie", EndedSessionCookie(CameOverHttps(request)));
    return answer;
  }
  const AdminSession session{*token, match.note.client};
  FormFields form;
  if (request.method == "POST") {
    auto parsed = ParseForm(request.body);
    const auto given = parsed ? parsed->find(CsrfFieldName) : FormFields::iterator();
    // Signing out is a POST as well, so it passes this check too. The token is compared with that
    // of the session the cookie names, so one from an earlier session does not pass.
    if (!parsed || given == parsed->end() || !TokensMatch(session.csrfToken, given->second)) {
      LogLine("admin post to " + request.path + " from " + session.client + " refused: no valid form token");
      HttpAnswer answer = AdminMessagePage(403, "表单已失效：请重新打开页面再提交。", &session);
      answer.note.refusal = "admin_form_token";
      return answer;
    }
    // Moved only now that the iterator into the parsed form is done with. For a GET the form stays
    // empty, and its handler gets it that way.
    form = std::move(*parsed);
  }
  if (row.kind == Kind::SignOut) {
    sessions_.Close(*id);
    LogAdminAction(session, "signed out");
    HttpAnswer answer = AdminRedirect(SignInLocation);
    answer.headers.emplace_back("Set-Cookie", EndedSessionCookie(CameOverHttps(request)));
    return answer;
  }
  const auto query = ParseForm(QueryOf(request.target));
  if (!query) return AdminMessagePage(400, "地址里的参数无法读取。", &session);
  // Only rows of Kind::Page come this far; the others hold a null handler and have been answered
  // before.
  return row.handler(AdminCall{request, session, services_, *query, form});
}

bool AdminRequests::CameOverHttps(const RelayRequest& request) const {
  // Asks whether the connection itself comes from a trusted proxy, since anyone else could write
  // the header at will. Of "https, http" the last value counts, so that is not HTTPS.
  return access_.trustedProxies.contains(CanonicalIpAddress(request.client).value_or(request.client)) && LowerAscii(LastListValue(request.forwardedProto)) == "https";
}
