// The layer's process-wide start-up: runs once before the first entry does any work.
#pragma once

namespace korvel::kernel {

// Silences OpenCASCADE's message printers so standard output carries only the system's own lines.
// Signal handling is left to the process that runs the kernel (occt_install_signal_handling).
void ensure_started();

}  // namespace korvel::kernel
