// The updater: asks the release endpoint for a newer signed release, downloads and verifies it, unpacks it
// beside the running version and switches to it.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config.h"
#include "url.h"

namespace korvel::update {

// The program's configuration: its endpoint, its public key, its version, and the extra authority named
// by KORVEL_UPDATE_CA_FILE when that is set.
Config default_config();

// A newer release offered by the endpoint's manifest.
struct Release {
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;  // the publication date in the status record's form
  std::string url;                  // the package for this platform
  std::string signature;            // its minisign signature, as the manifest gives it
};

// ---- pieces of the check, open for tests ----

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // pre-release identifiers; build metadata is dropped
};
Result<Version> parse_version(std::string_view text);
// <0, 0, >0 by semantic-version precedence.
int compare_versions(const Version& a, const Version& b);

// An RFC 3339 time stamp as "2025-05-01 9:30:00.0 +00:00:00"; nullopt when it is not one.
std::optional<std::string> format_pub_date(std::string_view rfc3339);

// Reads a release manifest; nullopt when its version is not newer than the configured one.
Result<std::optional<Release>> read_manifest(std::string_view json, const Config& config);

// The endpoint with its placeholders filled in, in both their percent-encoded and written forms.
std::string fill_placeholders(std::string url, const Config& config);

// Runs the check against every endpoint in turn; HTTP 204 means no update.
Result<std::optional<Release>> check(const Config& config);

// ---- download, verification, unpacking ----

struct Download {
  std::string body;
};
// GET over https only: non-https URLs are refused before any request.
Result<Download> download(const std::string& url, const Config& config, const ChunkFn& on_chunk);

// Verifies `data` against a minisign signature (the signature file, or that file as Base64 text) and
// the Base64 public-key file: the key id, the signature (plain or prehashed) and the global signature.
Result<void> verify_signature(std::string_view data, std::string_view signature, std::string_view pubkey_b64);

// Unpacks a compressed tar into `folder` (which must exist and be empty). Refuses any entry that would
// land outside it: absolute names, "..", links pointing out, and anything but files, folders and links.
Result<void> unpack_into(std::string_view archive, const std::string& folder);

// The install folder's layout: `<root>/korvel` is the launcher, `<root>/current` a link to
// `versions/<version>`, the folder the running program comes from.
struct Layout {
  std::string root;
  std::string launcher() const { return root + "/korvel"; }
};
// The layout the running program belongs to, judged from its own path; an error text when this copy
// was not installed from a release package (a build folder, a system package).
Result<Layout> running_layout();

// An error text when the install folder cannot take a new version (a system package install).
Result<void> check_writable(const Layout& layout);
// Unpacks a verified package as versions/<version> and points `current` at it in one rename.
Result<void> install_package(std::string_view package, const std::string& version, const Layout& layout);

// ---- what the commands keep and answer ----

// The release the last successful check found; `update_install` takes it out.
struct Pending {
  std::mutex mu;
  std::optional<Release> release;
  // Set once an install has switched versions: later checks answer auto false and a restart goes
  // through the launcher without KORVEL_UPDATE_AUTO.
  bool installed = false;
};

struct UpdateStatus {
  std::string current;
  std::optional<Release> available;
  bool auto_install = false;
};
std::string status_json(const UpdateStatus& status);

// The check command's body: reads KORVEL_UPDATE_URL and KORVEL_UPDATE_AUTO, replaces `pending` after a
// successful check only, and writes the "[update] current ..." line through `print`.
Result<UpdateStatus> check_for_update(Config config, Pending& pending, const std::function<void(std::string)>& print);

// The install command's body: takes the release out of `pending`, downloads it reporting
// (received so far, total) per chunk, verifies it, installs it into `layout`.
using ProgressFn = std::function<void(std::uint64_t got, std::optional<std::uint64_t> total)>;
// A layout that is missing or not writable fails before the download starts.
Result<void> install_update(const Config& config, Pending& pending, const Result<Layout>& layout,
                            const ProgressFn& progress, const std::function<void(std::string)>& print);

inline constexpr std::string_view kNoUpdateWaitingText = "No update waiting - check for updates again";
inline constexpr std::string_view kSignatureFailedText = "The signature verification failed";

}  // namespace korvel::update
