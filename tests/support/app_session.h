// The program logic set up on the fixture magazine, driven a frame at a
// time with chosen animation steps and no waiting: for benchmarks of single
// frames. (Scenario tests run the whole tessel_main on the headless host.)
#pragma once

#include <memory>
#include <string>

#include "keyboard.h"
#include "support/fixture_magazine.h"
#include "termviz.h"

namespace tessel_test {

class app_session {
public:
  // A scratch folder holding the fixture archive becomes the working
  // folder (or archive_dir, which holds a tessel.tya, when given); the
  // string pool, the timer, the archive and the application are set up in
  // tessel_main's order.
  explicit app_session(const std::string& archive_dir = "");
  // Tears down in reverse order and goes back to the previous folder.
  ~app_session();
  app_session(const app_session&) = delete;
  app_session& operator=(const app_session&) = delete;

  // Leaves the key in the mailbox for the next frame.
  void press(key_code_t key);
  // One pass of the main loop without its wait: input, transitions, then
  // animation, paint and present with a step of anim_ms.
  void frame(anim_time_t anim_ms = 10);
  void frames(int count, anim_time_t anim_ms = 10);

private:
  std::unique_ptr<fixture_folder> m_fixture;
  std::unique_ptr<working_folder> m_folder;
};

} // namespace tessel_test
