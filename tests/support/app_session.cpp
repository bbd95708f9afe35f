/*
 * Sets up the program logic in a folder that holds tessel.tya, then advances it one pass at a
 * time; a pressed key waits in sim::last_key for the next frame's poll.
 */
#include "support/app_session.h"

#include "application.h"
#include "imstring.h"
#include "resource_manager.h"
#include "support/fixture_magazine.h"
#include "tessel.h"
#include "timer.h"

namespace tessel_test {

app_session::app_session(const std::string& archive_dir) {
  // The folder changes first because the archive below is named by a relative path.
  if (archive_dir.empty())
    m_fixture.reset(new fixture_folder());
  else
    m_folder.reset(new working_folder(archive_dir));
  application::s_quitting = false;
  imstring::setup();
  timer::setup();
  resource_manager::setup(imstring("tessel.tya"));
  application::setup();
}

app_session::~app_session() {
  // The folder members outlive this body, so teardown still runs inside the folder.
  application::teardown();
  resource_manager::teardown_exiting();
  timer::teardown();
  imstring::teardown_exiting();
}

void app_session::press(key_code_t key) { sim::last_key = key; }

void app_session::frame(anim_time_t anim_ms) {
  application::poll_input();
  application::update_transitions();
  application::render_frame(anim_ms);
  sim::step_frame();
}

void app_session::frames(int count, anim_time_t anim_ms) {
  for (int i = 0; i < count; i++)
    frame(anim_ms);
}

} // namespace tessel_test
