// Sealed memory files for the kernel worker's large answers.
#include "shared_answer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace korvel {
namespace {

constexpr int kSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

class MappedAnswer final : public HeldBytes {
 public:
  MappedAnswer(void* data, std::size_t size, PassedFd fd) : data_(data), size_(size), fd_(std::move(fd)) {}
  ~MappedAnswer() override {
    if (size_ > 0) ::munmap(data_, size_);
  }
  std::string_view bytes() const override { return {static_cast<const char*>(data_), size_}; }
  int file() const override { return fd_.get(); }

 private:
  void* data_;
  std::size_t size_;
  PassedFd fd_;  // sealed: it holds the mapped bytes for as long as the answer lives
};

}  // namespace

PassedFd share_answer(std::string_view bytes) {
  PassedFd fd(::memfd_create("korvel-answer", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd.get() < 0) return {};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (!(n < 0 && errno == EINTR)) {
      return {};
    }
  }
  if (::fcntl(fd.get(), F_ADD_SEALS, kSeals) != 0) return {};
  return fd;
}

Result<std::shared_ptr<const HeldBytes>> map_shared_answer(PassedFd fd, std::size_t most) {
  const int seals = ::fcntl(fd.get(), F_GET_SEALS);
  if (seals < 0 || (seals & (F_SEAL_SHRINK | F_SEAL_WRITE)) != (F_SEAL_SHRINK | F_SEAL_WRITE))
    return fail("the kernel's answer came in memory that was not sealed");
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return fail(std::string("the kernel's answer could not be read: ") + std::strerror(errno));
  const auto size = static_cast<std::size_t>(st.st_size);
  if (st.st_size < 0 || size > most) return fail("the kernel's answer is larger than an answer can be");
  if (size == 0) return std::shared_ptr<const HeldBytes>(std::make_shared<MappedAnswer>(nullptr, 0, std::move(fd)));
  // Not faulted in ahead: the loopback host sends the answer from the file and never reads the mapping,
  // and a page read first through a new mapping costs far more than the copy of its bytes.
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd.get(), 0);
  if (data == MAP_FAILED) return fail(std::string("the kernel's answer could not be mapped: ") + std::strerror(errno));
  return std::shared_ptr<const HeldBytes>(std::make_shared<MappedAnswer>(data, size, std::move(fd)));
}

}  // namespace korvel
