// The admin listener's handler: it answers the admin pages and nothing
// else. Before any page's handler runs, it has checked that the client
// may reach the admin listener at all, that the request carries an open
// session (else 303 to the sign-in page), and of a POST that it came from
// the admin's own pages: no other site's Origin or Sec-Fetch-Site, and the
// session's form token (403 otherwise, nothing done). Signing in, out and
// the guessing limit are its own.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "admin/admin_routes.h"
#include "admin/admin_sessions.h"
#include "admin/sign_in_throttle.h"
#include "http/request_handler.h"

struct AdminAccess {
  std::string passwordHash;  // the Argon2id line of --admin-password-file
  // Clients besides loopback that the admin listener answers (canonical IP
  // addresses, as counted after a trusted proxy); everyone else gets 404.
  std::set<std::string> allowed;
  // Proxies whose X-Forwarded-For names the client and whose
  // X-Forwarded-Proto tells that the page came over HTTPS.
  std::set<std::string> trustedProxies;
};

class AdminRequests : public RequestHandler {
 public:
  // `now` is the clock of the sessions' idle time and of the guessing
  // limit.
  AdminRequests(AdminServices services, AdminAccess access, std::vector<AdminRoute> pages,
                AdminSessions::Now now = AdminSessions::Clock::now);

  RequestMatch Match(const RelayRequest& head) const override;
  HttpAnswer BodyTooLarge(const RelayRequest& head, const RequestMatch& match) const override;
  std::optional<HttpAnswer> AnswerWithoutWaiting(const RelayRequest& request, const RequestMatch& match) override;
  HttpAnswer Answer(const RelayRequest& request, const RequestMatch& match) override;

 private:
  enum class Kind { Page, SignInPage, SignIn, SignOut, Home, Static };
  struct Row {
    std::string method;
    std::string path;
    Kind kind;
    AdminHandler handler;  // of a page
  };

  std::optional<HttpAnswer> MakeAnswerWithoutWaiting(const RelayRequest& request, const RequestMatch& match);
  // The row a match names; null for a static file.
  const Row* RowOf(const RequestMatch& match) const;
  HttpAnswer AnswerSignedIn(const RelayRequest& request, const RequestMatch& match, const Row& row);
  HttpAnswer SignInPage(const RelayRequest& request);
  HttpAnswer SignIn(const RelayRequest& request, const std::string& client);
  // Whether the page came over HTTPS through a trusted proxy, so that the
  // cookie is sent over HTTPS only.
  bool CameOverHttps(const RelayRequest& request) const;

  AdminServices services_;
  AdminAccess access_;
  std::vector<Row> rows_;
  AdminSessions sessions_;
  SignInThrottle throttle_;
};
