// The release manifest: its reading, the platform's package, the publication date and the endpoint's
// placeholders.
#include <cstdio>

#include "common/json/json_text.h"
#include "updater.h"

namespace korvel::update {
namespace {

// Turns the release manifest's JSON into a Release to offer, or into an empty result when it is
// not newer than the running version. read_manifest checks the version, the optional texts and the
// package in that order and compares versions last, so a malformed manifest is reported even if
// its version is old. The lookups return pointers into the parsed value, which has to outlive
// them. Rewriting the publication date and filling an endpoint's placeholders are separate text
// steps.
const Value* member(const Value& object, std::string_view key) {
  if (object.type != Value::Type::Object) return nullptr;
  for (const auto& pair : object.members)
    if (pair.first == key) return &pair.second;
  return nullptr;
}

// A text member: nullopt when absent or null; an error when it is there but not a text.
Result<std::optional<std::string>> optional_text(const Value& object, std::string_view key, std::string_view where) {
  const Value* v = member(object, key);
  if (!v || v->type == Value::Type::Null) return std::optional<std::string>();
  if (v->type != Value::Type::String)
    return fail("the release manifest's " + std::string(where) + std::string(key) + " is not a text");
  return std::optional<std::string>(v->s);
}

Result<std::string> required_text(const Value& object, std::string_view key, std::string_view where) {
  auto v = optional_text(object, key, where);
  if (!v) return std::move(v).take_error();
  // A missing member and a null one both end here, while a wrong type has already failed above. An
  // empty text counts as present.
  if (!*v) return fail("the release manifest has no " + std::string(where) + std::string(key));
  return std::move(**v);
}

bool digits(std::string_view s, std::size_t at, std::size_t n) {
  // Too short a text gives false instead of a read past its end, so callers can test positions
  // before they know the length.
  if (at + n > s.size()) return false;
  for (std::size_t k = at; k < at + n; ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  return true;
}
// Expects digits() to have accepted the same range, as it checks neither characters nor bounds. Up
// to nine digits fit in an int.
int number(std::string_view s, std::size_t at, std::size_t n) {
  int v = 0;
  for (std::size_t k = at; k < at + n; ++k) v = v * 10 + (s[k] - '0');
  return v;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
  // The search goes on behind the inserted text, so a value containing the pattern is not replaced
  // again and cannot loop forever. `from` must not be empty.
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

}  // namespace

// Checks fixed positions first, then reads the fraction and zone from position 19. The time part
// T09:03:07.120Z comes out as 9:03:07.12 +00:00:00: the hour loses its leading zero, and the
// offset gains seconds.
std::optional<std::string> format_pub_date(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
  if (!digits(s, 0, 4) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2))
    return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!digits(s, 11, 2) || s[13] != ':' || !digits(s, 14, 2) || s[16] != ':' || !digits(s, 17, 2)) return std::nullopt;
  const int month = number(s, 5, 2), day = number(s, 8, 2), hour = number(s, 11, 2), minute = number(s, 14, 2),
            second = number(s, 17, 2);
  // Second 60 is let through because RFC 3339 allows leap seconds.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::size_t at = 19;
  std::string fraction;
  if (at < s.size() && s[at] == '.') {
    ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') fraction += s[at++];
    if (fraction.empty()) return std::nullopt;
  }
  while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
  // Trailing zeros are dropped but one digit always remains: .500 becomes .5, .000 becomes .0, and
  // a time without a fraction also gets .0.
  if (fraction.empty()) fraction = "0";
  std::string offset;
  // The zone has to be the entire rest of the text, so anything after it makes the date invalid.
  std::string_view zone = s.substr(at);
  if (zone == "Z" || zone == "z") {
    offset = "+00:00:00";
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits(zone, 1, 2) && zone[3] == ':' &&
             digits(zone, 4, 2) && number(zone, 1, 2) < 24 && number(zone, 4, 2) < 60) {
    offset = std::string(zone) + ":00";
  } else {
    return std::nullopt;
  }
  // The range checks above keep the time to eight characters at most, which fits with its
  // terminating zero.
  char time[16];
  std::snprintf(time, sizeof time, "%d:%02d:%02d", hour, minute, second);
  return std::string(s.substr(0, 10)) + " " + time + "." + fraction + " " + offset;
}

std::string fill_placeholders(std::string url, const Config& config) {
  const std::pair<std::string_view, const std::string*> names[] = {{"current_version", &config.current_version},
                                                                   {"target", &config.target},
                                                                   {"arch", &config.arch},
                                                                   {"bundle_type", &config.bundle_type}};
  // A placeholder may be written plainly or percent-encoded, %7B and %7D standing for the braces.
  // With the default configuration, {{target}}-{{arch}} becomes linux-x86_64. The match is
  // case-sensitive, so %7b is left alone.
  for (auto [name, value] : names) {
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", *value);
    replace_all(url, "{{" + std::string(name) + "}}", *value);
  }
  return url;
}

Result<std::optional<Release>> read_manifest(std::string_view json, const Config& config) {
  auto parsed = json::parse_value(json);
  if (!parsed) return fail("the release manifest cannot be read: " + parsed.error());
  const Value& root = *parsed;
  if (root.type != Value::Type::Object) return fail("the release manifest is not a JSON object");

  auto version_text = required_text(root, "version", "");
  if (!version_text) return std::move(version_text).take_error();
  auto offered = parse_version(*version_text);
  if (!offered) return fail("the release manifest's version " + offered.error());
  auto running = parse_version(config.current_version);
  if (!running) return fail("the running version " + running.error());

  Release r;
  r.version = *version_text;
  // Drops one leading v from the text handed on, so v1.2.0 becomes 1.2.0. The comparison at the
  // end uses the version parsed from the full text.
  if (!r.version.empty() && r.version[0] == 'v') r.version.erase(0, 1);
  auto notes = optional_text(root, "notes", "");
  if (!notes) return std::move(notes).take_error();
  r.notes = *notes;
  auto date = optional_text(root, "pub_date", "");
  if (!date) return std::move(date).take_error();
  // The date may be absent, but one that is present and unreadable fails the whole manifest.
  if (*date) {
    r.date = format_pub_date(**date);
    if (!r.date) return fail("the release manifest's pub_date is not an RFC 3339 time: \"" + **date + "\"");
  }

  // The package for this platform: platforms["<target>-<arch>-<bundle>"], then "<target>-<arch>",
  // else url and signature at the top level.
  const Value* package = nullptr;
  std::string where;
  const std::string key = config.target + "-" + config.arch;
  // A null platforms member counts as absent and leads to the top-level package.
  if (const Value* platforms = member(root, "platforms"); platforms && platforms->type != Value::Type::Null) {
    if (platforms->type != Value::Type::Object) return fail("the release manifest's platforms is not an object");
    for (const std::string& k : {key + "-" + config.bundle_type, key}) {
      // The more specific key is tried first, and the first key present wins whatever its value: a
      // null entry there ends the search and fails the object check below.
      if ((package = member(*platforms, k))) {
        where = "platforms." + k + ".";
        break;
      }
    }
    // Once platforms is given, the top-level url and signature are not used as a fallback.
    if (!package) return fail("the release manifest has no package for " + key);
    if (package->type != Value::Type::Object) return fail("the release manifest's " + where + " is not an object");
  } else {
    package = &root;
  }
  // `where` puts the path into the error text, such as platforms.linux-x86_64.url; for the top
  // level it is empty and the name stands alone.
  auto url = required_text(*package, "url", where);
  if (!url) return std::move(url).take_error();
  auto signature = required_text(*package, "signature", where);
  if (!signature) return std::move(signature).take_error();
  r.url = *url;
  r.signature = *signature;

  // An equal version counts as nothing to offer, just like an older one.
  if (compare_versions(*offered, *running) <= 0) return std::optional<Release>();
  return std::optional<Release>(std::move(r));
}

}  // namespace korvel::update
