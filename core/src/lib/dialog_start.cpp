// Where the desktop Save dialog opens.
#include "dialog_start.h"

#include <filesystem>
#include <system_error>

namespace korvel {

namespace {

// Picks the folder and file name the Save dialog starts with by splitting paths at their last
// slash and taking the first candidate folder that exists; a lookup that fails counts as no
// folder.
bool is_folder(std::string_view path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_directory(std::filesystem::path(path), ec);
}

}  // namespace

std::string folder_of(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  // the root folder keeps its slash
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

DialogStart save_dialog_start(std::string_view suggested, std::string_view last_folder, std::string_view home) {
  DialogStart start;
  auto slash = suggested.rfind('/');
  start.name = std::string(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
  // For "/a/b.korvel" the order is "/a", last_folder, home; a bare name yields an empty first
  // candidate, which is_folder turns down.
  for (const std::string& candidate : {folder_of(suggested), std::string(last_folder), std::string(home)})
    if (is_folder(candidate)) {
      start.folder = candidate;
      break;
    }
  return start;
}

}  // namespace korvel
