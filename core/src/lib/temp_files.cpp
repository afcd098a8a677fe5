// Naming and clearing away the temporary files of saves and exports.
#include "temp_files.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace korvel {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kStemKept = 64;
constexpr std::size_t kExtensionKept = 16;
constexpr std::string_view kMark = ".korvel-";

bool all_alnum(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
}

void remove_if_stale(const fs::path& folder, fs::file_time_type::duration age,
                     const std::function<bool(const std::string&)>& ours) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!ours(name)) continue;
    std::error_code stat_ec;
    if (!it->is_regular_file(stat_ec) || stat_ec) continue;
    const auto written = it->last_write_time(stat_ec);
    if (stat_ec || now - written < age) continue;
    fs::remove(it->path(), stat_ec);
  }
}

}  // namespace

TempNames::TempNames(const fs::path& target)
    : folder(target.has_parent_path() ? target.parent_path() : fs::path(".")),
      prefix("." + target.stem().string().substr(0, kStemKept) + std::string(kMark)),
      suffix(target.extension().string().substr(0, kExtensionKept)) {}

std::string TempNames::pattern() const { return (folder / (prefix + "XXXXXX" + suffix)).string(); }

bool TempNames::matches(const std::string& name) const {
  if (name.size() != prefix.size() + 6 + suffix.size()) return false;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
  return all_alnum(std::string_view(name).substr(prefix.size(), 6));
}

bool is_temporary_name(const std::string& name) {
  if (name.empty() || name[0] != '.') return false;
  const std::string_view n(name);
  // ".NAME.korvel-tmp-XXXXXX", as saves named them before.
  if (n.size() > 18 && n.substr(n.size() - 18, 11) == ".korvel-tmp" && n[n.size() - 7] == '-' &&
      all_alnum(n.substr(n.size() - 6)))
    return true;
  // ".STEM.korvel-XXXXXX.EXT": the stem may itself hold ".korvel-", so every place is tried.
  for (std::size_t at = n.find(kMark, 1); at != std::string_view::npos; at = n.find(kMark, at + 1)) {
    if (at - 1 > kStemKept) return false;
    const std::string_view rest = n.substr(at + kMark.size());
    if (rest.size() < 6 || !all_alnum(rest.substr(0, 6))) continue;
    const std::string_view ext = rest.substr(6);
    if (ext.empty() || (ext[0] == '.' && ext.size() <= kExtensionKept && ext.find('.', 1) == std::string_view::npos))
      return true;
  }
  return false;
}

void remove_temporaries(const TempNames& names, fs::file_time_type::duration age) {
  remove_if_stale(names.folder, age, [&](const std::string& name) { return names.matches(name); });
}

void remove_temporaries_in(const fs::path& folder, fs::file_time_type::duration age) {
  remove_if_stale(folder, age, is_temporary_name);
}

}  // namespace korvel
