// Keeping the loopback host's last addresses in the session's runtime folder, in a file only the user can read.
#include "kept_addresses.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "app_config.h"

namespace korvel {

namespace {

// Closes a descriptor once.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Owned by this user and closed to everybody else: nobody else can have put or read anything there.
bool own_and_private(int fd, bool folder) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return false;
  return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Written beside its place and renamed there, so a host that reads it meanwhile never sees half of it.
void keep(int dir, const std::string& name, const std::string& text) {
  const std::string part = name + "." + std::to_string(::getpid());
  ::unlinkat(dir, part.c_str(), 0);
  Fd f(::openat(dir, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (f.fd < 0) return;
  bool ok = ::write(f.fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(f.fd) == 0;
  if (!ok || ::renameat(dir, part.c_str(), dir, name.c_str()) != 0) ::unlinkat(dir, part.c_str(), 0);
}

// The program's folder in the runtime folder, made if need be; -1 unless both are the user's own and closed to
// everybody else.
int open_kept_folder(const std::string& runtime_dir) {
  if (runtime_dir.empty() || runtime_dir[0] != '/') return -1;
  Fd base(::open(runtime_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (base.fd < 0 || !own_and_private(base.fd, true)) return -1;
  const std::string folder(kAppIdentifier);
  if (::mkdirat(base.fd, folder.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  Fd dir(::openat(base.fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0 || !own_and_private(dir.fd, true)) return -1;
  const int fd = dir.fd;
  dir.fd = -1;
  return fd;
}

// "127.A.B.C" written as a host writes one: canonical, on the loopback net, and not the address every program
// knows.
bool is_run_address(const std::string& text) {
  in_addr addr{};
  char back[INET_ADDRSTRLEN] = {};
  return ::inet_pton(AF_INET, text.c_str(), &addr) == 1 && ::inet_ntop(AF_INET, &addr, back, sizeof back) &&
         text == back && text.rfind("127.", 0) == 0 && text != "127.0.0.1";
}

// The addresses kept in `name`, one a line, when the file is the user's own and private and every line is one.
std::vector<std::string> read_addresses(int dir, const std::string& name) {
  Fd f(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (f.fd < 0 || !own_and_private(f.fd, false)) return {};
  char buf[(kKeptAddresses + 1) * INET_ADDRSTRLEN + 1];
  ssize_t got;
  do got = ::read(f.fd, buf, sizeof buf);
  while (got < 0 && errno == EINTR);
  if (got <= 0 || got == static_cast<ssize_t>(sizeof buf) || buf[got - 1] != '\n') return {};
  std::vector<std::string> kept;
  std::istringstream lines(std::string(buf, static_cast<std::size_t>(got)));
  for (std::string line; std::getline(lines, line);) {
    if (!is_run_address(line) || kept.size() == kKeptAddresses + 1) return {};
    kept.push_back(line);
  }
  return kept;
}

}  // namespace

std::vector<std::string> session_addresses(const std::string& runtime_dir, int port, const std::string& now) {
  Fd dir(open_kept_folder(runtime_dir));
  if (dir.fd < 0 || !is_run_address(now)) return {};
  // what an earlier version kept for the port's hosts, which would let nobody in now: it goes
  ::unlinkat(dir.fd, ("serve-" + std::to_string(port) + ".token").c_str(), 0);
  const std::string name = "serve-" + std::to_string(port) + ".addresses";
  std::vector<std::string> earlier = read_addresses(dir.fd, name);
  earlier.erase(std::remove(earlier.begin(), earlier.end(), now), earlier.end());
  if (earlier.size() > kKeptAddresses) earlier.resize(kKeptAddresses);
  std::string text = now + "\n";
  for (const std::string& address : earlier) text += address + "\n";
  keep(dir.fd, name, text);
  return earlier;
}

std::vector<std::string> loopback_addresses(int chosen_port, int bound_port, const std::string& now) {
  if (chosen_port == 0) return {};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return session_addresses(runtime ? runtime : "", bound_port, now);
}

}  // namespace korvel
