#include "support/app_session.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "application.h"
#include "imstring.h"
#include "resource_manager.h"
#include "support/fixture_magazine.h"
#include "tessel.h"
#include "timer.h"

namespace tessel_test {

namespace {
[[noreturn]] void fail(const std::string& what) {
  fprintf(stderr, "app_session: %s\n", what.c_str());
  abort();
}
} // namespace

app_session::app_session(const std::string& archive_dir) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd))
    fail("cannot read the working folder");
  m_previous_dir = cwd;
  std::string dir = archive_dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/tessel-session-XXXXXX";
    if (!mkdtemp(tmpl))
      fail("cannot make a scratch folder");
    m_dir = dir = tmpl;
    std::string error;
    if (!try_write_fixture_archive(m_dir + "/tessel.tya", &error))
      fail(error);
  }
  if (chdir(dir.c_str()) != 0)
    fail("cannot enter " + dir);
  application::s_quitting = false;
  imstring::setup();
  timer::setup();
  resource_manager::setup(imstring("tessel.tya"));
  application::setup();
}

app_session::~app_session() {
  application::teardown();
  resource_manager::teardown_exiting();
  timer::teardown();
  imstring::teardown_exiting();
  if (chdir(m_previous_dir.c_str()) != 0)
    fail("cannot go back to " + m_previous_dir);
  if (m_dir.empty())
    return;
  remove((m_dir + "/tessel.tya").c_str());
  rmdir(m_dir.c_str());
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
