/*
 * Tests and empties the one-key mailbox.
 */
#include "keyboard.h"

namespace sim {
std::atomic<key_code_t> last_key{0};
} // namespace sim

bool keyboard::key_event_available() { return sim::last_key.load() != 0; }

// A separate load and store could lose a key.
key_code_t keyboard::read_key_event() { return sim::last_key.exchange(0); }
