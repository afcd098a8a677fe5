// The process's memory as the layer sees it: whether an allocation ever failed.
#pragma once

namespace korvel::kernel {

// Remembers, for the whole process, that an allocation failed: its heap may be left in a poor state.
void note_out_of_memory();
bool ran_out_of_memory();

}  // namespace korvel::kernel
