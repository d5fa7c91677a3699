// The admin listener from outside, with the real binary: what the public
// listener keeps to itself, what a page asks before it shows or changes
// anything, the guessing limit, the ends of a session (sign-out, 12 hours
// idle on a clock the test drives, another relay process), the password
// command and the password file's checks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin/admin_routes.h"
#include "free_port.h"
#include "http_client.h"
#include "relay_command.h"
#include "relay_process.h"
#include "temp_directory.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

// The spaces are there for FormValue to encode: this is posted as "zhe+shi+mima+2027".
constexpr const char* Password = "zhe shi mima 2027";
constexpr const char* FormType = "application/x-www-form-urlencoded";
// Only TwelveHoursIdleEndTheSession preloads this. The dynamic loader merely warns about a preload
// it can't find, so without the library the relay would run on the real clock and the step "idle
// 12 h" would fail.
constexpr const char* LibFaketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// The stream is a temporary, closed and flushed at the end of its statement, so the file is
// complete before chmod. The mode is set outright and so doesn't depend on the umask. A failed
// ASSERT leaves only this helper; the calling test runs on.
void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::trunc) << text;
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// A hash line made by the command itself, from the password piped in twice.
std::string HashLine(const std::string& password) {
  const CommandOutcome made = RunRelayCommand({"admin-password"}, password + "\n" + password + "\n");
  // EXPECT rather than ASSERT, since a function that returns a value can't use the fatal form. The
  // returned line keeps its line end, which the "two lines" case of AdminStart relies on when it
  // joins two of them.
  EXPECT_EQ(made.exitCode, 0) << made.errors;
  return made.output;
}

// Encodes spaces and nothing else, so callers must keep to letters, digits and spaces: a '&', '%'
// or '+' would go out as it is and be read as form syntax.
std::string FormValue(const std::string& text) {
  std::string encoded;
  for (const char c : text) encoded += c == ' ' ? std::string("+") : std::string(1, c);
  return encoded;
}

// The session id of a Set-Cookie value, "" when there is none.
std::string SessionIdOf(const HttpReply& reply) {
  const std::string cookie = reply.Header("Set-Cookie");
  const std::string name = "tessaro_admin=";
  if (!cookie.starts_with(name)) return "";
  // For "tessaro_admin=ab12; Path=/" the name takes 14 characters and the ';' stands at 18, so 4
  // characters are taken: "ab12". With no ';' the count becomes huge and substr stops at the end
  // of the text.
  return cookie.substr(name.size(), cookie.find(';') - name.size());
}

// The form token that a page's forms carry.
std::string CsrfOf(const std::string& page) {
  // Takes the first match, up to the next quote. A page without the field gives "", which callers
  // notice by checking for 64 characters or by the refusal that follows.
  const std::string marker = "name=\"csrf\" value=\"";
  const size_t at = page.find(marker);
  if (at == std::string::npos) return "";
  const size_t start = at + marker.size();
  return page.substr(start, page.find('"', start) - start);
}

// Gives each test a relay process of its own, over a fresh directory and password file. Members
// are built in the order declared and destroyed in reverse: passwordFile_ needs directory_ first,
// and relay_, standing last, goes before the directory its files lie in.
class AdminListener : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before Launch: a relay given --admin-listen exits at once if the password file
    // is missing.
    WriteFile(passwordFile_, HashLine(Password), 0600);
    relay_ = Launch();
  }

  // The port is a parameter, not adminPort_, so that a second relay can share the password file
  // while listening elsewhere.
  std::vector<std::string> Options(int adminPort) const {
    return {"--admin-listen", "127.0.0.1:" + std::to_string(adminPort), "--admin-password-file", passwordFile_};
  }

  // Picks a new admin port at each call but keeps the same database and password file, so a
  // relaunch acts as a restart. A client made earlier still points at the old port.
  std::unique_ptr<RelayProcess> Launch() {
    adminPort_ = FreeLoopbackPort();
    return LaunchRelay(directory_.File("links.db"), Options(adminPort_));
  }

  std::optional<HttpReply> SignIn(HttpClient& client, const std::string& password) {
    return client.Post("/admin/signin", "password=" + FormValue(password), FormType);
  }

  // A client of the admin listener holding a fresh session, and its id.
  std::unique_ptr<HttpClient> SignedIn(std::string& id, int port = 0) {
    // Port 0 stands for the fixture's own relay.
    auto client = std::make_unique<HttpClient>(port == 0 ? adminPort_ : port);
    const auto reply = SignIn(*client, Password);
    EXPECT_EQ(reply->status, 303);
    id = SessionIdOf(*reply);
    EXPECT_EQ(id.size(), 64u);
    // Added only after signing in, so that the sign-in itself goes out without a cookie; from here
    // on the client sends it with its requests.
    client->AddHeader("Cookie: tessaro_admin=" + id);
    return client;
  }

  TempDirectory directory_;
  std::string passwordFile_ = directory_.File("admin.hash");
  int adminPort_ = 0;
  std::unique_ptr<RelayProcess> relay_;
};

// The visitor brings a live session and the right password, so a 404 can't be put down to missing
// credentials.
TEST_F(AdminListener, ThePublicListenerAnswersNoAdminPath) {
  std::string id;
  const auto admin = SignedIn(id);
  HttpClient visitor(relay_->port());
  visitor.AddHeader("Cookie: tessaro_admin=" + id);
  // Written out by hand to cover what a route table may not hold: the path without its slash, and
  // an unknown page with a query.
  std::vector<std::string> paths = {"/admin", "/admin/", "/admin/signin", "/admin/signout", "/admin/x?y=1"};
  for (const AdminRoute& route : AdminPageRoutes()) paths.emplace_back(route.path);
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(visitor.Get(path)->status, 404);
    EXPECT_EQ(visitor.Post(path, "password=" + FormValue(Password), FormType)->status, 404);
  }
}

TEST_F(AdminListener, EveryPageWithoutASessionGoesToSignIn) {
  std::string id;
  // Only the id is wanted. The client is dropped at once, but the session lives on in the relay.
  SignedIn(id);
  // None, a made-up one, and a real one spelled differently.
  const std::vector<std::string> cookies = {"", "Cookie: tessaro_admin=" + std::string(64, 'a'),
                                            "Cookie: tessaro_admin=" + id.substr(1), "Cookie: other=" + id};
  // The shortened id has 63 characters, and the last cookie holds the whole real id under another
  // name; neither may count as a session.
  for (const std::string& cookie : cookies) {
    for (const AdminRoute& route : AdminPageRoutes()) {
      SCOPED_TRACE(cookie + " " + std::string(route.method) + " " + std::string(route.path));
      // A new client for each case, because added headers stay with a client and would mix the
      // cookies.
      HttpClient client(adminPort_);
      if (!cookie.empty()) client.AddHeader(cookie);
      // Each route is asked with its own method and a bad form token. A POST must answer 303 here,
      // not 403, so the session is checked before the token.
      const auto reply = client.Send(std::string(route.method), std::string(route.path), "csrf=x", FormType);
      EXPECT_EQ(reply->status, 303);
      EXPECT_EQ(reply->Header("Location"), "./signin");
    }
  }
  // The sign-in page has to answer without a session, or the redirects above would lead nowhere.
  HttpClient client(adminPort_);
  const auto signInPage = client.Get("/admin/signin");
  EXPECT_EQ(signInPage->status, 200);
  EXPECT_NE(signInPage->body.find("type=\"password\""), std::string::npos);
}

TEST_F(AdminListener, EveryChangeWantsTheTokenAndTheAdminsOwnPages) {
  std::string id;
  const auto admin = SignedIn(id);
  const auto overview = admin->Get("/admin/");
  ASSERT_EQ(overview->status, 200);
  const std::string token = CsrfOf(overview->body);
  ASSERT_EQ(token.size(), 64u);
  // Signing out is named here; the other changes come from the route table, so a POST page added
  // there is tested without touching this list.
  std::vector<std::string> changes = {"/admin/signout"};
  for (const AdminRoute& route : AdminPageRoutes()) {
    if (route.method == "POST") changes.emplace_back(route.path);
  }
  struct Case {
    const char* what;
    std::string body;
    std::string header;
  };
  // The first four cases fail on the token. The last two carry the right token, so only their
  // extra header can be what refuses them.
  const std::vector<Case> cases = {
      {"no token", "", ""},
      {"an empty token", "csrf=", ""},
      {"a wrong token", "csrf=" + std::string(64, '0'), ""},
      {"the token cut short", "csrf=" + token.substr(0, 63), ""},
      {"another site's Origin", "csrf=" + token, "Origin: https://evil.example"},
      {"a cross-site fetch", "csrf=" + token, "Sec-Fetch-Site: cross-site"},
  };
  for (const std::string& path : changes) {
    for (const Case& refused : cases) {
      SCOPED_TRACE(path + ": " + refused.what);
      HttpClient client(adminPort_);
      // The session is valid in every case, so the answer is 403 for the request itself and not
      // the 303 of a missing session.
      client.AddHeader("Cookie: tessaro_admin=" + id);
      if (!refused.header.empty()) client.AddHeader(refused.header);
      EXPECT_EQ(client.Post(path, refused.body, FormType)->status, 403);
    }
  }
  // Nothing of that signed the session out.
  EXPECT_EQ(admin->Get("/admin/")->status, 200);
}

TEST_F(AdminListener, EveryAnswerCarriesTheAdminHeaders) {
  std::string id;
  const auto admin = SignedIn(id);
  HttpClient anonymous(adminPort_);
  // The requests run in the order listed, as a braced list is evaluated left to right. The refused
  // sign-out leaves the session alone, and the one wrong password stays below the limit of five,
  // so the sign-in after the loop still succeeds.
  const std::vector<std::pair<std::string, std::optional<HttpReply>>> replies = {
      {"overview", admin->Get("/admin/")},
      {"sign-in page", anonymous.Get("/admin/signin")},
      {"redirect to sign-in", anonymous.Get("/admin/")},
      {"unknown page", admin->Get("/admin/nothing-here")},
      {"refused change", admin->Post("/admin/signout", "csrf=wrong", FormType)},
      {"wrong password", anonymous.Post("/admin/signin", "password=wrong+one+here", FormType)},
  };
  for (const auto& [what, reply] : replies) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(reply);
    // rfind with position 0 can match only at the start, so this asks for a prefix; further
    // directives may follow it.
    EXPECT_EQ(reply->Header("Content-Security-Policy").rfind("default-src 'self'", 0), 0u);
    EXPECT_EQ(reply->Header("X-Frame-Options"), "DENY");
    EXPECT_EQ(reply->Header("Cache-Control"), "no-store");
  }
  const auto signIn = SignIn(anonymous, Password);
  const std::string cookie = signIn->Header("Set-Cookie");
  for (const char* attribute : {"; Path=/", "; HttpOnly", "; SameSite=Strict"}) {
    EXPECT_NE(cookie.find(attribute), std::string::npos) << cookie;
  }
  // Plain HTTP from no trusted proxy: a Secure cookie would never come back.
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << cookie;
}

TEST_F(AdminListener, FiveWrongPasswordsMakeTheClientWait) {
  HttpClient guesser(adminPort_);
  // Attempts 0 to 3 get the plain refusal; the fifth wrong one is itself answered with the wait.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SignIn(guesser, "wrong password " + std::to_string(i))->status, 403);
  const auto fifth = SignIn(guesser, "wrong password 4");
  EXPECT_EQ(fifth->status, 429);
  // In seconds: the 10 minutes that the log line below speaks of.
  EXPECT_EQ(fifth->Header("Retry-After"), "600");
  // The right password waits too.
  const auto right = SignIn(guesser, Password);
  // Were the right password let through, or answered differently, the wait would not stop anyone
  // from finding it by trying.
  EXPECT_EQ(right->status, 429);
  EXPECT_EQ(SessionIdOf(*right), "");
  // Another client is not held up.
  HttpClient other(adminPort_);
  other.ConnectFrom("127.0.0.2");
  EXPECT_EQ(SignIn(other, Password)->status, 303);
  // The relay is ended first, so that its log is complete when read.
  relay_->KillAndWait(SIGTERM);
  const std::string log = relay_->ErrorOutput();
  EXPECT_NE(log.find("admin sign-in from 127.0.0.1 refused: wrong password; it has to wait 10 minutes"),
            std::string::npos)
      << log;
  // Neither a mistyped password nor the right one, in the form it was posted, may reach the log.
  EXPECT_EQ(log.find("wrong password 4"), std::string::npos) << log;
  EXPECT_EQ(log.find(FormValue(Password)), std::string::npos) << log;
}

TEST_F(AdminListener, SignOutEndsTheSession) {
  std::string id;
  const auto admin = SignedIn(id);
  const std::string token = CsrfOf(admin->Get("/admin/")->body);
  const auto out = admin->Post("/admin/signout", "csrf=" + token, FormType);
  EXPECT_EQ(out->status, 303);
  EXPECT_EQ(out->Header("Location"), "./signin");
  EXPECT_NE(out->Header("Set-Cookie").find("Max-Age=0"), std::string::npos);
  // This client still sends the old cookie, unlike a browser that obeyed Max-Age=0. The redirect
  // therefore shows that the relay itself has ended the session.
  const auto after = admin->Get("/admin/");
  EXPECT_EQ(after->status, 303);
  EXPECT_EQ(after->Header("Location"), "./signin");
}

TEST_F(AdminListener, ACookieOfAnotherRelayProcessIsRefused) {
  std::string id;
  SignedIn(id);
  // A second relay over the same database and password, and the first one restarted.
  const int secondPort = FreeLoopbackPort();
  // Runs beside the first relay, which still honours the id. Sharing the database and the password
  // file must not be enough for a session to be accepted.
  const auto second = LaunchRelay(directory_.File("links.db"), Options(secondPort));
  HttpClient elsewhere(secondPort);
  elsewhere.AddHeader("Cookie: tessaro_admin=" + id);
  EXPECT_EQ(elsewhere.Get("/admin/")->status, 303);
  relay_->KillAndWait(SIGTERM);
  // The old process is let go before Launch starts its successor on the same database.
  relay_.reset();
  relay_ = Launch();
  HttpClient restarted(adminPort_);
  restarted.AddHeader("Cookie: tessaro_admin=" + id);
  EXPECT_EQ(restarted.Get("/admin/")->status, 303);
}

// libfaketime runs around the real binary and reads the offset from a file
// at every clock call, so the test moves the relay's clock on by writing it.
TEST_F(AdminListener, TwelveHoursIdleEndTheSession) {
  // SetUp's relay runs on the real clock; it has to go before another opens the same database.
  relay_.reset();
  const std::string clockFile = directory_.File("clock");
  // The file must be there before the relay starts, since libfaketime takes the time from it from
  // the first clock call on.
  WriteFile(clockFile, "+0\n", 0644);
  adminPort_ = FreeLoopbackPort();
  // Options already set are kept and the new one is joined on with ':', so a sanitizer run doesn't
  // lose its settings.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> arguments = {
      "LD_PRELOAD=" + std::string(LibFaketime), "FAKETIME_TIMESTAMP_FILE=" + clockFile, "FAKETIME_NO_CACHE=1",
      // libfaketime is loaded before the sanitizer's runtime.
      "ASAN_OPTIONS=" + std::string(asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0",
      RelayBinary()};
  for (const std::string& argument : RelayArguments(directory_.File("links.db"), Options(adminPort_))) {
    arguments.push_back(argument);
  }
  // env sets the variables for the relay alone and then becomes it, so the test's own clock stays
  // real and signals reach the relay.
  relay_ = std::make_unique<RelayProcess>("/usr/bin/env", arguments);
  ASSERT_NE(relay_->port(), 0) << relay_->ErrorOutput();

  // Two sessions begun together and used at different times, to tell idle time from age. Each
  // offset counts from the real clock and replaces the one before, so they don't add up.
  std::string kept, idle;
  const auto keptClient = SignedIn(kept);
  const auto idleClient = SignedIn(idle);
  // Offsets in seconds: libfaketime reads a plain number as seconds.
  WriteFile(clockFile, "+39600\n", 0644);
  // 39600 s is 11 h. This request starts the idle time of "kept" anew, while "idle" has asked for
  // nothing yet.
  EXPECT_EQ(keptClient->Get("/admin/")->status, 200) << "idle 11 h";
  WriteFile(clockFile, "+43140\n", 0644);
  // 43140 s is one minute short of the 43200 s in 12 h, and the first request of "idle" since it
  // signed in.
  EXPECT_EQ(idleClient->Get("/admin/")->status, 200) << "idle 11 h 59 min";
  WriteFile(clockFile, "+82740\n", 0644);
  // 82740 - 39600 = 43140 s since its last request. The session is almost 23 h old by now, so its
  // age alone doesn't end it.
  EXPECT_EQ(keptClient->Get("/admin/")->status, 200) << "idle 11 h 59 min since its last request";
  WriteFile(clockFile, "+86340\n", 0644);
  // 86340 - 43140 = 43200 s: the full 12 h already counts as too long.
  EXPECT_EQ(idleClient->Get("/admin/")->status, 303) << "idle 12 h";
  // 86340 - 82740 = 3600 s. The same moment that ends one session leaves the other, so they are
  // timed apart.
  EXPECT_EQ(keptClient->Get("/admin/")->status, 200) << "idle 1 h";
}

// Behind a trusted proxy the client it names is the one let in or not, and
// its X-Forwarded-Proto tells whether the cookie is to be Secure; from
// anyone else both headers are ignored.
TEST(AdminClients, OnlyLoopbackAndTheAllowedAreAnswered) {
  TempDirectory directory;
  const std::string file = directory.File("admin.hash");
  WriteFile(file, HashLine(Password), 0600);
  const int port = FreeLoopbackPort();
  const auto relay =
      LaunchRelay(directory.File("links.db"), {"--admin-listen", "127.0.0.1:" + std::to_string(port),
                                               "--admin-password-file", file, "--trusted-proxy", "127.0.0.2",
                                               "--admin-allow", "192.0.2.7"});
  struct Case {
    const char* from;
    const char* forwardedFor;
    int status;  // of the sign-in
    bool secure;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", "", 303, false},
      {"127.0.0.1", "192.0.2.8", 303, false},  // no trusted proxy: the header is no one's word
      {"127.0.0.2", "192.0.2.7", 303, true},
      {"127.0.0.2", "192.0.2.8", 404, false},
      {"127.0.0.2", "127.0.0.1", 303, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " for " + c.forwardedFor);
    HttpClient client(port);
    client.ConnectFrom(c.from);
    if (*c.forwardedFor != '\0') client.AddHeader(std::string("X-Forwarded-For: ") + c.forwardedFor);
    // Sent in every case, so whether the cookie is Secure depends only on who says it.
    client.AddHeader("X-Forwarded-Proto: https");
    const auto reply = client.Post("/admin/signin", "password=" + FormValue(Password), FormType);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, c.status);
    if (c.status != 303) {
      // Even with the right password a client that isn't let in gets no session, and its
      // connection is closed.
      EXPECT_EQ(reply->Header("Connection"), "close");
      EXPECT_EQ(reply->Header("Set-Cookie"), "");
      continue;
    }
    EXPECT_EQ(reply->Header("Set-Cookie").ends_with("; Secure"), c.secure) << reply->Header("Set-Cookie");
  }
}

TEST(AdminPasswordCommand, AHashMadeOfTwoPipedLinesSignsIn) {
  TempDirectory directory;
  // Lines ending in "\r\n": the sign-in below succeeds without a '\r', so it must not become part
  // of the password.
  const CommandOutcome made = RunRelayCommand({"admin-password"}, "neue Passwort 9\r\nneue Passwort 9\r\n");
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  // The start of a standard Argon2 hash string: variant, version, then 65536 KiB of memory, three
  // passes and one lane. The salt and the hash follow, and differ from run to run.
  EXPECT_TRUE(made.output.starts_with("$argon2id$v=19$m=65536,t=3,p=1$")) << made.output;
  EXPECT_EQ(made.output.find("neue"), std::string::npos);
  const std::string file = directory.File("admin.hash");
  WriteFile(file, made.output, 0600);
  const int port = FreeLoopbackPort();
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--admin-listen", "127.0.0.1:" + std::to_string(port), "--admin-password-file", file});
  HttpClient client(port);
  // One character too many is refused, so the whole password counts and not just its beginning.
  EXPECT_EQ(client.Post("/admin/signin", "password=neue+Passwort+9x", FormType)->status, 403);
  EXPECT_EQ(client.Post("/admin/signin", "password=neue+Passwort+9", FormType)->status, 303);
}

TEST(AdminPasswordCommand, RefusesWhatIsNoPasswordTypedTwice) {
  struct Case {
    const char* what;
    std::string input;
  };
  // "kurz" is typed the same twice, so only its length can refuse it; likewise the empty pair
  // matches and still fails.
  const std::vector<Case> cases = {
      {"two that differ", "erstes Passwort\nzweites Passwort\n"},
      {"one line only", "erstes Passwort\n"},
      {"nothing", ""},
      {"empty twice", "\n\n"},
      {"too short", "kurz\nkurz\n"},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.what);
    const CommandOutcome outcome = RunRelayCommand({"admin-password"}, refused.input);
    EXPECT_EQ(outcome.exitCode, 1);
    // Standard output must stay empty: it is what gets redirected into the password file.
    EXPECT_EQ(outcome.output, "");
    EXPECT_NE(outcome.errors.find("nothing written"), std::string::npos) << outcome.errors;
  }
}

TEST(AdminStart, RefusesToStartWithoutAUsablePasswordFile) {
  TempDirectory directory;
  const std::string hash = HashLine(Password);
  const std::string listen = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  struct Case {
    const char* what;
    std::string content;  // empty: no file at all
    // Used only when there is content to write.
    mode_t mode;
    std::vector<std::string> options;
    const char* says;
  };
  const std::string file = directory.File("admin.hash");
  // Each case breaks one thing. The file writable by the group has mode 0620, which lets the group
  // write but not read, and is refused all the same. The last case has a good file and mode, so
  // only its listening address is at fault.
  const std::vector<Case> cases = {
      {"no file named", "", 0600, {"--admin-listen", listen}, "needs --admin-password-file"},
      {"no such file", "", 0600, {"--admin-listen", listen, "--admin-password-file", file}, "cannot read"},
      {"readable by others", hash, 0644, {"--admin-listen", listen, "--admin-password-file", file}, "chmod 600"},
      {"writable by the group", hash, 0620, {"--admin-listen", listen, "--admin-password-file", file}, "chmod 600"},
      {"no hash in it", "secret\n", 0600, {"--admin-listen", listen, "--admin-password-file", file}, "no Argon2id"},
      {"a damaged hash", "$argon2id$v=19$m=65536\n", 0600, {"--admin-listen", listen, "--admin-password-file", file},
       "damaged"},
      {"two lines", hash + hash, 0600, {"--admin-listen", listen, "--admin-password-file", file}, "more than one"},
      {"beyond loopback without --admin-allow", hash, 0600,
       {"--admin-listen", "0.0.0.0:0", "--admin-password-file", file}, "--admin-allow"},
  };
  for (const Case& refused : cases) {
    SCOPED_TRACE(refused.what);
    // Clears away the previous case's file, so that a case without content really finds none. In
    // the first round there is nothing to remove, and the failure is ignored.
    std::remove(file.c_str());
    if (!refused.content.empty()) WriteFile(file, refused.content, refused.mode);
    RelayProcess relay(RelayArguments(directory.File("links.db"), refused.options));
    // Port 0 means the relay never came to listen, so the public listener stays down too rather
    // than running without its admin pages.
    EXPECT_EQ(relay.port(), 0);
    EXPECT_EQ(relay.WaitForExit(), 2);
    EXPECT_NE(relay.ErrorOutput().find(refused.says), std::string::npos) << relay.ErrorOutput();
  }
}

}  // namespace
