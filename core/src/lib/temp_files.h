// The temporary files that saves and exports write beside their target before renaming them over it,
// and the removal of those a killed process left behind.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace korvel {

// A temporary file this old belongs to no save or export still running: the kernel's time limit ends
// any export before, and a save takes seconds.
inline constexpr auto kStaleTemporary = std::chrono::minutes(10);

// The names of a target's temporary files: "." + the stem cut to 64 + ".korvel-" + six random letters
// or digits + the extension cut to 16, in the target's folder.
struct TempNames {
  std::filesystem::path folder;
  std::string prefix, suffix;

  explicit TempNames(const std::filesystem::path& target);
  std::string pattern() const;  // for mkstemps, with `suffix.size()` characters after the X's
  bool matches(const std::string& name) const;
};

// True for a file name that any target's temporary file could have (or one of the earlier
// ".NAME.korvel-tmp-XXXXXX" saves).
bool is_temporary_name(const std::string& name);

// Removes the target's temporary files (only names of its pattern, only plain files) last written
// longer than `age` ago.
void remove_temporaries(const TempNames& names, std::filesystem::file_time_type::duration age);

// Removes every temporary file in `folder`, whatever its target, last written longer than `age` ago.
void remove_temporaries_in(const std::filesystem::path& folder, std::filesystem::file_time_type::duration age);

}  // namespace korvel
