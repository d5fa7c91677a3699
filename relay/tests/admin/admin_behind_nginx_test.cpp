// The admin pages behind the shipped nginx site, its #https and #admin
// lines taken in, with the real binary: over HTTPS they answer, and the
// session cookie is sent as Secure, nginx having said the page came over
// HTTPS; over plain HTTP nginx answers 404 and the relay sees nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "free_port.h"
#include "http_client.h"
#include "nginx_balancer.h"
#include "relay_command.h"
#include "relay_process.h"
#include "temp_directory.h"

namespace {

constexpr const char* Password = "ein Passwort fuer das Team";

// The whole answer over HTTPS through nginx, its head included.
std::string CurlHttps(int port, const std::string& path, const std::string& form = "",
                      const std::string& cookie = "") {
  std::string options = "-i";
  if (!form.empty()) options += " --data '" + form + "'";
  if (!cookie.empty()) options += " -H 'Cookie: " + cookie + "'";
  return CurlToSite(port, path, options);
}

// The value of the header `name` in curl's answer `answer`, "" for none.
std::string HeaderOf(const std::string& answer, const std::string& name) {
  const size_t at = answer.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 4;
  return answer.substr(start, answer.find("\r\n", start) - start);
}

TEST(AdminBehindNginx, OverHttpsOnlyWithASecureCookie) {
  TempDirectory directory;
  const CommandOutcome made = RunRelayCommand({"admin-password"}, std::string(Password) + "\n" + Password + "\n");
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  const std::string file = directory.File("admin.hash");
  std::ofstream(file) << made.output;
  chmod(file.c_str(), 0600);
  const int adminPort = FreeLoopbackPort();
  const auto relay = LaunchRelay(directory.File("links.db"),
                                 {"--trusted-proxy", "127.0.0.1", "--admin-listen",
                                  "127.0.0.1:" + std::to_string(adminPort), "--admin-password-file", file});
  NginxBalancer nginx({relay->port()}, true, adminPort);

  const std::string first = CurlHttps(nginx.httpsPort(), "/admin/");
  EXPECT_TRUE(first.starts_with("HTTP/1.1 303")) << first;
  EXPECT_EQ(HeaderOf(first, "Location"), "./signin");
  const std::string signIn = CurlHttps(nginx.httpsPort(), "/admin/signin");
  EXPECT_TRUE(signIn.starts_with("HTTP/1.1 200")) << signIn;
  EXPECT_EQ(HeaderOf(signIn, "X-Frame-Options"), "DENY");

  const std::string signedIn = CurlHttps(nginx.httpsPort(), "/admin/signin", "password=ein+Passwort+fuer+das+Team");
  ASSERT_TRUE(signedIn.starts_with("HTTP/1.1 303")) << signedIn;
  const std::string cookie = HeaderOf(signedIn, "Set-Cookie");
  EXPECT_TRUE(cookie.ends_with("; Secure")) << cookie;
  const std::string session = cookie.substr(0, cookie.find(';'));
  const std::string overview = CurlHttps(nginx.httpsPort(), "/admin/", "", session);
  EXPECT_TRUE(overview.starts_with("HTTP/1.1 200")) << overview;
  EXPECT_NE(overview.find("name=\"csrf\""), std::string::npos);

  // Plain HTTP to the same name: nginx itself refuses, password and cookie alike.
  HttpClient plain(nginx.port());
  plain.SetHost("s.example");
  plain.AddHeader("Cookie: " + session);
  for (const char* path : {"/admin/", "/admin/signin", "/admin"}) {
    SCOPED_TRACE(path);
    const auto answer = plain.Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->body.find("csrf"), std::string::npos);
  }
  EXPECT_EQ(plain.Post("/admin/signin", "password=ein+Passwort+fuer+das+Team",
                       "application/x-www-form-urlencoded")->status, 404);
}

}  // namespace
