/*
 * Checks the one-slot key mailbox sim::last_key and the two translations into key codes, from
 * browser key events and from script names. The mailbox tests store a code straight into
 * sim::last_key and take it out through the keyboard functions, so they share that global and run
 * on a fixture. The translation tests are tables of inputs and expected codes and compare return
 * values without touching the mailbox.
 */
#include "keyboard.h"

#include <gtest/gtest.h>

#include "tessel.h"

namespace {

// The mailbox outlives a test, so a key left unread in one would be the first key of the next; 0
// is the empty state.
struct keyboard_test : testing::Test {
  void SetUp() override { sim::last_key = 0; }
  void TearDown() override { sim::last_key = 0; }
};

} // namespace

TEST_F(keyboard_test, empty_mailbox_reads_as_no_key_and_stays_empty) {
  EXPECT_FALSE(keyboard::key_event_available());
  EXPECT_EQ(keyboard::read_key_event(), 0);
  EXPECT_EQ(sim::last_key.load(), 0);
  EXPECT_FALSE(keyboard::key_event_available());
}

TEST_F(keyboard_test, a_key_is_read_once) {
  sim::last_key.store(0x0148);
  EXPECT_TRUE(keyboard::key_event_available());
  // Reading takes the key out, so the second read below gives 0, just as an empty mailbox does.
  EXPECT_EQ(keyboard::read_key_event(), 0x0148);
  EXPECT_FALSE(keyboard::key_event_available());
  EXPECT_EQ(keyboard::read_key_event(), 0);
}

TEST_F(keyboard_test, the_newer_of_two_unread_keys_wins) {
  sim::last_key.store(0x0071);
  sim::last_key.store(0x001B);
  EXPECT_EQ(keyboard::read_key_event(), 0x001B);
  EXPECT_FALSE(keyboard::key_event_available());
}

namespace {

struct dom_case {
  const char* what;
  bool alt, ctrl, shift;
  const char* key;
  const char* code;
  key_code_t want;
};

// A want of 0 means the press gives no key. Ctrl with a letter gives its place in the alphabet, x
// being 24 or 0x18, with or without Shift. Alt goes by the physical key in code: Option+x yields a
// character outside ASCII and still gives 0x012D. Caps Lock is undone, so Q without Shift is 0x71.
const dom_case dom_cases[] = {
    {"Enter", false, false, false, "Enter", "Enter", 0x000D},
    {"keypad Enter", false, false, false, "Enter", "NumpadEnter", 0x000D},
    {"Escape", false, false, false, "Escape", "Escape", 0x001B},
    {"Space", false, false, false, " ", "Space", 0x0020},
    {"Up", false, false, false, "ArrowUp", "ArrowUp", 0x0148},
    {"Page Down", false, false, false, "PageDown", "PageDown", 0x0151},
    {"End", false, false, false, "End", "End", 0x014F},
    {"Shift+Up", false, false, true, "ArrowUp", "ArrowUp", 0},
    {"Ctrl+Enter", false, true, false, "Enter", "Enter", 0},
    {"Alt+Escape", true, false, false, "Escape", "Escape", 0},
    {"q", false, false, false, "q", "KeyQ", 0x0071},
    {"Shift+q", false, false, true, "Q", "KeyQ", 0x0051},
    {"Caps Lock q", false, false, false, "Q", "KeyQ", 0x0071},
    {"Ctrl+x", false, true, false, "x", "KeyX", 0x0018},
    {"Ctrl+Shift+a", false, true, true, "A", "KeyA", 0x0001},
    {"Alt+q", true, false, false, "q", "KeyQ", 0x0110},
    {"Alt+Shift+q", true, false, true, "Q", "KeyQ", 0x0110},
    {"Option+x on a Mac", true, false, false, "\xE2\x89\x88", "KeyX", 0x012D},
    {"Alt+y", true, false, false, "y", "KeyY", 0},
    {"Ctrl+1", false, true, false, "1", "Digit1", 0},
    {"Shift+1 gives 1", false, false, true, "!", "Digit1", '1'},
    {"a letter of another layout", false, false, false, "a", "KeyQ", 'a'},
    {"Tab", false, false, false, "Tab", "Tab", 0},
    {"F1", false, false, false, "F1", "F1", 0},
    {"a modifier alone", false, false, true, "Shift", "ShiftLeft", 0},
    {"not ASCII", false, false, false, "\xC3\xA9", "Quote", 0},
};

} // namespace

TEST(keyboard, browser_keys_give_the_codes_of_the_window) {
  for (const dom_case& k : dom_cases)
    EXPECT_EQ(keyboard::encode_dom_key({k.alt, k.ctrl, k.shift}, k.key, k.code),
              k.want)
        << k.what;
}

// The codes are the PC's, whatever the names: a script written for the
// reader presses the keys the window would send.
TEST(keyboard, scripts_name_the_keys_without_a_character) {
  // Codes agree with the browser table, though names differ: PgDn here and PageDown there are both
  // 0x0151.
  const struct {
    const char* name;
    key_code_t want;
  } cases[] = {
      {"Enter", 0x000D},
      {"Esc", 0x001B},
      {"Space", 0x0020},
      {"Up", 0x0148},
      {"Down", 0x0150},
      {"Left", 0x014B},
      {"Right", 0x014D},
      {"Home", 0x0147},
      {"End", 0x014F},
      {"PgUp", 0x0149},
      {"PgDn", 0x0151},
      // Names are exact: no other case, no browser names, nothing partial.
      {"enter", 0},
      {"ESC", 0},
      {"Escape", 0},
      {"PageDown", 0},
      {"Pg", 0},
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(keyboard::script_key_by_name(c.name), c.want) << c.name;
}
