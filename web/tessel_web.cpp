// The web host: the reader in a browser page, compiled with Emscripten.
// The page has one thread, so the program logic runs on it, as on the
// headless host: each idle pass of the frame loop yields to the browser
// (emscripten_sleep under ASYNCIFY, so the loop itself stays as it is on the
// desktop) and then credits the real time that passed to emulated time.
// Frames are drawn with WebGL 1 by the window host's renderer; keys come
// from the page's keyboard events.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <string>

#include "application.h"
#include "gl_renderer.h"
#include "keyboard.h"
#include "menu_config.h"
#include "redraw_policy.h"
#include "tessel.h"
#include "web_page.h"

namespace aux_tessel_web {

gl_text_renderer s_renderer;
// The program publishes frames whether or not they changed, and the page
// keeps showing what was drawn.
redraw_filter s_filter;

// Tells the page that a new picture is on the canvas, or that the reader
// has ended; the page shows the end, and tests wait on both.
EM_JS(void, page_drew, (uint32_t now_ms), {
  if (!Module.tessel_frames)
    Module.tessel_first_draw_ms = performance.now();
  Module.tessel_frames = (Module.tessel_frames || 0) + 1;
  Module.tessel_drawn_ms = now_ms;
});
EM_JS(void, page_cannot_draw, (), {
  if (Module.tessel_cannot_draw)
    Module.tessel_cannot_draw();
});
EM_JS(void, page_ended, (), {
  Module.tessel_has_ended = true;
  if (Module.tessel_ended)
    Module.tessel_ended();
});

// The real clock for the PIT loop: waiting yields to the browser.
class browser_clock : public sim::pit_clock {
public:
  int64_t now_us() override { return (int64_t)(emscripten_get_now() * 1000); }
  void sleep_us(int64_t us) override {
    emscripten_sleep((unsigned)(us / 1000));
  }
};

browser_clock s_clock;
sim::pit_loop* s_pit = nullptr;

// The WebGL context on the page's canvas and everything the renderer
// keeps; false after printing what failed.
bool try_setup_renderer() {
  EmscriptenWebGLContextAttributes attrs;
  emscripten_webgl_init_context_attributes(&attrs);
  attrs.alpha = false;
  attrs.depth = false;
  attrs.stencil = false;
  attrs.antialias = false;
  attrs.majorVersion = 1;
  attrs.minorVersion = 0;
  // WebGL 1 itself is all the renderer uses; turning on every extension the
  // browser offers costs more than the rest of the start.
  attrs.enableExtensionsByDefault = EM_FALSE;
  // The canvas keeps its picture between frames the program leaves alone.
  attrs.preserveDrawingBuffer = true;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
      emscripten_webgl_create_context("#canvas", &attrs);
  if (context <= 0) {
    fprintf(stderr, "TESSEL: WebGL context creation failed (%d)\n",
            (int)context);
    return false;
  }
  emscripten_webgl_make_context_current(context);
  emscripten_set_canvas_element_size("#canvas", gl_text_renderer::c_width_px,
                                     gl_text_renderer::c_height_px);
  if (!s_renderer.try_setup(false))
    return false;
  s_renderer.allocate_contents();
  return true;
}

// How the page draws: unknown until the program first waits, then WebGL,
// else the 2D canvas, else nothing (the page says so and the program ends).
enum drawing_t { drawing_unknown, drawing_ready, drawing_impossible };
drawing_t s_drawing = drawing_unknown;

// Sets up the drawing once, true when the page can show the picture. The
// program's first wait for its first frame is when: the context and the
// renderer are made in that time instead of before it, and nothing is drawn
// before the first frame either way.
bool try_prepare_drawing() {
  if (s_drawing == drawing_unknown) {
    s_drawing = try_setup_renderer() || web_page::try_setup_canvas_2d()
                    ? drawing_ready
                    : drawing_impossible;
    if (s_drawing == drawing_impossible) {
      page_cannot_draw();
      application::s_quitting = true;
    }
  }
  return s_drawing == drawing_ready;
}

// Draws the screen when it differs from what the canvas shows; the browser
// puts it on the page once the program yields.
void redraw() {
  if (!try_prepare_drawing() || !s_filter.try_take(sim::dummy_screen))
    return;
  if (web_page::canvas_2d_active()) {
    web_page::draw_canvas_2d(s_filter.drawn());
    page_drew(sim::now_ms);
    return;
  }
  s_renderer.draw(s_filter.drawn(), {0, 0, gl_text_renderer::c_width_px,
                                     gl_text_renderer::c_height_px});
  page_drew(sim::now_ms);
}

// A key the reader knows is kept from the page (no scrolling on Space or
// Page Down); every other key keeps its meaning for the browser. Keys reach
// the reader while its canvas has the focus, so that Tab moves on to the
// page's buttons and Enter there presses them.
EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void*) {
  if (e->metaKey)
    return EM_FALSE;
  key_code_t key = keyboard::encode_dom_key(
      {e->altKey != 0, e->ctrlKey != 0, e->shiftKey != 0}, e->key, e->code);
  if (key == 0)
    return EM_FALSE;
  sim::last_key.store(key);
  return EM_TRUE;
}

} // namespace aux_tessel_web

using namespace aux_tessel_web;

// Emulated time, for the page's scripts: a screen has come to rest when it
// has not changed for a while of it, however slowly the page runs.
extern "C" EMSCRIPTEN_KEEPALIVE uint32_t tessel_web_now_ms() {
  return sim::now_ms;
}

void sim::step_poll() {}

void sim::step_idle() {
  try_prepare_drawing();
  s_pit->period();
}

void sim::step_animate(uint32_t) {}

void sim::step_frame() {
  sim::drawn_to_buf_seq++;
  redraw();
}

int main() {
  // The page writes the archive at the root of the file system, under the
  // name the program logic opens (tessel-page.js).
  web_page::announce_issue_name(
      (std::string("/") + menu_config::c_issue_archive_name).c_str());
  emscripten_set_keydown_callback("#canvas", nullptr, EM_TRUE, on_key_down);
  sim::pit_loop pit(s_clock);
  s_pit = &pit;
  sim::fill_start_screen();
  tessel_main();
  // The program's last picture (the closing logo) stays on the page.
  redraw();
  s_pit = nullptr;
  if (s_drawing == drawing_impossible)
    return 0; // the page says why it shows nothing
  fprintf(stderr, "TESSEL: the reader has ended\n");
  page_ended();
  return 0;
}
