/*
 * Hands the page what it needs from C++: the issue's name, the screen in view and, without WebGL,
 * the picture. Drawing turns cells into RGBA in one static buffer, then copies that through the
 * page's ImageData to the canvas. try_setup_canvas_2d must succeed before draw_canvas_2d, as it
 * creates the context and image used there.
 */
#include "web_page.h"

#include <emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "application.h"
#include "canvas_2d.h"
#include "issue_name.h"

namespace aux_web_page {

bool s_canvas_2d = false;
uint8_t s_rgba[canvas_2d::c_width_px * canvas_2d::c_height_px * 4];

EM_JS(void, page_issue_name, (const char* name), {
  if (Module.tessel_issue_name)
    Module.tessel_issue_name(UTF8ToString(name));
});

// A canvas keeps to its first kind of context, so getContext gives null here once WebGL has been
// opened on it.
EM_JS(int, page_open_canvas_2d, (int width, int height), {
  var canvas = Module.canvas;
  var context = canvas.getContext("2d", {alpha : false});
  if (!context)
    return 0;
  canvas.width = width;
  canvas.height = height;
  Module.tessel_canvas_2d = context;
  Module.tessel_image_2d = context.createImageData(width, height);
  return 1;
});

// The heap view is taken anew for each frame, since memory growth would detach a kept one.
EM_JS(void, page_put_canvas_2d, (const uint8_t* rgba, int bytes), {
  var image = Module.tessel_image_2d;
  image.data.set(HEAPU8.subarray(rgba, rgba + bytes));
  Module.tessel_canvas_2d.putImageData(image, 0, 0);
});

} // namespace aux_web_page

using namespace aux_web_page;

std::vector<uint8_t> web_page::read_archive(const char* archive_path) {
  std::vector<uint8_t> bytes;
  FILE* f = fopen(archive_path, "rb");
  if (!f)
    return bytes;
  uint8_t chunk[65536];
  size_t n;
  // Only the n bytes read are added: a 70000-byte file can come as 65536, then 4464.
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes.insert(bytes.end(), chunk, chunk + n);
  fclose(f);
  return bytes;
}

void web_page::announce_issue_name(const char* archive_path) {
  const std::vector<uint8_t> bytes = read_archive(archive_path);
  std::string name;
  if (issue_name::try_read(bytes.data(), bytes.size(), &name))
    page_issue_name(name.c_str());
}

bool web_page::try_setup_canvas_2d() {
  s_canvas_2d =
      page_open_canvas_2d(canvas_2d::c_width_px, canvas_2d::c_height_px) != 0;
  if (s_canvas_2d)
    fprintf(stderr, "TESSEL: no WebGL; drawing on a 2D canvas\n");
  return s_canvas_2d;
}

bool web_page::canvas_2d_active() { return s_canvas_2d; }

void web_page::draw_canvas_2d(const termel_t* cells) {
  canvas_2d::draw_rgba(cells, s_rgba);
  page_put_canvas_2d(s_rgba, (int)sizeof s_rgba);
}

// The screen in view, for the page's line of keys: 0 none yet, 1 intro,
// 2 menu, 3 submenu, 4 outro, 5 an article, 6 the quit prompt.
extern "C" EMSCRIPTEN_KEEPALIVE int tessel_web_screen() {
  // Order matters: the outro hides both flags, and the quit prompt wins over an open article.
  if (application::s_mode == application::mode_outro)
    return application::mode_outro;
  if (application::s_showing_quit_prompt)
    return 6;
  if (application::s_showing_viewer)
    return 5;
  return (int)application::s_mode;
}
