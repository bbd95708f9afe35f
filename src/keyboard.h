// The program's side of the one-key mailbox filled by the host.
#pragma once

#include <cstdint>

// A character code (0x01..0x7E), or 0x100 plus the PC scan code for keys
// without a character; 0 is no key.
typedef uint16_t key_code_t;

namespace keyboard {
bool key_event_available();
// Takes the waiting key and empties the mailbox; 0 when it was empty.
key_code_t read_key_event();
} // namespace keyboard
