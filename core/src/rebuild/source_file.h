// Files a rebuild reads from disk (derived part files, STEP files): opened only when they are regular
// files, and stamped with the modification time they had when they were opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"

namespace korvel {

// A modification time as the system gives it, compared exactly.
struct FileTime {
  std::int64_t sec = 0;
  std::int64_t nsec = 0;
  bool operator==(const FileTime&) const = default;
};

// A file that a rebuild tried to read: its path as the document wrote it, and its modification time
// when it was opened (none when it could not be opened). A result built from the same stamps is the same.
struct FileStamp {
  std::string path;
  std::optional<FileTime> mtime;
  bool operator==(const FileStamp&) const = default;
};

// An open regular file, closed when the owner goes away. A FIFO, a device or a folder is refused
// before it is opened for reading, and checked again on the open descriptor, so nothing a document
// names can block the rebuild.
class SourceFile {
 public:
  // Errors read "{path}: {the system's text}".
  static Result<SourceFile> open(const std::string& path);

  SourceFile(SourceFile&& other) noexcept;
  SourceFile& operator=(SourceFile&& other) noexcept;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  ~SourceFile();

  const FileTime& mtime() const { return mtime_; }
  // The whole file as text; errors read "{path}: {the system's text}".
  Result<std::string> read_all() const;
  // A name under which other code opens this very file, whatever happens to the path meanwhile
  // (the path itself where the system offers no such name).
  std::string descriptor_path() const;

 private:
  SourceFile(std::string path, int fd, FileTime mtime) : path_(std::move(path)), fd_(fd), mtime_(mtime) {}
  std::string path_;
  int fd_ = -1;
  FileTime mtime_;
};

}  // namespace korvel
