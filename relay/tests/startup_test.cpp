// Starting the real binary: help, and the errors an operator meets first.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "free_port.h"
#include "relay_command.h"
#include "relay_process.h"
#include "temp_directory.h"

namespace {

// Checks only that the relay ends by itself with status 0. What the help text says is left to the
// next test.
TEST(Startup, HelpListsTheOptions) {
  RelayProcess relay({"--help"});
  EXPECT_EQ(relay.WaitForExit(), 0);
}

// Every command is a row of one table: --help names each in its usage
// lines and says what it does, on lines that fit a terminal, and each
// command's --help is the same text.
TEST(Startup, HelpNamesEveryCommandOnLinesThatFitATerminal) {
  const CommandOutcome help = RunRelayCommand({"--help"});
  ASSERT_EQ(help.exitCode, 0) << help.errors;
  std::istringstream lines(help.output);
  // getline drops the newline, so the limit is 79 visible bytes to a line, and a line that is too
  // long is printed with the failure.
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  // This list is kept by hand, so a new command is covered here only once its name is added.
  for (const char* command : {"block", "unblock", "reports", "show", "find", "recent", "export", "import"}) {
    // The space after the command keeps it from matching the start of a longer word.
    const std::string synopsis = std::string("       tessaro-relay ") + command + " ";
    EXPECT_NE(help.output.find(synopsis), std::string::npos) << command;
    // The newline and exactly two spaces tie the match to the start of a description line. The
    // entry for unblock can't stand in for block, nor can a usage line, which is indented by seven
    // spaces.
    EXPECT_NE(help.output.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    const CommandOutcome own = RunRelayCommand({command, "--help"});
    EXPECT_EQ(own.exitCode, 0) << command;
    EXPECT_EQ(own.output, help.output) << command;
  }
  EXPECT_NE(help.output.find("       tessaro-relay block CODE --same-creator"), std::string::npos) << help.output;
}

TEST(Startup, ATakenPortGivesOneLineWithTheFix) {
  int port = 0;
  // The holder keeps the port taken until the relay has exited. Closing it sooner would free the
  // port, and the relay could then start instead of failing.
  const int holder = ListenOnLoopback(1, port);
  ASSERT_GE(holder, 0);
  const std::string where = "127.0.0.1:" + std::to_string(port);

  TempDirectory directory;
  RelayProcess relay({"--listen", where, "--db", directory.File("links.db")});
  EXPECT_EQ(relay.WaitForExit(), 1);
  const std::string error = relay.ErrorOutput();
  EXPECT_NE(error.find("cannot listen on " + where), std::string::npos) << error;
  EXPECT_NE(error.find("--listen 127.0.0.1:8086"), std::string::npos) << error;
  // One newline in the whole of standard error means one finished line, with no second message
  // before or after it.
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  ::close(holder);
}

TEST(Startup, APrivilegedPortWithoutTheCapabilityNamesTheFix) {
  std::ifstream unprivilegedStart("/proc/sys/net/ipv4/ip_unprivileged_port_start");
  // If the file can't be opened, the read below leaves this value untouched, so 1024, the usual
  // Linux limit, stands.
  int firstFreePort = 1024;
  unprivilegedStart >> firstFreePort;
  // The file gives the first port open to everyone. At 80 or lower the bind would succeed and
  // there would be no error to check; at 81 the test still runs.
  if (firstFreePort <= 80) GTEST_SKIP() << "port 80 needs no privilege on this machine";
  TempDirectory directory;
  chmod(directory.path().c_str(), 0777);  // the unprivileged user creates the database
  std::vector<std::string> command = {"--listen", "127.0.0.1:80", "--db", directory.File("links.db")};
  std::string binary = RelayBinary();
  // Root may bind port 80, so a test run as root has to start the relay as another user. Any other
  // user starts the binary directly.
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to drop root";
    // Goes in front of the relay's own options, giving setpriv's options, then the relay's path,
    // then --listen and the rest. The path must be put in before binary is pointed at setpriv on
    // the next line.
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

// Status 2 marks a command line the relay refuses, unlike the status 1 these tests expect when the
// options are well formed but a port or database can't be used.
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
    RelayProcess relay(c.arguments);
    EXPECT_EQ(relay.WaitForExit(), 2) << c.arguments.front();
    const std::string error = relay.ErrorOutput();
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  }
}

TEST(Startup, VersionIsPrinted) {
  const CommandOutcome run = RunRelayCommand({"--version"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  const size_t end = run.output.find('\n');
  ASSERT_NE(end, std::string::npos) << run.output;
  // The version macro must be a string literal, as it is joined to its neighbours at compile time.
  // The comparison takes in the first newline, so nothing may follow the version on that line.
  EXPECT_EQ(run.output.substr(0, end + 1), "tessaro-relay " TESSARO_VERSION "\n");
}

TEST(Startup, AnUnusableDatabaseNamesTheFlag) {
  RelayProcess relay(RelayArguments("/nonexistent/dir/links.db"));
  EXPECT_EQ(relay.WaitForExit(), 1);
  EXPECT_NE(relay.ErrorOutput().find("--db"), std::string::npos) << relay.ErrorOutput();
}

TEST(Startup, ADatabaseFileWhoseFolderIsMissingNamesTheFolder) {
  TempDirectory directory;
  const std::string top = directory.path();
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // a relay starts.
  std::ofstream(directory.File("plain-file")) << "not a folder\n";
  struct Case {
    std::string db;
    std::string reason;
  };
  // The reason names the topmost folder that is missing, not the file's direct parent: for
  // missing/deeper/links.db it is missing, the first one an operator has to create. A relative
  // path is reported as it was given.
  const std::vector<Case> cases = {
      {"/nonexistent/dir/links.db", "the folder /nonexistent does not exist"},
      {top + "/missing/links.db", "the folder " + top + "/missing does not exist"},
      {top + "/missing/deeper/links.db", "the folder " + top + "/missing does not exist"},
      {top + "/plain-file/links.db", top + "/plain-file is not a folder"},
      {"no-such-folder-of-the-relay/links.db", "the folder no-such-folder-of-the-relay does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    RelayProcess relay(RelayArguments(c.db));
    EXPECT_EQ(relay.WaitForExit(), 1);
    const std::string error = relay.ErrorOutput();
    // The closing " (" pins the end of the reason, so a message with more words after the expected
    // ones does not pass.
    EXPECT_NE(error.find("cannot use database: cannot open " + c.db + ": " + c.reason + " ("), std::string::npos)
        << error;
    EXPECT_NE(error.find("--db"), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
  }
}

TEST(Startup, AnUnreachableDatabaseServerGivesOneLineNamingItWithoutPasswordAndTheFix) {
  // The password can only come from a private config file.
  TempDirectory directory;
  // A port that was just found free has no listener, so the connection fails without a database
  // server being needed.
  const std::string server = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  const std::string config = directory.File("relay.conf");
  std::ofstream(config) << "db = postgresql://relay:S3cret-pw@" << server << "/links?sslmode=disable\n";
  // The mode has to be narrowed before the relay starts and reads the file.
  chmod(config.c_str(), 0600);
  RelayProcess relay({"--config", config, "--listen", "127.0.0.1:0"});
  EXPECT_EQ(relay.WaitForExit(), 1);
  const std::string error = relay.ErrorOutput();
  // The address is shown with its user, host and query, but with the colon and password cut out.
  EXPECT_NE(error.find("cannot use database: cannot connect to postgresql://relay@" + server + "/links?sslmode=disable"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("check that the server runs"), std::string::npos) << error;
  EXPECT_NE(error.find("--db"), std::string::npos) << error;
  // Searches all of the output, so the password may not slip in through a quoted reason either.
  EXPECT_EQ(error.find("S3cret-pw"), std::string::npos) << error;
  EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
}

TEST(Startup, StopsCleanlyOnSigterm) {
  TempDirectory directory;
  RelayProcess relay(RelayArguments(directory.File("links.db")));
  // A port other than 0 shows that the relay is up before the signal is sent.
  ASSERT_NE(relay.port(), 0) << relay.ErrorOutput();
  const int status = relay.KillAndWait(SIGTERM);
  // A process killed by the signal itself has no exit status and fails WIFEXITED, so passing means
  // the relay caught SIGTERM and ended on its own with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(Startup, ListeningBeyondLoopbackWithTheDefaultPublicBaseIsRefusedWithOneLine) {
  // Each is refused before anything is bound, so no port is opened to the
  // network.
  const struct {
    std::vector<std::string> options;
    const char* names;  // the types the line names
  } refused[] = {
      {{"--listen", "0.0.0.0:0"}, "dwz.cn, is.gd, t.cn"},
      {{"--listen", "[::]:0"}, "dwz.cn, is.gd, t.cn"},
      {{"--listen", "192.0.2.1:0", "--public-base", "t.cn=http://s.example/"}, "dwz.cn, is.gd"},
      {{"--listen", "0.0.0.0:0", "--public-base", "http://s.example/", "--public-base", "is.gd=http://127.0.0.1/"},
       "is.gd"},
  };
  TempDirectory directory;
  for (const auto& each : refused) {
    std::vector<std::string> arguments = each.options;
    arguments.insert(arguments.end(), {"--db", directory.File("links.db")});
    // Each row starts with --listen, so element 1 is the address being tried.
    SCOPED_TRACE(arguments[1]);
    RelayProcess relay(arguments);
    EXPECT_EQ(relay.WaitForExit(), 2);
    const std::string error = relay.ErrorOutput();
    // The words on both sides of the names fix the whole list, so naming one type too many or too
    // few fails.
    EXPECT_NE(error.find(std::string("the links of ") + each.names + " would start with http://127.0.0.1/"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("--public-base"), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    // Outside the journal, a line carries its own UTC time.
    EXPECT_EQ(error.find("Z tessaro-relay: listening on "), 23u) << error;
  }
  // On loopback the default is what the program on this machine opens.
  for (const char* loopback : {"127.0.0.2:0", "localhost:0", "[::1]:0"}) {
    SCOPED_TRACE(loopback);
    // Port 0 lets the system choose, and port() gives the one chosen.
    RelayProcess relay({"--listen", loopback, "--db", directory.File("links.db")});
    EXPECT_NE(relay.port(), 0) << relay.ErrorOutput();
    // Waits for the exit, so the next relay opens the same database file only after this one has
    // let go of it.
    relay.KillAndWait(SIGTERM);
  }
}

// Runs the binary with `arguments`, its standard error into `errorPath`,
// with JOURNAL_STREAM naming that file when `journal`, as systemd names
// the stream it connected; answers the exit code.
int RunWithStderr(const std::vector<std::string>& arguments, const std::string& errorPath, bool journal) {
  // Opened before the environment is built, because the journal variable is made from this file's
  // device and inode numbers.
  const int fd = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  struct stat status {};
  ::fstat(fd, &status);
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // rfind at position 0 tests for a prefix. A value inherited from the test's own surroundings
    // is dropped, so only the journal argument decides whether the relay sees one.
    if (std::string(*variable).rfind("JOURNAL_STREAM=", 0) != 0) environment.push_back(*variable);
  }
  if (journal) {
    environment.push_back("JOURNAL_STREAM=" + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino));
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of environment, which must not grow or change from here
  // until the spawn.
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const std::string binary = RelayBinary();
  std::vector<char*> argv{const_cast<char*>(binary.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Applies in the child only; the test's own standard error stays where it was.
  posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fd);
  if (rc != 0) return -1;
  int wait = 0;
  // Blocks until the relay exits, so the error file is complete on return. Use this only with
  // arguments that make the relay stop by itself.
  waitpid(pid, &wait, 0);
  // A relay killed by a signal gives -1, as does one that could not be spawned, so neither can
  // pass for a real exit code.
  return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
}

TEST(Startup, LogLinesCarryTheirTimeUnlessStandardErrorIsTheJournal) {
  TempDirectory directory;
  // An access log that cannot be opened: one line naming it, status 1.
  const std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--db", directory.File("links.db"),
                                              "--access-log", directory.File("missing/access.log")};
  for (const bool journal : {false, true}) {
    SCOPED_TRACE(journal ? "journal" : "a file");
    const std::string errorPath = directory.File(journal ? "journal.txt" : "file.txt");
    EXPECT_EQ(RunWithStderr(arguments, errorPath, journal), 1);
    std::ifstream file(errorPath);
    std::string line;
    std::getline(file, line);
    const std::string expected = "tessaro-relay: cannot open access log " + directory.File("missing/access.log");
    // Under the journal the message starts the line. Otherwise 25 characters come first: 23 of
    // date and time, then Z and a space.
    EXPECT_EQ(line.find(expected), journal ? 0u : 25u) << line;
    if (!journal) {
      // Spot-checks the shape of the time: T at index 10 between date and clock, then Z and a
      // space at 23 and 24.
      EXPECT_EQ(line.substr(10, 1) + line.substr(23, 2), "TZ ") << line;
    }
  }
}

}  // namespace
