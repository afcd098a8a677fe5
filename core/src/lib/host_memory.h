// Giving the host's freed memory back to the system, after large answers and when the host falls idle.
#pragma once

#include <cstddef>

namespace korvel {

// Sets the allocator up for a host whose answers vary widely in size; call once, before threads start.
void tune_host_allocator();

// A request starts or ends; the trimmer gives memory back once none has run for a moment.
void note_request_started();
void note_request_ended(std::size_t answer_bytes);

}  // namespace korvel
