// The update commands: check, install with progress events, restart into the new version.
#include <cstdio>

#include "host.h"
#include "restart.h"
#include "tasks.h"
#include "updater/updater.h"

namespace korvel {
namespace {

update::Pending& pending_of(HostApp& app) {
  register_updater(app);
  return *app.managed().state<update::Pending>();
}

void print_line(std::string line) {
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

void register_updater(HostApp& app) { app.managed().manage<update::Pending>(); }

Result<std::string> update_check_task(HostApp& app) {
  auto status = update::check_for_update(update::default_config(), pending_of(app), print_line);
  if (!status) return std::move(status).take_error();
  return update::status_json(*status);
}

Result<void> update_install_task(HostApp& app) {
  const auto layout = update::running_layout();
  auto progress = [&app](std::uint64_t got, std::optional<std::uint64_t> total) {
    app.emit("update-progress", "[" + std::to_string(got) + "," + (total ? std::to_string(*total) : "null") + "]");
  };
  auto done = update::install_update(update::default_config(), pending_of(app), layout, progress, print_line);
  if (!done) return done;
  // The restart goes through the launcher, which now starts the new version.
  set_restart_program(layout->launcher());
  return {};
}

Result<void> update_restart_command(HostApp& app) {
  app.restart();
  return fail("the program could not restart");
}

}  // namespace korvel
