// The updater's configuration, the check against the endpoints, the status record and the command
// bodies around them.
#include "updater.h"

#include <cstdlib>
#include <cstring>

#include "common/http_reason.h"
#include "common/json/writer.h"
#include "common/utf8.h"
#include "http.h"

#ifndef KORVEL_VERSION
#define KORVEL_VERSION "0.0.0"
#endif

namespace korvel::update {
namespace {

// The release manifest on the maker's server, and the key its packages are signed with (a minisign
// public-key file as Base64 text; the secret key never enters this repository).
constexpr std::string_view kEndpoint = "https://releases.tavisk.com/korvel/latest.json";
constexpr std::string_view kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjA0OTM2RTRENzBGRUFBQgpSV1NyNmcvWDVEWkpZT25weitVdXFoVlE5d1"
    "ZvdjN1WjBmWUlocE5PZVR4bkpXd1M0UHpuelRtRgo=";

// Set, valid UTF-8 text and not empty.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  std::string_view s(v);
  // Invalid text counts as unset.
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = read_utf8_char(s, i).length;
    if (!n) return std::nullopt;
    i += n;
  }
  return std::string(s);
}

void append_optional(std::string& out, const std::optional<std::string>& v) {
  if (v)
    out += json_quote(*v);
  else
    out += "null";
}

}  // namespace

Config default_config() {
  Config c;
  c.endpoints = {std::string(kEndpoint)};
  c.pubkey = std::string(kPublicKey);
  c.current_version = KORVEL_VERSION;
  if (const char* ca = std::getenv("KORVEL_UPDATE_CA_FILE"); ca && *ca) c.ca_file = ca;
  return c;
}

Result<std::optional<Release>> check(const Config& config) {
  if (config.endpoints.empty()) return fail("the updater has no endpoint");
  // Every endpoint must be https before any is asked.
  for (const auto& e : config.endpoints)
    if (url_scheme(e) != "https") return fail(std::string(kSecureProtocolText));
  std::string last = "Could not fetch a valid release JSON from the remote";
  for (const auto& endpoint : config.endpoints) {
    auto answer = http_get(fill_placeholders(endpoint, config), config, nullptr);
    if (!answer) {
      last = answer.error();
      continue;
    }
    if (answer->status == 204) return std::optional<Release>();
    if (answer->status >= 200 && answer->status < 300) return read_manifest(answer->body, config);
    last = "Could not fetch a valid release JSON from the remote";
  }
  return fail(last);
}

Result<Download> download(const std::string& url, const Config& config, const ChunkFn& on_chunk) {
  auto answer = http_get(url, config, &on_chunk);
  if (!answer) return std::move(answer).take_error();
  if (answer->status < 200 || answer->status > 299) {
    std::string status = std::to_string(answer->status);
    if (auto reason = http_reason_phrase(answer->status); !reason.empty()) status += " " + std::string(reason);
    return fail("Download request failed with status: " + status);
  }
  return Download{std::move(answer->body)};
}

std::string status_json(const UpdateStatus& s) {
  std::string out = "{\"current\":";
  out += json_quote(s.current);
  out += ",\"available\":";
  if (s.available) {
    out += "{\"version\":";
    out += json_quote(s.available->version);
    out += ",\"notes\":";
    append_optional(out, s.available->notes);
    out += ",\"date\":";
    append_optional(out, s.available->date);
    out += "}";
  } else {
    out += "null";
  }
  out += ",\"auto\":";
  out += s.auto_install ? "true" : "false";
  out += "}";
  return out;
}

Result<UpdateStatus> check_for_update(Config config, Pending& pending, const std::function<void(std::string)>& print) {
  if (auto override_url = env_text("KORVEL_UPDATE_URL")) {
    auto url = parse_absolute_url(*override_url);
    if (!url) return fail("KORVEL_UPDATE_URL: " + url.error());
    config.endpoints = {*url};
  }
  auto found = check(config);
  if (!found) return std::move(found).take_error();

  UpdateStatus status;
  status.current = config.current_version;
  status.available = *found;
  print("[update] current " + config.current_version + " - " +
        (status.available ? status.available->version + " available" : std::string("up to date")));
  bool installed;
  {
    std::lock_guard lock(pending.mu);
    pending.release = std::move(*found);
    installed = pending.installed;
  }
  // Once an install has switched versions, the automatic flag is spent: the restarted program starts
  // without it, and this one must not install again.
  const char* auto_flag = std::getenv("KORVEL_UPDATE_AUTO");
  status.auto_install = !installed && env_text("KORVEL_UPDATE_URL") && auto_flag && std::strcmp(auto_flag, "1") == 0;
  return status;
}

Result<void> install_update(const Config& config, Pending& pending, const Result<Layout>& layout,
                            const ProgressFn& progress, const std::function<void(std::string)>& print) {
  std::optional<Release> release;
  {
    std::lock_guard lock(pending.mu);
    release.swap(pending.release);
  }
  if (!release) return fail(std::string(kNoUpdateWaitingText));
  if (!layout) return fail(layout.error());
  if (auto ok = check_writable(*layout); !ok) return ok;

  std::uint64_t got = 0;
  auto package = download(release->url, config, [&](std::uint64_t chunk, std::optional<std::uint64_t> total) {
    got += chunk;
    if (progress) progress(got, total);
  });
  if (!package) return std::move(package).take_error();
  print("[update] downloaded, installing");
  // Nothing is written before the package is known to come from the key holder.
  if (auto ok = verify_signature(package->body, release->signature, config.pubkey); !ok) return ok;
  if (auto ok = install_package(package->body, release->version, *layout); !ok) return ok;
  print("[update] installed " + release->version);
  {
    std::lock_guard lock(pending.mu);
    pending.installed = true;
  }
  return {};
}

}  // namespace korvel::update
