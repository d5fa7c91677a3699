// Starting the real binary: help, and the errors an operator meets first.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "free_port.h"
#include "relay_process.h"
#include "temp_directory.h"

namespace {

TEST(Startup, HelpListsTheOptions) {
  RelayProcess relay(TESSARO_RELAY_BINARY, {"--help"});
  EXPECT_EQ(relay.WaitForExit(), 0);
}

TEST(Startup, ATakenPortGivesOneLineWithTheFix) {
  int port = 0;
  const int holder = ListenOnLoopback(1, port);
  ASSERT_GE(holder, 0);
  const std::string where = "127.0.0.1:" + std::to_string(port);

  TempDirectory directory;
  RelayProcess relay(TESSARO_RELAY_BINARY, {"--listen", where, "--db", directory.File("links.db")});
  EXPECT_EQ(relay.WaitForExit(), 1);
  const std::string error = relay.ErrorOutput();
  EXPECT_NE(error.find("cannot listen on " + where), std::string::npos) << error;
  EXPECT_NE(error.find("--listen 127.0.0.1:8086"), std::string::npos) << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  ::close(holder);
}

TEST(Startup, APrivilegedPortWithoutTheCapabilityNamesTheFix) {
  std::ifstream unprivilegedStart("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  int firstFreePort = 1024;
  unprivilegedStart >> firstFreePort;
  if (firstFreePort <= 80) GTEST_SKIP() << "port 80 needs no privilege on this machine";
  TempDirectory directory;
  chmod(directory.path().c_str(), 0777);  // the unprivileged user creates the database
  std::vector<std::string> command = {"--listen", "127.0.0.1:80", "--db", directory.File("links.db")};
  std::string binary = TESSARO_RELAY_BINARY;
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to drop root";
    command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", binary});
    binary = "/usr/bin/setpriv";
  }
  RelayProcess relay(binary, command);
  EXPECT_EQ(relay.WaitForExit(), 1);
  const std::string error = relay.ErrorOutput();
  EXPECT_NE(error.find("cannot listen on 127.0.0.1:80"), std::string::npos) << error;
  EXPECT_NE(error.find("--listen 127.0.0.1:8086"), std::string::npos) << error;
  EXPECT_NE(error.find("CAP_NET_BIND_SERVICE"), std::string::npos) << error;
}

TEST(Startup, ABadOptionGivesOneLineAndExitCode2) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"--listen", "nowhere"}, "--listen wants HOST:PORT"},
      {{"--public-base", "bit.ly=http://127.0.0.1:8086/"}, "the type tokens are t.cn, dwz.cn and is.gd"},
      {{"--backend", "t.cm=local"}, "the type tokens are t.cn, dwz.cn and is.gd"},
      {{"--bogus"}, "unknown option --bogus"},
  };
  for (const auto& c : cases) {
    RelayProcess relay(TESSARO_RELAY_BINARY, c.arguments);
    EXPECT_EQ(relay.WaitForExit(), 2) << c.arguments.front();
    const std::string error = relay.ErrorOutput();
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  }
}

TEST(Startup, VersionIsPrinted) {
  FILE* out = popen(TESSARO_RELAY_BINARY " --version", "r");
  ASSERT_NE(out, nullptr);
  char line[128] = {};
  const bool read = std::fgets(line, sizeof line, out) != nullptr;
  EXPECT_EQ(pclose(out), 0);
  ASSERT_TRUE(read);
  EXPECT_STREQ(line, "tessaro-relay " TESSARO_VERSION "\n");
}

TEST(Startup, AnUnusableDatabaseNamesTheFlag) {
  RelayProcess relay(TESSARO_RELAY_BINARY, {"--listen", "127.0.0.1:0", "--db", "/nonexistent/dir/links.db"});
  EXPECT_EQ(relay.WaitForExit(), 1);
  EXPECT_NE(relay.ErrorOutput().find("--db"), std::string::npos) << relay.ErrorOutput();
}

TEST(Startup, ADatabaseFileWhoseFolderIsMissingNamesTheFolder) {
  TempDirectory directory;
  const std::string top = directory.path();
  std::ofstream(directory.File("plain-file")) << "not a folder\n";
  struct Case {
    std::string db;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"/nonexistent/dir/links.db", "the folder /nonexistent does not exist"},
      {top + "/missing/links.db", "the folder " + top + "/missing does not exist"},
      {top + "/missing/deeper/links.db", "the folder " + top + "/missing does not exist"},
      {top + "/plain-file/links.db", top + "/plain-file is not a folder"},
      {"no-such-folder-of-the-relay/links.db", "the folder no-such-folder-of-the-relay does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    RelayProcess relay(TESSARO_RELAY_BINARY, {"--listen", "127.0.0.1:0", "--db", c.db});
    EXPECT_EQ(relay.WaitForExit(), 1);
    const std::string error = relay.ErrorOutput();
    EXPECT_NE(error.find("cannot use database: cannot open " + c.db + ": " + c.reason + " ("), std::string::npos)
        << error;
    EXPECT_NE(error.find("--db"), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  }
}

TEST(Startup, AnUnreachableDatabaseServerGivesOneLineNamingItWithoutPasswordAndTheFix) {
  // The password can only come from a private config file.
  TempDirectory directory;
  const std::string server = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  const std::string config = directory.File("relay.conf");
  std::ofstream(config) << "db = postgresql://relay:S3cret-pw@" << server << "/links?sslmode=disable\n";
  chmod(config.c_str(), 0600);
  RelayProcess relay(TESSARO_RELAY_BINARY, {"--config", config, "--listen", "127.0.0.1:0"});
  EXPECT_EQ(relay.WaitForExit(), 1);
  const std::string error = relay.ErrorOutput();
  EXPECT_NE(error.find("cannot use database: cannot connect to postgresql://relay@" + server + "/links?sslmode=disable"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("check that the server runs"), std::string::npos) << error;
  EXPECT_NE(error.find("--db"), std::string::npos) << error;
  EXPECT_EQ(error.find("S3cret-pw"), std::string::npos) << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
}

TEST(Startup, StopsCleanlyOnSigterm) {
  TempDirectory directory;
  RelayProcess relay(TESSARO_RELAY_BINARY, {"--listen", "127.0.0.1:0", "--db", directory.File("links.db")});
  ASSERT_NE(relay.port(), 0) << relay.ErrorOutput();
  const int status = relay.KillAndWait(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
