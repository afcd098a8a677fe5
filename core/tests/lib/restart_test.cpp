// A restart must not hand the old process's sockets and files to the new one, and after an update the
// launcher starts the new version without the flag that asked for the automatic install.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "restart.h"

namespace korvel {
namespace {

// Tests a restart in three steps of growing reach. The first test reads the close-on-exec flags in
// this process without any exec, the second filters a hand-made environment, and the third forks
// so that exec_self can replace the child with a shell script whose output comes back through a
// pipe. The path given to set_restart_program outlasts the call and changes what
// restart_environment returns, so the second test sets it back to empty and the third sets it in
// the child alone.
bool close_on_exec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(Restart, EveryDescriptorAboveStandardErrorClosesOnExec) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);  // as the loopback host's listening socket is made
  ASSERT_GE(sock, 0);
  for (int fd : {pipe_fds[0], pipe_fds[1], sock}) ASSERT_FALSE(close_on_exec(fd)) << fd;
  // The standard streams are compared with their state before the call, since the test run may
  // have inherited them with the flag set or clear.
  const bool std_before[] = {close_on_exec(0), close_on_exec(1), close_on_exec(2)};

  close_descriptors_on_exec();

  for (int fd : {pipe_fds[0], pipe_fds[1], sock}) EXPECT_TRUE(close_on_exec(fd)) << fd;
  for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(close_on_exec(fd), std_before[fd]) << "standard stream " << fd;
  for (int fd : {pipe_fds[0], pipe_fds[1], sock}) ::close(fd);
}

// Compares whole lines, so "arg:0" is not satisfied by a longer line that merely contains it.
bool has_line(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l == line) return true;
  return false;
}

TEST(Restart, TheFlagIsLeftOutOfTheNewEnvironmentOnlyAfterAnUpdate) {
  std::string auto_flag = "KORVEL_UPDATE_AUTO=1", url = "KORVEL_UPDATE_URL=https://127.0.0.1/x.json";
  // Begins with the flag's name but is another variable; a filter that compared only the prefix
  // would drop it too.
  std::string prefix_only = "KORVEL_UPDATE_AUTOMATIC=1";
  char* env[] = {url.data(), auto_flag.data(), prefix_only.data(), nullptr};
  EXPECT_EQ(restart_environment(env), (std::vector<std::string>{url, auto_flag, prefix_only}));
  set_restart_program("/opt/korvel/korvel");
  EXPECT_EQ(restart_environment(env), (std::vector<std::string>{url, prefix_only}));
  set_restart_program("");
  EXPECT_EQ(restart_environment(env), (std::vector<std::string>{url, auto_flag, prefix_only}));
}

// The whole restart in a child process: it replaces itself with the launcher, which reports what it got.
TEST(Restart, AfterAnUpdateTheLauncherRunsWithTheSameArgumentsAndWithoutTheFlag) {
  const auto dir = std::filesystem::temp_directory_path() / ("korvel-restart-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto launcher = dir / "korvel";
  {
    std::ofstream sh(launcher);
    sh << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do echo \"arg:$a\"; done\nenv\n";
  }
  ::chmod(launcher.c_str(), 0755);

  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::setenv("KORVEL_UPDATE_AUTO", "1", 1);
  ::setenv("KORVEL_UPDATE_URL", "https://127.0.0.1:9/korvel/latest.json", 1);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    set_restart_program(launcher.string());
    exec_self({"korvel", "--serve", "--port", "0"});
    // _Exit leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent, and 127 fails the exit status check below.
    std::_Exit(127);  // the exec failed
  }
  ::unsetenv("KORVEL_UPDATE_AUTO");
  ::unsetenv("KORVEL_UPDATE_URL");
  ::close(out[1]);
  std::string got;
  char buf[4096];
  // Reads to end of file before waiting for the child, which could otherwise block on a full pipe.
  // The end comes only because the parent has closed its own write end.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << got;

  for (const char* arg : {"--serve", "--port", "0"}) EXPECT_TRUE(has_line(got, std::string("arg:") + arg)) << got;
  EXPECT_TRUE(has_line(got, "KORVEL_UPDATE_URL=https://127.0.0.1:9/korvel/latest.json")) << got;
  EXPECT_EQ(got.find("KORVEL_UPDATE_AUTO"), std::string::npos) << got;
}

}  // namespace
}  // namespace korvel
