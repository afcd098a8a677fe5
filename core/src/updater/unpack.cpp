// Unpacking a verified release package into its own version folder, and the switch to that folder.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>

#include "updater.h"

namespace fs = std::filesystem;

namespace korvel::update {
namespace {

// A relative name whose components never climb: no "..", not absolute, not empty.
bool stays_inside(std::string_view name) {
  if (name.empty() || name[0] == '/') return false;
  // `depth` counts the folders entered below the start, and the name fails as soon as it drops
  // below zero. "a/../b" runs 1, 0, 1 and passes; "a/../../b" runs 1, 0, -1 and fails, even though
  // later parts would climb back up.
  int depth = 0;
  std::size_t start = 0;
  // The bound includes size() because a name ending in '/' leaves an empty last part starting
  // exactly there, which substr accepts.
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    std::string_view part =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// A symbolic link at `entry` pointing at `target` stays inside when the target, taken from the link's
// own folder, stays inside.
bool link_stays_inside(std::string_view entry, std::string_view target) {
  // An absolute target is refused here, since joining it to the link's folder would hide its
  // leading slash.
  if (target.empty() || target[0] == '/') return false;
  std::string_view dir = entry;
  while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
  auto slash = dir.rfind('/');
  // For the entry "bin/tool", the target "../lib/x" joins to "bin/../lib/x" and passes, while
  // "../../x" joins to "bin/../../x" and climbs out. Trailing slashes are cut from the entry
  // first, so that rfind finds the slash before its last component.
  std::string joined = slash == std::string_view::npos ? std::string(target)
                                                       : std::string(dir.substr(0, slash + 1)) + std::string(target);
  return stays_inside(joined);
}

// Ten characters from a generator seeded once per thread, so no lock is needed. The suffix only
// keeps temporary names apart; if one is taken after all, mkdir or symlink fails instead of
// reusing it.
std::string random_suffix() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s;
  for (int k = 0; k < 10; ++k) s += digits[rng() % 36];
  return s;
}

// Asks the system to put a folder's own entries, such as a name just renamed into it, on disk.
// This is best effort: a folder that cannot be opened or synced does not stop the install.
void sync_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

// Copies the archive entry by entry from a reader over the memory to a writer on disk. Each name
// is checked as the package gives it, and only then is `folder` put in front. A failure returns at
// once and leaves what was already written, so the caller has to remove the folder.
Result<void> unpack_into(std::string_view archive_bytes, const std::string& folder) {
  using ReadPtr = std::unique_ptr<archive, int (*)(archive*)>;
  // The deleters release both handles on every return path. Freeing the disk writer also closes
  // it, and that is when libarchive applies postponed folder times and permissions.
  ReadPtr in(archive_read_new(), archive_read_free);
  ReadPtr out(archive_write_disk_new(), archive_write_free);
  if (!in || !out) return fail("the update package cannot be unpacked: out of memory");
  archive_read_support_filter_all(in.get());
  archive_read_support_format_tar(in.get());
  archive_read_support_format_gnutar(in.get());
  // The names are checked below (the folder's own absolute prefix is then added); these flags keep
  // libarchive itself from writing through links or climbing out.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_memory(in.get(), archive_bytes.data(), archive_bytes.size()) != ARCHIVE_OK)
    return fail(std::string("the update package cannot be unpacked: ") + archive_error_string(in.get()));

  const std::string prefix = folder + "/";
  int entries = 0;
  for (;;) {
    archive_entry* e = nullptr;
    int rc = archive_read_next_header(in.get(), &e);
    if (rc == ARCHIVE_EOF) break;
    // libarchive's codes fall with severity, so this lets warnings through and stops on failed or
    // fatal results.
    if (rc < ARCHIVE_WARN)
      return fail(std::string("the update package cannot be unpacked: ") + archive_error_string(in.get()));
    const char* raw = archive_entry_pathname(e);
    // An entry without a name becomes the empty string, which stays_inside refuses.
    const std::string name = raw ? raw : "";
    auto outside = [&] { return fail("the update package tries to write outside its folder: " + name); };
    if (!stays_inside(name)) return outside();
    const mode_t type = archive_entry_filetype(e);
    // A hard link names another entry from the top of the archive, so it is checked like a name
    // and gets the same prefix. A symbolic link is resolved from its own folder, so it has its own
    // check and its target is stored unchanged.
    if (const char* hard = archive_entry_hardlink(e)) {
      if (!stays_inside(hard)) return outside();
      archive_entry_set_hardlink(e, (prefix + hard).c_str());
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(e);
      if (!target || !link_stays_inside(name, target)) return outside();
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return fail("the update package holds an entry that is neither a file, a folder nor a link: " + name);
    }
    // Owners from the package are not applied, nor set-id bits.
    archive_entry_set_perm(e, archive_entry_perm(e) & 0777);
    archive_entry_set_pathname(e, (prefix + name).c_str());
    if (archive_write_header(out.get(), e) < ARCHIVE_WARN)
      return fail(std::string("the update package cannot be unpacked: ") + archive_error_string(out.get()));
    if (archive_entry_size(e) > 0 && type == AE_IFREG) {
      const void* buf;
      size_t size;
      la_int64_t offset;
      // Blocks come with their offsets, so gaps in a sparse file are kept. The loop ends on any
      // code other than ARCHIVE_OK, and only ARCHIVE_EOF means that the file was read completely.
      while ((rc = archive_read_data_block(in.get(), &buf, &size, &offset)) == ARCHIVE_OK) {
        if (archive_write_data_block(out.get(), buf, size, offset) < ARCHIVE_WARN)
          return fail(std::string("the update package cannot be unpacked: ") + archive_error_string(out.get()));
      }
      if (rc != ARCHIVE_EOF)
        return fail(std::string("the update package cannot be unpacked: ") + archive_error_string(in.get()));
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN)
      return fail(std::string("the update package cannot be unpacked: ") + archive_error_string(out.get()));
    ++entries;
  }
  // A readable archive without a single entry would otherwise count as a success.
  if (!entries) return fail("the update package is empty");
  return {};
}

// Works back from the executable's real path: /opt/korvel/versions/1.2.3/korvel gives the version
// folder /opt/korvel/versions/1.2.3 and the root /opt/korvel. The "versions" name, the `current`
// link and the launcher must all be there before the root is accepted.
Result<Layout> running_layout() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fail("cannot tell where this program is installed: " + ec.message());
  const fs::path version_dir = exe.parent_path();
  const fs::path root = version_dir.parent_path().parent_path();
  if (version_dir.parent_path().filename() != "versions" || !fs::is_symlink(root / "current", ec) ||
      !fs::exists(root / "korvel", ec))
    return fail("this copy of Korvel was not installed from a release package (" + exe.string() +
                "), so it cannot update itself; install a release to get updates");
  return Layout{root.string()};
}

// Both folders matter: the new version is created and renamed inside `versions`, and the `current`
// link is replaced in the root.
Result<void> check_writable(const Layout& layout) {
  const std::string versions = layout.root + "/versions";
  if (::access(versions.c_str(), W_OK) != 0 || ::access(layout.root.c_str(), W_OK) != 0)
    return fail("Korvel cannot update itself: " + layout.root +
                " is not writable. If the system's package manager installed it, update it there.");
  return {};
}

// Builds the new version under a temporary name and shows it under its final name only once it is
// complete. `current` moves last, so a failure at any earlier step leaves it pointing where it
// did.
Result<void> install_package(std::string_view package, const std::string& version, const Layout& layout) {
  if (auto ok = check_writable(layout); !ok) return ok;
  const std::string versions = layout.root + "/versions";
  // The version names the folder, so it must be one plain name.
  if (!parse_version(version) || version.find('/') != std::string::npos || version.starts_with("."))
    return fail("the release's version \"" + version + "\" cannot name a folder");

  // Staging inside `versions` keeps it on the same file system, which rename needs. The leading
  // dot keeps it apart from real versions, whose names may not start with one.
  const std::string staging = versions + "/." + version + ".partial-" + random_suffix();
  if (::mkdir(staging.c_str(), 0755) != 0) return fail("cannot create " + staging + ": " + std::strerror(errno));
  std::error_code ec;
  auto discard = [&] { fs::remove_all(staging, ec); };
  if (auto r = unpack_into(package, staging); !r) {
    discard();
    return r;
  }
  const std::string program = staging + "/korvel";
  // Tested before anything is replaced, so a package without a runnable program cannot become the
  // current version.
  if (::access(program.c_str(), X_OK) != 0) {
    discard();
    return fail("the update package holds no program (korvel) at its top");
  }
  sync_folder(staging);

  // A folder of the same version left from an earlier attempt is replaced, unless it is the running one.
  const std::string final_dir = versions + "/" + version;
  // `current` holds a target such as "versions/1.2.3", whose last component is compared with the
  // version. If the link cannot be read, the path is empty and matches no version.
  const fs::path current = fs::read_symlink(layout.root + "/current", ec);
  if (fs::exists(final_dir, ec)) {
    if (current.filename() == version) {
      discard();
      return fail("Korvel " + version + " is already the installed version");
    }
    // rename cannot replace a folder that still has contents, so the old one has to go first.
    fs::remove_all(final_dir, ec);
  }
  if (::rename(staging.c_str(), final_dir.c_str()) != 0) {
    // The reason is saved before discard(), whose own file operations may change errno.
    const std::string why = std::strerror(errno);
    discard();
    return fail("cannot move the new version into place: " + why);
  }
  // The version folder's new name is synced before the link that will point to it is made.
  sync_folder(versions);

  // The switch: a fresh link renamed over `current`, so a launch sees the old or the new version whole.
  const std::string link = layout.root + "/.current-" + random_suffix();
  // The target is relative, so it resolves from the install root wherever that lies. symlink
  // cannot replace an existing name but rename can, hence the two steps.
  if (::symlink(("versions/" + version).c_str(), link.c_str()) != 0 ||
      ::rename(link.c_str(), (layout.root + "/current").c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(link.c_str());
    // The new version's folder stays in `versions` here; a later attempt at the same version
    // removes and replaces it.
    return fail("cannot switch to the new version: " + why);
  }
  sync_folder(layout.root);
  return {};
}

}  // namespace korvel::update
