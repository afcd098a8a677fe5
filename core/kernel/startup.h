// The layer's process-wide start-up: runs once before the first entry does any work.
#pragma once

namespace korvel::kernel {

// Silences OpenCASCADE's message printers so standard output carries only the system's own lines.
// No signal handlers are installed: a fault inside OpenCASCADE is a crash, not a recoverable exception.
void ensure_started();

}  // namespace korvel::kernel
