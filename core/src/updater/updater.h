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

namespace korvel::update {

// How the updater is set up; the program's own values come from default_config().
struct Config {
  std::vector<std::string> endpoints;  // https URLs, may hold the {{...}} placeholders
  std::string pubkey;                  // a minisign public-key file as Base64 text
  std::string current_version;         // the running program's semantic version
  std::string target = "linux";
  std::string arch = "x86_64";
  std::string bundle_type = "tar";
  // A PEM file of extra trusted authorities for the update requests only; empty = the system's alone.
  std::string ca_file;
};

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

// An absolute URL, normalised (scheme and host in lower case, braces and blanks in the path
// percent-encoded); the failure texts are the URL reader's.
Result<std::string> parse_absolute_url(std::string_view text);
// "https" for "https://host/..." (the URL must already be parsed).
std::string url_scheme(std::string_view url);

// An RFC 3339 time stamp as "2025-05-01 9:30:00.0 +00:00:00"; nullopt when it is not one.
std::optional<std::string> format_pub_date(std::string_view rfc3339);

// Reads a release manifest; nullopt when its version is not newer than the configured one.
Result<std::optional<Release>> read_manifest(std::string_view json, const Config& config);

// The endpoint with its placeholders filled in, in both their percent-encoded and written forms.
std::string fill_placeholders(std::string url, const Config& config);

// Runs the check against every endpoint in turn; HTTP 204 means no update.
Result<std::optional<Release>> check(const Config& config);

// ---- download, verification, unpacking ----

// Called per received chunk with its length and the announced total (nullopt when none).
using ChunkFn = std::function<void(std::uint64_t chunk, std::optional<std::uint64_t> total)>;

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

inline constexpr std::string_view kSecureProtocolText =
    "The configured updater endpoint must use a secure protocol like `https`.";
inline constexpr std::string_view kNoUpdateWaitingText = "No update waiting - check for updates again";
inline constexpr std::string_view kSignatureFailedText = "The signature verification failed";

}  // namespace korvel::update
