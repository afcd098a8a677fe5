// Restarting the program in place, shared by both hosts.
#include "restart.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// Replaces the running process by execve, which returns only on failure. exec_self flushes the
// output, marks the descriptors, then picks the program and builds its environment. The launcher
// path is shared state, so its readers and its setter take the same mutex. The argument and
// environment arrays only borrow their strings, which must stay alive until execve.
extern char** environ;

namespace korvel {

void close_descriptors_on_exec() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return;
  const int own = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(e->d_name, &end, 10);
    // "." and ".." hold no digits and are skipped, as is the descriptor this listing itself uses.
    if (end == e->d_name || *end || fd <= 2 || fd == own) continue;
    const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
    // Marking instead of closing keeps the files usable if the exec fails.
    if (flags >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(dir);
}

namespace {
std::mutex g_restart_mu;
std::string g_restart_program;  // empty: this executable again
}  // namespace

void set_restart_program(std::string launcher) {
  std::lock_guard lock(g_restart_mu);
  g_restart_program = std::move(launcher);
}

std::vector<std::string> restart_environment(char** env) {
  bool updated;
  {
    std::lock_guard lock(g_restart_mu);
    updated = !g_restart_program.empty();
  }
  std::vector<std::string> out;
  for (char** e = env; e && *e; ++e) {
    // The 19 characters include the "=", so a longer name that merely starts the same is kept.
    if (updated && std::strncmp(*e, "KORVEL_UPDATE_AUTO=", 19) == 0) continue;
    out.emplace_back(*e);
  }
  return out;
}

void exec_self(const std::vector<std::string>& args) {
  std::fflush(stdout);
  std::fflush(stderr);
  close_descriptors_on_exec();
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::string program;
  {
    std::lock_guard lock(g_restart_mu);
    program = g_restart_program.empty() ? "/proc/self/exe" : g_restart_program;
  }
  // A copy of the environment goes to the new program; this process's own stays as it is while its
  // threads run.
  const auto env = restart_environment(environ);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  ::execve(program.c_str(), argv.data(), envp.data());
}

}  // namespace korvel
