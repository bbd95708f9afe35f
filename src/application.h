// Program control. For now only the pieces the host calls into: the
// program's quit flag and the request to stop when the window is closed.
#pragma once

#include <atomic>

namespace application {
// Ends the program's main loop at the start of its next pass.
extern std::atomic<bool> s_quitting;

// Called from the host thread when the window is closed; harmless to repeat.
void do_external_abort();
} // namespace application
