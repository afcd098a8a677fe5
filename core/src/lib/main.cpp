// The process entry: the desktop program, or with --serve the loopback host for a browser.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "kernel_worker.h"
#include "serve.h"
#include "startup.h"
#ifdef KORVEL_HAVE_GTK
#include "host_gtk.h"
#endif

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: korvel [--serve [--port N] [--dialog-answer ANSWER]...]\n"
               "  --serve                serve the program on a loopback address for a browser\n"
               "  --port N               the port to listen on (0 or none: any free port)\n"
               "  --dialog-answer ANSWER answer the next dialog with ANSWER (a path, \"cancel\", \"yes\" or \"no\")\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (korvel::is_kernel_worker_invocation(argc, argv)) return korvel::run_kernel_worker(argc, argv);
  korvel::startup_instant();
  bool serve = false;
  korvel::ServeOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--serve") {
      serve = true;
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long port = std::strtol(argv[++i], &end, 10);
      if (*end || port < 0 || port > 65535) return usage();
      options.port = static_cast<int>(port);
    } else if (arg == "--dialog-answer" && i + 1 < argc) {
      options.dialog_answers.emplace_back(argv[++i]);
      options.dialog_hook = true;
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else if (!serve) {
      continue;  // left to the desktop host (GTK takes its own options)
    } else {
      return usage();
    }
  }
  // Started before the windows, so it is ready when the page's first rebuild comes.
  korvel::kernel_worker().start();
  try {
#ifdef KORVEL_HAVE_GTK
    if (!serve) return korvel::run_desktop(argc, argv);
#endif
    return korvel::run_serve(options, argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while running Korvel: %s\n", e.what());
    return 1;
  }
}
