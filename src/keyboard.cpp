/*
 * Peeks at sim::last_key, or takes and clears it in one step.
 */
#include "keyboard.h"

#include "tessel.h"

bool keyboard::key_event_available() { return sim::last_key.load() != 0; }

key_code_t keyboard::read_key_event() { return sim::last_key.exchange(0); }
