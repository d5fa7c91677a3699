// The admin listener's parts that need no socket: the cookie read from a
// Cookie header and the one set, the form token's comparison, the
// sessions' idle end and the guessing limit on a clock of the test's own,
// the password's rules and its hash line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "admin/admin_password.h"
#include "admin/admin_sessions.h"
#include "admin/session_cookie.h"
#include "admin/sign_in_throttle.h"
#include "temp_directory.h"

namespace {

using namespace std::chrono_literals;

// A steady clock that moves only when the test says.
struct TestClock {
  // Starting 1000 hours past the clock's epoch keeps the time point positive even where a test
  // steps it back by 12 hours.
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point(1000h);
  auto Reader() {
    // The lambda holds this object's address, so a later change to `now` is seen at the next
    // reading. The clock must therefore outlive whatever was given its reader, and stay where it
    // is.
    return [this] { return now; };
  }
};

TEST(SessionCookieValue, ReadsOneCookieOfTheHeader) {
  struct Case {
    const char* header;
    // An empty string is a cookie that is there without a value; nullopt is none to use, be it
    // absent, written without an equals sign or given twice.
    std::optional<std::string> value;
  };
  const std::vector<Case> cases = {
      {"tessaro_admin=abc", "abc"},
      {"a=1; tessaro_admin=abc; b=2", "abc"},
      {"a=1;tessaro_admin=abc", "abc"},
      {"  tessaro_admin = abc  ", "abc"},
      {"tessaro_admin=\"abc\"", "abc"},
      {"tessaro_admin=", ""},
      {"", std::nullopt},
      {"other=abc", std::nullopt},
      {"xtessaro_admin=abc", std::nullopt},
      {"tessaro_admin", std::nullopt},
      {"tessaro_adminx=abc", std::nullopt},
      // Which of two was meant is not known: neither counts.
      {"tessaro_admin=abc; tessaro_admin=def", std::nullopt},
      {"a=1; b=tessaro_admin=abc", std::nullopt},
      {";;; tessaro_admin=abc;", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(CookieValue(c.header, SessionCookieName), c.value);
  }
}

TEST(SessionCookieValue, SetsTheAttributesAndEndsIt) {
  EXPECT_EQ(SessionCookie("abc", false), "tessaro_admin=abc; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(SessionCookie("abc", true), "tessaro_admin=abc; Path=/; HttpOnly; SameSite=Strict; Secure");
  EXPECT_EQ(EndedSessionCookie(true), "tessaro_admin=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0; Secure");
}

TEST(FormToken, MatchesOnlyItself) {
  const std::string token(64, 'a');
  EXPECT_TRUE(TokensMatch(token, token));
  // The near misses are one character shorter, one longer, or different only at the last or first
  // place, so comparing a prefix or stopping early would show.
  for (const std::string& other : {std::string(), std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'b'),
                                   std::string(63, 'a') + "b", "b" + std::string(63, 'a')}) {
    EXPECT_FALSE(TokensMatch(token, other)) << other;
  }
  // A session without a token has none for a form to match.
  EXPECT_FALSE(TokensMatch("", ""));
}

// Both sessions open at hour 0. The touch at 11 h renews the first alone. At 12 h the second has
// been idle exactly 12 hours and is over, so the limit itself already ends it. At 22 h 59 min the
// first is 11 h 59 min past its last touch and still open.
TEST(AdminSessionTable, ASessionEndsAfterTwelveHoursIdle) {
  TestClock clock;
  AdminSessions sessions(clock.Reader());
  const AdminSessions::Opened first = sessions.Open();
  const AdminSessions::Opened second = sessions.Open();
  EXPECT_EQ(first.id.size(), 64u);
  EXPECT_EQ(first.csrfToken.size(), 64u);
  EXPECT_NE(first.id, second.id);
  EXPECT_NE(first.id, first.csrfToken);
  EXPECT_EQ(sessions.Touch(first.id), first.csrfToken);
  clock.now += 11h;
  EXPECT_EQ(sessions.Touch(first.id), first.csrfToken);  // seen: its 12 hours start again
  clock.now += 1h;
  EXPECT_EQ(sessions.Touch(second.id), std::nullopt) << "idle 12 hours";
  clock.now += 10h + 59min;
  EXPECT_EQ(sessions.Touch(first.id), first.csrfToken) << "idle 11 h 59 min";
  // Once ended it stays ended, whatever the clock does.
  clock.now -= 12h;
  // The clock is back at 10 h 59 min, less than 12 hours after the second was opened. Judged by
  // its age it would pass again, so the refused touch must have removed it.
  EXPECT_EQ(sessions.Touch(second.id), std::nullopt);
  EXPECT_EQ(sessions.OpenCount(), 1u);
}

TEST(AdminSessionTable, KnowsOnlyTheIdsItMade) {
  TestClock clock;
  AdminSessions sessions(clock.Reader());
  const AdminSessions::Opened opened = sessions.Open();
  std::string changed = opened.id;
  // Whichever digit stands there, another is put in its place, so the changed id is sure to differ
  // while keeping its length.
  changed[10] = changed[10] == '0' ? '1' : '0';
  // The last one is the session's own form token: as long as an id, but it must not open the
  // session.
  for (const std::string& id : {std::string(), changed, opened.id.substr(1), opened.id + "0", opened.csrfToken}) {
    EXPECT_EQ(sessions.Touch(id), std::nullopt) << id;
  }
  sessions.Close(opened.id);
  EXPECT_EQ(sessions.Touch(opened.id), std::nullopt);
}

// The oldest is last seen at 0 s, the others at 1 s, and `kept` again at 2 s. The opening beyond
// the cap then finds the oldest idle for 2 s and drops it.
TEST(AdminSessionTable, HoldsAtMostItsCapDroppingTheLongestIdle) {
  TestClock clock;
  AdminSessions sessions(clock.Reader());
  const AdminSessions::Opened oldest = sessions.Open();
  clock.now += 1s;
  const AdminSessions::Opened kept = sessions.Open();
  // Two sessions are open already, so counting from 2 fills the table exactly to its cap.
  for (size_t i = 2; i < MaxAdminSessions; ++i) sessions.Open();
  clock.now += 1s;
  EXPECT_TRUE(sessions.Touch(kept.id));
  sessions.Open();
  EXPECT_EQ(sessions.OpenCount(), MaxAdminSessions);
  EXPECT_EQ(sessions.Touch(oldest.id), std::nullopt);
  EXPECT_TRUE(sessions.Touch(kept.id));
}

// The wrong tries fall at minutes 0, 2, 4, 6 and 8, all within one window. The lock runs from the
// fifth, not the first, hence the full 600 seconds left.
TEST(SignInLimit, FiveWrongInTenMinutesLockTenMinutes) {
  TestClock clock;
  SignInThrottle throttle(clock.Reader());
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(throttle.Failed("192.0.2.1"));
    clock.now += 2min;
  }
  EXPECT_EQ(throttle.WaitLeft("192.0.2.1"), 0s);
  EXPECT_TRUE(throttle.Failed("192.0.2.1")) << "the fifth within 8 minutes";
  EXPECT_EQ(throttle.WaitLeft("192.0.2.1"), 600s);
  EXPECT_EQ(throttle.WaitLeft("192.0.2.2"), 0s) << "another client";
  clock.now += 9min + 59s + 500ms;
  // Half a second is left here. Rounding it down would say 0, which means no lock.
  EXPECT_EQ(throttle.WaitLeft("192.0.2.1"), 1s) << "rounded up";
  clock.now += 500ms;
  EXPECT_EQ(throttle.WaitLeft("192.0.2.1"), 0s);
  // The lockout used its tries up: five more are needed for the next one.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle.Failed("192.0.2.1"));
}

TEST(SignInLimit, TriesOlderThanTenMinutesNoLongerCount) {
  TestClock clock;
  SignInThrottle throttle(clock.Reader());
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle.Failed("192.0.2.1"));
  // Exactly ten minutes later the four tries are already out of the window; were they still
  // counted, the next would be the fifth and lock.
  clock.now += 10min;
  EXPECT_FALSE(throttle.Failed("192.0.2.1")) << "the first four are past the window";
  // A sign-in forgets the tries before it.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(throttle.Failed("192.0.2.3"));
  // Without this forgetting, the three tries before would make the second of the next four the
  // fifth, and it would lock.
  throttle.Succeeded("192.0.2.3");
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(throttle.Failed("192.0.2.3"));
  EXPECT_TRUE(throttle.Failed("192.0.2.3"));
}

TEST(AdminPasswordRules, RefusesWhatIsNoGoodPassword) {
  struct Case {
    std::string password;
    bool refused;
  };
  // Length is counted in characters, not bytes, and ten is the least. The NUL case passes its
  // length of 17, since a plain literal would end at the NUL and be refused merely for being
  // short.
  const std::vector<Case> cases = {
      {"", true},
      {"123456789", true},
      {"1234567890", false},
      {"管理员的密码很长很长", false},  // ten characters, thirty bytes
      {"管理员的密码", true},           // six characters, eighteen bytes
      {"tab\there is long", true},
      {std::string("nul\0in the middle", 17), true},
      {"\xff\xfe not utf-8 text", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(!AdminPasswordProblem(c.password).empty(), c.refused) << AdminPasswordProblem(c.password);
  }
}

TEST(AdminPasswordHash, MatchesItsPasswordOnlyAndSaltsEachLine) {
  const std::string line = HashAdminPassword("ein langes Passwort");
  EXPECT_TRUE(line.starts_with("$argon2id$v=19$m=65536,t=3,p=1$")) << line;
  EXPECT_TRUE(AdminPasswordMatches(line, "ein langes Passwort"));
  EXPECT_FALSE(AdminPasswordMatches(line, "ein langes passwort"));
  EXPECT_FALSE(AdminPasswordMatches(line, ""));
  // Equal passwords give different lines, so a password can be checked only through
  // AdminPasswordMatches, never by hashing it again and comparing the text.
  EXPECT_NE(HashAdminPassword("ein langes Passwort"), line);
  EXPECT_FALSE(AdminPasswordMatches("not a hash", "ein langes Passwort"));
}

TEST(AdminPasswordFile, TakesOnlyAPrivateFileOfOneHash) {
  TempDirectory directory;
  const std::string path = directory.File("admin.hash");
  const std::string line = HashAdminPassword("ein langes Passwort");
  // The unnamed stream closes at the end of its statement, so the text is written before the mode
  // changes. The chmod sets the mode exactly, whatever the umask or an earlier write left.
  auto write = [&path](const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::trunc) << text;
    chmod(path.c_str(), mode);
  };
  write("\n" + line + "\n\n", 0600);
  EXPECT_EQ(ReadAdminPasswordFile(path).encoded, line);
  EXPECT_EQ(ReadAdminPasswordFile(path).error, "");
  write(line + "\n", 0640);
  EXPECT_NE(ReadAdminPasswordFile(path).error.find("chmod 600"), std::string::npos);
  EXPECT_EQ(ReadAdminPasswordFile(path).encoded, "");
  // This mode comes last because an ordinary user could not open the file for writing again.
  write(line + "\n", 0400);
  EXPECT_EQ(ReadAdminPasswordFile(path).encoded, line) << "read-only to its owner is private too";
  EXPECT_NE(ReadAdminPasswordFile(directory.path()).error, "") << "a directory";
}

}  // namespace
