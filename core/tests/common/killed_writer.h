// What a save or export whose process was killed leaves beside its target: its temporary file, written by a child
// process that ends without tidying up, so the file is one this program made and nobody holds any more.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "temp_files.h"

namespace korvel::testing {

// The path of the temporary file a killed writer left for `target`, holding `bytes` and last written `age` ago;
// empty when the child could not make it.
inline std::string killed_writers_temporary(const std::filesystem::path& target, std::string_view bytes,
                                            std::chrono::seconds age = std::chrono::seconds(0)) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t child = ::fork();
  if (child < 0) return {};
  if (child == 0) {
    ::close(pipe_fds[0]);
    int err = 0;
    TempFile tmp = TempFile::create(TempNames(target), err);
    if (tmp.valid() && ::write(tmp.fd(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()))
      (void)!::write(pipe_fds[1], tmp.path().data(), tmp.path().size());
    // ended as a kill ends it: no destructor removes the file
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string path;
  char buf[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) path.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!path.empty() && age.count() > 0)
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - age);
  return path;
}

}  // namespace korvel::testing
