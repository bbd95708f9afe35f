// The issue's music for the page's player (music.js): the module in the
// archive the page fetched, never fetched again, and checked as the desktop
// host checks it, so that the library only ever sees a plausible module.
#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "menu_config.h"
#include "music_player.h"
#include "tracker_module.h"
#include "web_page.h"

namespace aux_web_music {

std::vector<uint8_t> s_module;
bool s_read = false;

// Reads the module once: empty when the issue has none or it is damaged,
// which is said in one line as on the desktop.
const std::vector<uint8_t>& module() {
  if (s_read)
    return s_module;
  s_read = true;
  const std::vector<uint8_t> archive = web_page::read_archive(
      (std::string("/") + menu_config::c_issue_archive_name).c_str());
  size_t offset = 0, length = 0;
  if (!tracker_module::try_find_music(archive.data(), archive.size(), &offset,
                                      &length))
    return s_module;
  const tracker_module::check_result checked =
      tracker_module::check(archive.data() + offset, length);
  if (!checked.ok()) {
    fprintf(stderr, "TESSEL: the issue's music is damaged (%s): playing none\n",
            checked.m_problem);
    return s_module;
  }
  s_module.assign(archive.begin() + (ptrdiff_t)offset,
                  archive.begin() + (ptrdiff_t)(offset + length));
  return s_module;
}

} // namespace aux_web_music

using namespace aux_web_music;

// The module's size in bytes, 0 when the issue plays no music; its bytes,
// valid as long as the page runs.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t tessel_web_music_size() {
  return (uint32_t)module().size();
}
extern "C" EMSCRIPTEN_KEEPALIVE const uint8_t* tessel_web_music_data() {
  return module().data();
}

// The desktop's fade over the outro and ramp of a mute, for the page.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t tessel_web_music_fade_ms() {
  return c_music_fade_out_ms;
}
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t tessel_web_music_ramp_ms() {
  return c_music_mute_ramp_ms;
}
