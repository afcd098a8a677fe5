// The loopback host's token kept for the user's session, so that a host started again on the same address
// takes the same one and a page left open against the host that stopped goes on working.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace korvel {

// The token a host on `port` uses: the one kept in `runtime_dir`/<app id>/serve-<port>.token when that file is
// the user's own, readable by nobody else and holds a token; otherwise `fresh()`, kept there for the next host.
// The folder must be the user's own and closed to others (as the session's runtime folder is); without one,
// or when it cannot be used, the token is `fresh()` and nothing is kept.
std::string session_token(const std::string& runtime_dir, int port, const std::function<std::string()>& fresh);

// The token of a host on the port the user chose ($XDG_RUNTIME_DIR); a host on any free port (`chosen_port`
// 0) never comes back on the same address, so its token is `fresh()` and nothing is kept.
std::string loopback_token(int chosen_port, int bound_port, const std::function<std::string()>& fresh);

// How many earlier runs' addresses a host on a kept port serves again.
constexpr std::size_t kKeptAddresses = 4;

// The loopback addresses ("127.A.B.C") the last hosts on `port` printed, newest first, kept beside the token in
// `runtime_dir` in the same way (serve-<port>.addresses): at most `kKeptAddresses` of them, and never `now`, the
// address this run printed, which is kept first in their place for the next host. Nothing when the folder cannot
// be used or the list is damaged in any way.
std::vector<std::string> session_addresses(const std::string& runtime_dir, int port, const std::string& now);

// The earlier addresses of a host on the port the user chose ($XDG_RUNTIME_DIR); none for a host on any free port.
std::vector<std::string> loopback_addresses(int chosen_port, int bound_port, const std::string& now);

}  // namespace korvel
