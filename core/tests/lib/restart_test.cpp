// A restart must not hand the old process's sockets and files to the new one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "restart.h"

namespace korvel {
namespace {

bool close_on_exec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(Restart, EveryDescriptorAboveStandardErrorClosesOnExec) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);  // as the loopback host's listening socket is made
  ASSERT_GE(sock, 0);
  for (int fd : {pipe_fds[0], pipe_fds[1], sock}) ASSERT_FALSE(close_on_exec(fd)) << fd;
  const bool std_before[] = {close_on_exec(0), close_on_exec(1), close_on_exec(2)};

  close_descriptors_on_exec();

  for (int fd : {pipe_fds[0], pipe_fds[1], sock}) EXPECT_TRUE(close_on_exec(fd)) << fd;
  for (int fd = 0; fd <= 2; ++fd) EXPECT_EQ(close_on_exec(fd), std_before[fd]) << "standard stream " << fd;
  for (int fd : {pipe_fds[0], pipe_fds[1], sock}) ::close(fd);
}

}  // namespace
}  // namespace korvel
