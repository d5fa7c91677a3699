// How an admin page is answered: in the admin frame (the public pages'
// look, their stylesheet, the admin's links and the sign-out), with the
// headers that keep it out of other sites' frames and out of every cache,
// and every form that changes something carrying the session's token.
#pragma once

#include <array>
#include <string_view>

#include "admin/admin_routes.h"
#include "core/refusal.h"
#include "http/http_answer.h"
#include "web/markup.h"
#include "web/page_headers.h"

// The name of the form field holding the session's token.
inline constexpr std::string_view CsrfFieldName = "csrf";

// On every answer of the admin listener, the refusals and redirects too.
inline constexpr std::array<HeaderField, 5> AdminHeaders = {{
    {"Cache-Control", "no-store"},
    {"Content-Security-Policy", "default-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
}};

// `answer` with AdminHeaders, in place of any of the same name it had.
HttpAnswer WithAdminHeaders(HttpAnswer answer);

// A page titled `title` showing `main`, in the frame of a signed-in admin.
HttpAnswer AdminPageAnswer(int status, std::string_view title, const Markup& main, const AdminSession& session);
// The same frame without the admin's links, for the sign-in page.
HttpAnswer SignedOutPageAnswer(int status, std::string_view title, const Markup& main);

// The hidden field of the session's token.
Markup CsrfField(const AdminSession& session);

// A form posting `fields` (and the token) to `action` (relative to the
// page, e.g. "./block"); `attributes` go into the <form> tag.
Markup AdminForm(std::string_view action, const AdminSession& session, const Markup& fields,
                 const Markup& attributes = Markup());

// 303 See Other to `location` (relative, e.g. "./link?code=abc").
HttpAnswer AdminRedirect(std::string_view location);

// A page telling `message` (UTF-8), with `status`; for a signed-in admin
// when `session` is given.
HttpAnswer AdminMessagePage(int status, std::string_view message, const AdminSession* session);

// Writes to the log that the admin at the session's client did `what`
// (which names codes and hosts, never an address a user sent, never a secret).
void LogAdminAction(const AdminSession& session, const std::string& what);
