// Stamps of files on disk, and saves that replace a file only while it is what the document knew.
#include "file_stamp.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/path_text.h"
#include "file_commands.h"

namespace korvel {

std::string file_stamp_of(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

Result<std::optional<std::string>> file_stamp(const std::string& path) {
  if (is_invalid_path_text(path)) return fail(std::string(kInvalidPathText));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return fail(path + ": " + os_error_text(errno));
  }
  return std::optional<std::string>(file_stamp_of(st));
}

Result<std::string> canonical_path(const std::string& path) {
  if (is_invalid_path_text(path) || path.empty()) return fail(std::string(kInvalidPathText));
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  if (ec) return fail(path + ": " + os_error_text(ec.value()));
  return canonical.string();
}

Result<CheckedSave> save_text_checked(const std::string& path, std::string_view text,
                                      const std::optional<std::string>& expect) {
  ReplaceCheck check;
  if (expect) {
    check.may_replace = [&](const std::string& target) {
      struct stat st {};
      if (::stat(target.c_str(), &st) != 0) return errno == ENOENT;
      return file_stamp_of(st) == *expect;
    };
  }
  auto wrote = write_file_atomic(path, text, &check);
  if (!wrote) return std::move(wrote).take_error();
  if (check.kept) return CheckedSave{};
  return CheckedSave{true, file_stamp_of(check.written)};
}

}  // namespace korvel
