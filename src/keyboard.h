// The program's side of the one-key mailbox filled by the host, and the
// translation every host applies to its key presses: one set of rules and
// one table of named keys, so that the window and the web page send the
// program the same codes.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

// A character code (0x01..0x7E), or 0x100 plus the PC scan code for keys
// without a character; 0 is no key.
typedef uint16_t key_code_t;

// The keys the reader and its tools name; characters are their own codes
// ('q', 'Y', ...). The codes above 0x100 are 0x100 plus the PC scan code.
constexpr key_code_t c_key_none = 0x0000;
constexpr key_code_t c_key_backspace = 0x0008;
constexpr key_code_t c_key_tab = 0x0009;
constexpr key_code_t c_key_ctrl_q = 0x0011;
constexpr key_code_t c_key_ctrl_x = 0x0018;
constexpr key_code_t c_key_enter = 0x000D;
constexpr key_code_t c_key_escape = 0x001B;
constexpr key_code_t c_key_space = 0x0020;
constexpr key_code_t c_key_alt_q = 0x0110;
constexpr key_code_t c_key_alt_x = 0x012D;
constexpr key_code_t c_key_home = 0x0147;
constexpr key_code_t c_key_up = 0x0148;
constexpr key_code_t c_key_page_up = 0x0149;
constexpr key_code_t c_key_left = 0x014B;
constexpr key_code_t c_key_right = 0x014D;
constexpr key_code_t c_key_end = 0x014F;
constexpr key_code_t c_key_down = 0x0150;
constexpr key_code_t c_key_page_down = 0x0151;
// Keys no screen uses, which the soak presses all the same.
constexpr key_code_t c_key_f1 = 0x013B;
constexpr key_code_t c_key_f10 = 0x0144;
constexpr key_code_t c_key_insert = 0x0152;
constexpr key_code_t c_key_delete = 0x0153;

namespace sim {
// The one-key mailbox: the host stores each key press (a new key replaces
// an unread one), the program takes it by exchanging it with 0.
extern std::atomic<key_code_t> last_key;
} // namespace sim

namespace keyboard {
bool key_event_available();
// Takes the waiting key and empties the mailbox; 0 when it was empty.
key_code_t read_key_event();

// The modifier keys held with a key press; Caps Lock, Num Lock and the
// system keys are no part of it.
struct modifiers {
  bool alt, ctrl, shift;
};

// A key with a character, given as the character the key shows unshifted
// (letters in lower case, 32..126). Alt wins over Ctrl, Ctrl over Shift:
// Alt gives only Alt+Q and Alt+X, Ctrl only Ctrl+A..Ctrl+Z, Shift only
// capitals (Shift+1 gives '1').
inline key_code_t encode_character_key(modifiers m, int32_t unshifted) {
  if (unshifted < 32 || unshifted > 126)
    return 0;
  const bool letter = unshifted >= 'a' && unshifted <= 'z';
  if (m.alt)
    return unshifted == 'q'   ? c_key_alt_q
           : unshifted == 'x' ? c_key_alt_x
                              : c_key_none;
  if (m.ctrl)
    return letter ? (key_code_t)(unshifted - 0x60) : 0;
  if (m.shift && letter)
    return (key_code_t)(unshifted - 0x20);
  return (key_code_t)unshifted;
}

// The keys without a character that the reader knows.
enum named_key {
  key_enter,
  key_escape,
  key_up,
  key_down,
  key_left,
  key_right,
  key_home,
  key_end,
  key_page_up,
  key_page_down,
  named_key_count
};

struct named_key_entry {
  key_code_t code;
  // The key's name in a browser's keyboard events (KeyboardEvent.key).
  const char* dom_key;
};

inline constexpr named_key_entry c_named_keys[named_key_count] = {
    {c_key_enter, "Enter"},    {c_key_escape, "Escape"},
    {c_key_up, "ArrowUp"},     {c_key_down, "ArrowDown"},
    {c_key_left, "ArrowLeft"}, {c_key_right, "ArrowRight"},
    {c_key_home, "Home"},      {c_key_end, "End"},
    {c_key_page_up, "PageUp"}, {c_key_page_down, "PageDown"}};

// The names that scripts of keys (typreview's --keys, the tests' scripts)
// give the keys without a printable character of their own.
struct script_key_entry {
  const char* name;
  key_code_t code;
};

inline constexpr script_key_entry c_script_keys[] = {
    {"Enter", c_key_enter},  {"Esc", c_key_escape},    {"Space", c_key_space},
    {"Up", c_key_up},        {"Down", c_key_down},     {"Left", c_key_left},
    {"Right", c_key_right},  {"Home", c_key_home},     {"End", c_key_end},
    {"PgUp", c_key_page_up}, {"PgDn", c_key_page_down}};

// The key a script names (case as written), or c_key_none.
inline key_code_t script_key_by_name(const char* name) {
  for (const script_key_entry& k : c_script_keys)
    if (strcmp(name, k.name) == 0)
      return k.code;
  return c_key_none;
}

// A named key gives its code only when no modifier is held.
inline key_code_t encode_named_key(modifiers m, named_key key) {
  if (m.alt || m.ctrl || m.shift)
    return 0;
  return c_named_keys[key].code;
}

// A browser's key press: key and code are the event's KeyboardEvent.key and
// .code. Letters count in lower case whatever Caps Lock says; a letter the
// layout turns into another character with Alt (Option on a Mac) is taken
// from its key position, and so are digits, which SDL also reports
// unshifted. Other characters come as the browser gives them.
inline key_code_t encode_dom_key(modifiers m, const char* key,
                                 const char* code) {
  for (int k = 0; k < named_key_count; k++)
    if (strcmp(key, c_named_keys[k].dom_key) == 0)
      return encode_named_key(m, (named_key)k);
  // Digits by position: SDL gives '1' for Shift+1 too.
  if (strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' &&
      code[6] == 0)
    return encode_character_key(m, code[5]);
  if (key[0] != 0 && key[1] == 0 && (unsigned char)key[0] < 0x80) {
    const char c = key[0];
    return encode_character_key(m, c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z' &&
      code[4] == 0)
    return encode_character_key(m, code[3] - 'A' + 'a');
  return 0;
}
} // namespace keyboard
