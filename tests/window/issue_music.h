// The bundled issue's soundtrack for the music's window tests and probe,
// written by its script (the target defines TESSEL_PYTHON and
// TESSEL_MAKE_MUSIC): the module's bytes, empty when the script failed.
#pragma once

#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "window_harness.h"

namespace tessel_window {

inline std::vector<uint8_t> make_issue_music(const std::string& dir) {
  const std::string path = dir + "/music.mod";
  child_process maker;
  int status = -1;
  if (!maker.try_start({TESSEL_PYTHON, TESSEL_MAKE_MUSIC, path}, dir, {}, "") ||
      !maker.try_wait(60, &status) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return {};
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace tessel_window
