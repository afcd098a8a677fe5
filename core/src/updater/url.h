// Absolute URLs given from outside (the endpoint override) read and normalised, their scheme, and the text of one
// refused for its protocol.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace korvel::update {

// An absolute URL, normalised (scheme and host in lower case, braces and blanks in the path
// percent-encoded); the failure texts are the URL reader's.
Result<std::string> parse_absolute_url(std::string_view text);
// "https" for "https://host/..." (the URL must already be parsed).
std::string url_scheme(std::string_view url);

inline constexpr std::string_view kSecureProtocolText =
    "The configured updater endpoint must use a secure protocol like `https`.";

}  // namespace korvel::update
