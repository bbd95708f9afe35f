// Test doubles for the element tree: a window that writes down every call
// it receives, and a leaf that fills its frame with one letter.
#pragma once

#include <string>
#include <vector>

#include "element.h"
#include "window.h"

namespace tessel_test {

std::string to_string(const rect& r);

// Each call becomes one line, for example "repaint 10,10,13,12",
// "add A", "remove A", "changed A 0,0,5,5 z3", "lock", "unlock".
class recording_window : public window {
public:
  std::vector<std::string> calls;

  void lock_repaint() override;
  void unlock_repaint() override;
  void repaint(const rect& r) override;
  void add_element(element* e) override;
  void remove_element(element* e) override;
  void element_frame_changed(element* e, const rect& old_frame,
                             coord_t old_z) override;
  // The calls since the last take, then forgets them.
  std::vector<std::string> take();
};

// Fills its whole frame with one character (white on blue) and counts its
// paints; the window double names it by that character.
class letter_element : public element {
public:
  explicit letter_element(char n_letter) : m_letter(n_letter) {}
  char letter() const { return m_letter; }
  int paints = 0;
  // The clip of each paint, in target coordinates.
  std::vector<rect> clips;

  void paint(graphics* g) override;

private:
  char m_letter;
};

// Gives e the frame, makes w its owner and shows it, then forgets the calls
// that made: whatever w records next comes from the test.
void adopt(element& e, recording_window& w, const rect& frame, coord_t z = 0);

// The name a recording_window uses for an element: its letter, or "?".
std::string name_of(element* e);

} // namespace tessel_test
