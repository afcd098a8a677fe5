// Large kernel answers handed over as sealed memory: the frame carries the descriptor, the host maps only
// sealed memory, and the bytes that arrive are the bytes sent.
#include "shared_answer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "frames.h"

namespace korvel {
namespace {

struct Pair {
  int fd[2] = {-1, -1};
  Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd), 0); }
  ~Pair() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
};

std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
  return s;
}

TEST(SharedAnswer, LargeBytesArriveWholeThroughTheMappedMemory) {
  const std::string bytes = pattern(3 * kSharedAnswerBytes + 12345);
  Pair p;
  // Written from another thread: the socket's buffer is far smaller than the frame would be in bytes.
  std::thread writer([&] {
    PassedFd shared = share_answer(bytes);
    ASSERT_GE(shared.get(), 0);
    EXPECT_TRUE(write_frame(p.fd[0], FrameType::reply, 7, "m", "", shared.get()));
    EXPECT_TRUE(write_frame(p.fd[0], FrameType::reply, 8, "j", "\"after\""));
  });
  auto f = read_frame(p.fd[1]);
  writer.join();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->id, 7u);
  EXPECT_EQ(f->head, "m");
  ASSERT_GE(f->fd.get(), 0);
  EXPECT_EQ(::fcntl(f->fd.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC)
      << "a passed descriptor must not leak into children";
  auto held = map_shared_answer(std::move(f->fd), std::size_t{1} << 30);
  ASSERT_TRUE(held) << held.error();
  EXPECT_TRUE((*held)->bytes() == bytes);
  // the file stays open beside the mapping, for the loopback host to send the answer from
  std::string from_file(bytes.size(), '\0');
  ASSERT_GE((*held)->file(), 0);
  EXPECT_EQ(::pread((*held)->file(), from_file.data(), from_file.size(), 0), static_cast<ssize_t>(bytes.size()));
  EXPECT_TRUE(from_file == bytes);
  // the stream goes on after a frame that carried a descriptor
  auto next = read_frame(p.fd[1]);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id, 8u);
  EXPECT_EQ(next->body, "\"after\"");
  EXPECT_LT(next->fd.get(), 0);
}

TEST(SharedAnswer, SharedMemoryCannotChangeUnderTheMapping) {
  PassedFd shared = share_answer(pattern(4096));
  ASSERT_GE(shared.get(), 0);
  EXPECT_EQ(::ftruncate(shared.get(), 10), -1) << "a mapping of memory that shrinks faults when read";
  EXPECT_EQ(::write(shared.get(), "x", 1), -1);
}

TEST(SharedAnswer, UnsealedOrOversizedMemoryIsRefused) {
  PassedFd open(::memfd_create("t", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  ASSERT_GE(open.get(), 0);
  ASSERT_EQ(::write(open.get(), "abcd", 4), 4);
  auto unsealed = map_shared_answer(std::move(open), 1 << 20);
  ASSERT_FALSE(unsealed);
  EXPECT_EQ(unsealed.error(), "the kernel's answer came in memory that was not sealed");

  auto large = map_shared_answer(share_answer(pattern(8192)), 4096);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error(), "the kernel's answer is larger than an answer can be");

  Pair p;
  auto bad_fd = map_shared_answer(PassedFd(::dup(p.fd[0])), 1 << 20);
  EXPECT_FALSE(bad_fd) << "a socket is no answer";
}

}  // namespace
}  // namespace korvel
