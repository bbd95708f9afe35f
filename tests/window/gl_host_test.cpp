// The host's GL helpers on a real OpenGL context (Mesa under a private
// Xvfb): shader compilation and its messages, the debug callback's line,
// and the renderer's picture on each of its paths, which the renderer into
// a window surface matches pixel for pixel.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "pattern_screen.h"
#include "surface_renderer.h"
#include "tessel_sdl_gl.h"
#include "window_harness.h"

#ifndef GL_DEBUG_TYPE_ERROR
#define GL_DEBUG_TYPE_ERROR 0x824C
#define GL_DEBUG_TYPE_PERFORMANCE 0x8250
#define GL_DEBUG_SEVERITY_HIGH 0x9146
#endif
#ifndef GL_DEBUG_OUTPUT
#define GL_DEBUG_OUTPUT 0x92E0
#define GL_DEBUG_CALLBACK_FUNCTION 0x8244
#endif
#ifndef GL_GEOMETRY_SHADER
#define GL_GEOMETRY_SHADER 0x8DD9
#endif

namespace aux_tessel_sdl_gl {
void try_enable_debug_output();
}

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// SDL, dbus and Mesa keep some blocks for the whole process; what they
// allocate while the context is made and dropped is not the host's to free.
struct third_party_allocations {
#ifdef __SANITIZE_ADDRESS__
  third_party_allocations() { __lsan_disable(); }
  ~third_party_allocations() { __lsan_enable(); }
#else
  third_party_allocations() {}
  ~third_party_allocations() {}
#endif
};

struct gl_host_test : testing::Test {
  static tessel_window::xvfb_server* s_xvfb;
  static SDL_Window* s_window;
  static SDL_GLContext s_context;

  static void SetUpTestSuite() {
    third_party_allocations scope;
    s_xvfb = new tessel_window::xvfb_server;
    std::string error;
    if (!s_xvfb->try_start(30.0, &error))
      return;
    setenv("DISPLAY", s_xvfb->display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("LP_NUM_THREADS", TESSEL_LP_NUM_THREADS, 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
      return;
    s_window = SDL_CreateWindow("gl_host_test", 0, 0, 64, 64,
                                SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (s_window)
      s_context = SDL_GL_CreateContext(s_window);
  }
  static void TearDownTestSuite() {
    third_party_allocations scope;
    if (s_context)
      SDL_GL_DeleteContext(s_context);
    if (s_window)
      SDL_DestroyWindow(s_window);
    SDL_Quit();
    delete s_xvfb;
  }
  void SetUp() override {
    ASSERT_NE(s_context, nullptr) << "no OpenGL context: " << SDL_GetError();
  }
};

tessel_window::xvfb_server* gl_host_test::s_xvfb;
SDL_Window* gl_host_test::s_window;
SDL_GLContext gl_host_test::s_context;

const char* const c_broken_source = "#version 110\nvoid main() { oops }\n";

} // namespace

TEST_F(gl_host_test, a_valid_shader_compiles_silently) {
  CaptureStderr();
  GLuint shader = compile_shader(
      GL_FRAGMENT_SHADER,
      "#version 110\nvoid main() { gl_FragColor = vec4(1.0); }\n");
  EXPECT_NE(shader, 0u);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(gl_host_test, a_failed_compile_prints_the_kind_and_the_log) {
  struct {
    GLenum kind;
    const char* name;
  } cases[] = {{GL_VERTEX_SHADER, "vertex"},
               {GL_FRAGMENT_SHADER, "fragment"},
               {GL_GEOMETRY_SHADER, "<unknown>"}};
  for (const auto& c : cases) {
    CaptureStderr();
    EXPECT_EQ(compile_shader(c.kind, c_broken_source), 0u) << c.name;
    std::string out = GetCapturedStderr();
    std::string head =
        std::string("TESSEL: ") + c.name + " shader compilation failed:\n";
    EXPECT_EQ(out.rfind(head, 0), 0u) << out;
    EXPECT_GT(out.size(), head.size() + 1) << "no log in: " << out;
    EXPECT_EQ(out.back(), '\n');
  }
}

TEST_F(gl_host_test, no_shader_object_means_no_message) {
  CaptureStderr();
  EXPECT_EQ(compile_shader(0x1234, c_broken_source), 0u);
  EXPECT_EQ(GetCapturedStderr(), "");
  glGetError(); // the rejected kind
}

TEST(gl_host, debug_callback_prints_one_line_per_message) {
  CaptureStderr();
  log_gl_callback(0, GL_DEBUG_TYPE_ERROR, 7, GL_DEBUG_SEVERITY_HIGH, -1,
                  "bad enum", nullptr);
  log_gl_callback(0, GL_DEBUG_TYPE_PERFORMANCE, 8, 0x826B, 4, "slow", nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "GL CALLBACK: ** GL ERROR ** type = 0x824c, severity = 0x9146, "
            "message = bad enum\n"
            "GL CALLBACK:  type = 0x8250, severity = 0x826b, message = slow\n");
}

// Mesa's llvmpipe offers KHR_debug: the host's callback gets each GL error
// as it happens.
TEST_F(gl_host_test, an_offered_debug_output_reports_gl_errors) {
  aux_tessel_sdl_gl::try_enable_debug_output();
  ASSERT_TRUE(glIsEnabled(GL_DEBUG_OUTPUT));
  void* callback = nullptr;
  glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &callback);
  EXPECT_EQ(callback, (void*)log_gl_callback);

  CaptureStderr();
  glEnable(0x1234);
  std::string out = GetCapturedStderr();
  EXPECT_EQ(glGetError(), (GLenum)GL_INVALID_ENUM);
  std::string head = "GL CALLBACK: ** GL ERROR ** type = 0x824c, severity = ";
  EXPECT_EQ(out.rfind(head, 0), 0u) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "not one line: " << out;
  glDisable(GL_DEBUG_OUTPUT);
}

namespace {

// The renderer's picture of the cells on a framebuffer of its own of that
// size, read back top row first; letterboxed as the host places it, with
// black borders.
void draw_with_gl(const termel_t* cells, bool on_cpu, int width, int height,
                  tessel_window::rgb_image* image) {
  GLuint target = 0, colour = 0;
  glGenFramebuffers(1, &target);
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                            GL_RENDERBUFFER, colour);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER),
            (GLenum)GL_FRAMEBUFFER_COMPLETE);

  gl_text_renderer r;
  ASSERT_TRUE(r.try_setup(on_cpu));
  r.allocate_contents();
  const gl_viewport dest = letterbox(width, height);
  r.set_black_border(dest.width != width || dest.height != height);
  r.draw(cells, dest);

  glBindFramebuffer(GL_FRAMEBUFFER, target);
  image->width = width;
  image->height = height;
  image->rgb.resize((size_t)width * height * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint8_t> rows(image->rgb.size());
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  const size_t stride = (size_t)width * 3;
  for (int y = 0; y < height; y++) // GL's rows start at the bottom
    memcpy(&image->rgb[(size_t)y * stride],
           &rows[(size_t)(height - 1 - y) * stride], stride);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &colour);
  glDeleteFramebuffers(1, &target);
}

} // namespace

// The renderer on the test's own 1280x960 framebuffer, read back: every
// glyph and colour of the test pattern where the window shows it, on each
// of the renderer's ways of making the picture.
TEST_F(gl_host_test, the_renderer_draws_the_pattern_over_the_window) {
  termel_t cells[80 * 25];
  tessel_window::paint_pattern(cells);
  // The renderer allocates nothing on the heap; what Mesa keeps of the
  // framebuffers and programs made here is its own.
  third_party_allocations scope;
  for (bool on_cpu : {false, true}) {
    tessel_window::rgb_image image;
    ASSERT_NO_FATAL_FAILURE(
        draw_with_gl(cells, on_cpu, window_width, window_height, &image));
    std::string why;
    EXPECT_TRUE(tessel_window::picture_shows_cells(image, cells, &why))
        << (on_cpu ? "picture on the CPU: " : "picture on the GPU: ") << why;
  }
}

// The renderer into a window surface, which the host uses on software GL,
// gives the GL renderer's pixels on each of its paths, borders included:
// every one of them in the default window and letterboxed on the whole
// screen; in sizes whose scale is no whole number either way, all but
// those whose centre lies exactly on the edge of two picture pixels,
// where GL may take either.
TEST_F(gl_host_test, the_surface_renderer_draws_the_gl_renderers_pixels) {
  termel_t cells[80 * 25];
  tessel_window::paint_pattern(cells);
  third_party_allocations scope;
  static surface_text_renderer surface_renderer;
  const struct {
    int width, height;
    bool exact; // no centre on an edge
  } sizes[] = {{1280, 960, true},  {1366, 768, true}, {1920, 1080, true},
               {1024, 768, true},  {800, 600, true},  {640, 350, false},
               {1001, 777, false}, {333, 1000, false}};
  for (const auto& size : sizes) {
    const gl_viewport dest = letterbox(size.width, size.height);
    const surface_rect rect{dest.x, size.height - dest.y - dest.height,
                            dest.width, dest.height};
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
        0, size.width, size.height, 32, SDL_PIXELFORMAT_RGB888);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    ASSERT_TRUE(surface_text_renderer::supports(surface));
    surface_renderer.draw(cells, surface, rect);
    for (bool on_cpu : {false, true}) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height
                                      << (on_cpu ? " on the CPU" : ""));
      tessel_window::rgb_image gl;
      ASSERT_NO_FATAL_FAILURE(
          draw_with_gl(cells, on_cpu, size.width, size.height, &gl));
      int differ = 0, ties = 0, first_x = -1, first_y = -1;
      for (int y = 0; y < size.height; y++)
        for (int x = 0; x < size.width; x++) {
          const bool inside = x >= rect.x && x < rect.x + rect.width &&
                              y >= rect.y && y < rect.y + rect.height;
          if (inside && (nearest_source_is_tie(x - rect.x, rect.width, 640) ||
                         nearest_source_is_tie(y - rect.y, rect.height, 350))) {
            ties++;
            continue;
          }
          const uint32_t v =
              ((const uint32_t*)((const uint8_t*)surface->pixels +
                                 (size_t)y * surface->pitch))[x];
          const uint8_t* want = gl.pixel(x, y);
          if ((v >> 16 & 0xFF) == want[0] && (v >> 8 & 0xFF) == want[1] &&
              (v & 0xFF) == want[2])
            continue;
          if (differ++ == 0) {
            first_x = x;
            first_y = y;
          }
        }
      EXPECT_EQ(differ, 0) << "first at (" << first_x << ", " << first_y << ")";
      EXPECT_EQ(ties == 0, size.exact) << ties << " pixels on an edge";
    }
    SDL_FreeSurface(surface);
  }
}
