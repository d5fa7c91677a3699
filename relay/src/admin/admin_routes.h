// The admin pages as one table: each row a method, a path under /admin/
// and the handler that answers it. What a handler may take for granted
// the framework has checked before calling it: the client may reach the
// admin listener, the request carries an open session, and a POST came
// from the admin's own pages (no other site's Origin or Sec-Fetch-Site)
// with the session's form token. A handler only does its page's work.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "admin/admin_services.h"
#include "core/form_decoding.h"
#include "http/http_answer.h"
#include "http/relay_request.h"

// The signed-in session a request came with.
struct AdminSession {
  std::string csrfToken;  // for every form of the page (AdminForm puts it there)
  std::string client;     // the request's client, as the log names it (after a trusted proxy)
};

struct AdminCall {
  const RelayRequest& request;
  const AdminSession& session;
  AdminServices& services;
  const FormFields& query;  // of the target ("?code=...")
  const FormFields& form;   // of a POST's body; empty for a GET
};

using AdminHandler = std::function<HttpAnswer(const AdminCall&)>;

struct AdminRoute {
  std::string_view method;  // "GET" (which answers HEAD too) or "POST"
  std::string_view path;    // the whole path, e.g. "/admin/search"; arguments come in the query
  AdminHandler handler;
};

// The admin pages' rows; the framework adds its own for signing in and out
// and the static files.
std::vector<AdminRoute> AdminPageRoutes();
