// The loopback addresses the last hosts on a port printed, kept in the session's runtime folder in a file only the
// user can read, so that a host started again on that port serves them again for the pages left open there. Nothing
// secret is kept: a page goes on with a later run only with the ticket that run printed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvel {

// How many earlier runs' addresses a host on a kept port serves again.
constexpr std::size_t kKeptAddresses = 4;

// The loopback addresses ("127.A.B.C") the last hosts on `port` printed, newest first, kept in
// `runtime_dir`/<app id>/serve-<port>.addresses when that folder and file are the user's own and closed to everybody
// else: at most `kKeptAddresses` of them, and never `now`, the address this run printed, which is kept first in their
// place for the next host. Nothing when the folder cannot be used or the list is damaged in any way. The key an
// earlier version kept there for the port (serve-<port>.token) is removed: no run takes it.
std::vector<std::string> session_addresses(const std::string& runtime_dir, int port, const std::string& now);

// The earlier addresses of a host on the port the user chose ($XDG_RUNTIME_DIR); none for a host on any free port.
std::vector<std::string> loopback_addresses(int chosen_port, int bound_port, const std::string& now);

}  // namespace korvel
