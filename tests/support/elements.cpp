/*
 * Records what an element asks of its window as lines of text in call order, and what a leaf was
 * asked to paint as a count and a list of clips. A test calls adopt() first, acts on the element,
 * then compares what take() returns.
 */
#include "support/elements.h"

#include "graphics.h"

std::string tessel_test::to_string(const rect& r) {
  return std::to_string(r.x1) + "," + std::to_string(r.y1) + "," +
         std::to_string(r.x2) + "," + std::to_string(r.y2);
}

std::string tessel_test::name_of(element* e) {
  // The cast gives null for a null pointer and for other element types, and both are named "?".
  auto* l = dynamic_cast<letter_element*>(e);
  return l ? std::string(1, l->letter()) : std::string("?");
}

namespace tessel_test {

void recording_window::lock_repaint() { calls.push_back("lock"); }
void recording_window::unlock_repaint() { calls.push_back("unlock"); }
void recording_window::repaint(const rect& r) {
  calls.push_back("repaint " + to_string(r));
}
void recording_window::add_element(element* e) {
  calls.push_back("add " + name_of(e));
}
void recording_window::remove_element(element* e) {
  calls.push_back("remove " + name_of(e));
}
void recording_window::element_frame_changed(element* e, const rect& old_frame,
                                             coord_t old_z) {
  calls.push_back("changed " + name_of(e) + " " + to_string(old_frame) + " z" +
                  std::to_string(old_z));
}
std::vector<std::string> recording_window::take() {
  std::vector<std::string> out;
  // Swapping with an empty vector hands over the lines and leaves calls empty.
  out.swap(calls);
  return out;
}

void letter_element::paint(graphics* g) {
  paints++;
  clips.push_back(g->clip());
  g->draw_rectangle(0, 0, frame().width(), frame().height(),
                    termel::from(m_letter, 15, 1));
}

void adopt(element& e, recording_window& w, const rect& frame, coord_t z) {
  e.set_frame(frame, z);
  e.set_owner(&w);
  e.show();
  w.take();
}

} // namespace tessel_test
