// redraw_cost_probe [FRAMES [READER]]: the CPU one redraw of the 1280x960
// window costs on a private Xvfb (Mesa's software OpenGL), counted at each
// buffer swap as the whole process's CPU time, rasteriser threads included,
// over the frames drawn:
//   - the reader's renderer, with a cell changed in every frame, with the
//     picture drawn by the GPU path and by the CPU path;
//   - a bare program that clears the window and draws one textured quad
//     over it, the floor of anything that fills the window.
// Then the time from a process's start to its first frame on view, in
// fresh processes: the renderer's set-up and first redraw next to a bare
// window's clear and swap. Three runs of each, alternating; prints each and
// the medians. Last, the real reader's first picture, on both of its paths,
// next to a bare program's that draws one textured quad, each seen from
// outside in its window, in turn seven times (READER: another build of
// the reader, one before a change, say). Not a test: figures for
// people.
#include <SDL2/SDL.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gl_renderer.h"
#include "redraw_policy.h"
#include "support/fixture_magazine.h"
#include "surface_renderer.h"
#include "window_harness.h"

using namespace tessel_window;

namespace {

double process_cpu_s() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 +
         (double)u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Milliseconds of CPU per frame of draw_frame followed by a swap.
template <typename Draw>
double cpu_ms_per_frame(SDL_Window* window, int frames, Draw draw_frame) {
  for (int i = 0; i < 10; i++) { // warm up
    draw_frame(i);
    SDL_GL_SwapWindow(window);
  }
  glFinish();
  const double c0 = process_cpu_s();
  for (int i = 0; i < frames; i++) {
    draw_frame(i);
    SDL_GL_SwapWindow(window);
  }
  glFinish();
  return 1000 * (process_cpu_s() - c0) / frames;
}

// One texture of the picture's size stretched over the window.
struct bare_quad {
  static const int c_unit = 7;
  GLuint program = 0, texture = 0, vbo = 0;

  bool try_setup() {
    GLuint vs = compile_shader(GL_VERTEX_SHADER,
                               "#version 110\nattribute vec2 i_corner;\n"
                               "varying vec2 v_texel;\nvoid main() {\n"
                               "  v_texel = i_corner;\n"
                               "  gl_Position = vec4(i_corner * 2.0 - 1.0, "
                               "0.0, 1.0);\n}\n");
    GLuint fs = compile_shader(
        GL_FRAGMENT_SHADER,
        "#version 110\nuniform sampler2D u_texture;\nvarying vec2 v_texel;\n"
        "void main() { gl_FragColor = texture2D(u_texture, v_texel); }\n");
    if (!vs || !fs)
      return false;
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "i_corner");
    glLinkProgram(program);
    static const uint8_t corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_UNSIGNED_BYTE, GL_FALSE, 0, nullptr);
    std::vector<uint8_t> pixels(640 * 350 * 4);
    for (size_t i = 0; i < pixels.size(); i++)
      pixels[i] = (uint8_t)(i * 2654435761u >> 24);
    // A unit of its own: the reader's renderer keeps its textures bound.
    glGenTextures(1, &texture);
    glActiveTexture(GL_TEXTURE0 + c_unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 640, 350, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_texture"), c_unit);
    return true;
  }
  void draw() {
    glUseProgram(program);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glVertexAttribPointer(0, 2, GL_UNSIGNED_BYTE, GL_FALSE, 0, nullptr);
    glViewport(0, 0, 1280, 960);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

const std::chrono::steady_clock::time_point s_process_start =
    std::chrono::steady_clock::now();

// A shown 1280x960 window with a GL 2.0 context, as the host asks for.
SDL_GLContext open_window(SDL_Window** window) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0)
    return nullptr;
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  *window = SDL_CreateWindow("redraw_cost_probe", 0, 0, 1280, 960,
                             SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  return *window ? SDL_GL_CreateContext(*window) : nullptr;
}

// In a fresh process: milliseconds from its start to its first frame
// swapped and finished, for "bare" or "reader".
int first_frame(const char* what) {
  SDL_Window* window = nullptr;
  if (!open_window(&window))
    return 1;
  if (strcmp(what, "bare") == 0) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  } else {
    gl_text_renderer r;
    if (!r.try_setup(
            is_software_renderer((const char*)glGetString(GL_RENDERER))))
      return 1;
    r.allocate_contents();
    termel_t cells[sim::screen_cells];
    for (termel_t& t : cells)
      t = sim::start_screen_termel;
    r.draw(cells, {0, 0, 1280, 960});
  }
  SDL_GL_SwapWindow(window);
  glFinish();
  printf("%.1f\n", std::chrono::duration<double, std::milli>(
                       std::chrono::steady_clock::now() - s_process_start)
                       .count());
  return 0;
}

double run_first_frame(const char* self, const char* what) {
  std::string command = std::string("'") + self + "' --first-frame " + what;
  FILE* out = popen(command.c_str(), "r");
  double ms = -1;
  if (out) {
    if (fscanf(out, "%lf", &ms) != 1)
      ms = -1;
    pclose(out);
  }
  return ms;
}

// The bare program of the first-picture comparison: its window shows one
// textured quad, drawn once, until the process is stopped.
int bare_window() {
  SDL_Window* window = nullptr;
  bare_quad bare;
  if (!open_window(&window) || !bare.try_setup())
    return 1;
  bare.draw();
  SDL_GL_SwapWindow(window);
  for (int i = 0; i < 1000; i++) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_Delay(10);
  }
  return 0;
}

// Milliseconds from starting argv (with env) in dir until its window
// titled title shows anything but black in its top-left corner, measured
// from outside as a person sees it; -1 when it never does.
double first_picture_ms(const std::vector<std::string>& argv,
                        const std::string& dir,
                        const std::vector<std::string>& env,
                        const std::string& title, x_client& x) {
  child_process child;
  const double t0 = now_s();
  if (!child.try_start(argv, dir, env, dir + "/stderr.log"))
    return -1;
  unsigned long window = 0;
  rgb_image patch;
  const bool shown = poll_until(
      [&] {
        if (!window && !(window = x.find_window(title)))
          return false;
        if (!x.try_capture_part(window, 0, 0, 64, 64, &patch))
          return false;
        for (uint8_t v : patch.rgb)
          if (v != 0)
            return true;
        return false;
      },
      30);
  return shown ? 1000 * (now_s() - t0) : -1;
}

// The reader's first picture (the start-up screen of the fixture
// magazine's intro) on each of its paths next to the bare program's, in
// turn, runs times; prints each and the medians.
void compare_first_pictures(const char* self, const std::string& reader_path,
                            const std::string& display, int runs) {
  const std::string dir = make_scratch_dir("first_picture");
  std::string error;
  if (!tessel_test::try_write_fixture_archive(dir + "/tessel.tya", &error)) {
    fprintf(stderr, "redraw_cost_probe: %s\n", error.c_str());
    return;
  }
  x_client x;
  if (!x.try_open(display))
    return;
  const std::vector<std::string> env = {"DISPLAY=" + display,
                                        "SDL_VIDEODRIVER=x11"};
  std::vector<std::string> gl_env = env;
  gl_env.push_back("TESSEL_RENDERER=gl");
  std::vector<double> bare, reader, reader_gl;
  for (int run = 0; run < runs; run++) {
    bare.push_back(first_picture_ms({self, "--bare-window"}, dir, env,
                                    "redraw_cost_probe", x));
    reader.push_back(first_picture_ms({reader_path}, dir, env, "Tessel", x));
    reader_gl.push_back(
        first_picture_ms({reader_path}, dir, gl_env, "Tessel", x));
    printf("run %d: first picture of the reader %.1f ms (%.2fx; with "
           "TESSEL_RENDERER=gl %.1f ms, %.2fx), of a bare one-quad program "
           "%.1f ms\n",
           run + 1, reader.back(), reader.back() / bare.back(),
           reader_gl.back(), reader_gl.back() / bare.back(), bare.back());
  }
  printf("median: first picture of the reader %.1f ms (%.2fx), with "
         "TESSEL_RENDERER=gl %.1f ms (%.2fx), bare one-quad program %.1f ms\n",
         median(reader), median(reader) / median(bare), median(reader_gl),
         median(reader_gl) / median(bare), median(bare));
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--first-frame") == 0)
    return first_frame(argv[2]);
  if (argc == 2 && strcmp(argv[1], "--bare-window") == 0)
    return bare_window();
  const int frames = argc > 1 ? atoi(argv[1]) : 200;
  xvfb_server xvfb;
  std::string error;
  if (!xvfb.try_start(30, &error)) {
    fprintf(stderr, "redraw_cost_probe: %s\n", error.c_str());
    return 1;
  }
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  SDL_Window* window = nullptr;
  SDL_GLContext context = open_window(&window);
  if (!context) {
    fprintf(stderr, "redraw_cost_probe: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetSwapInterval(0);
  printf("GL_RENDERER %s, %d frames a run\n", glGetString(GL_RENDERER), frames);

  gl_text_renderer reader, reader_cpu;
  bare_quad bare;
  if (!reader.try_setup(false) || !reader_cpu.try_setup(true) ||
      !bare.try_setup())
    return 1;
  reader.allocate_contents();
  reader_cpu.allocate_contents();
  static termel_t cells[sim::screen_cells];
  for (int i = 0; i < sim::screen_cells; i++)
    cells[i] = (termel_t)(i * 2654435761u >> 16);

  std::vector<double> reader_ms, cpu_ms, bare_ms;
  for (int run = 0; run < 3; run++) {
    reader_ms.push_back(cpu_ms_per_frame(window, frames, [&](int i) {
      cells[i % sim::screen_cells]++;
      reader.draw(cells, {0, 0, 1280, 960});
    }));
    cpu_ms.push_back(cpu_ms_per_frame(window, frames, [&](int i) {
      cells[i % sim::screen_cells]++;
      reader_cpu.draw(cells, {0, 0, 1280, 960});
    }));
    bare_ms.push_back(
        cpu_ms_per_frame(window, frames, [&](int) { bare.draw(); }));
    printf("run %d: reader %.1f ms (picture on the CPU %.1f ms), bare quad "
           "%.1f ms a redraw\n",
           run + 1, reader_ms.back(), cpu_ms.back(), bare_ms.back());
  }
  printf("median: reader %.1f ms (%.2fx), picture on the CPU %.1f ms "
         "(%.2fx), bare quad %.1f ms a redraw\n",
         median(reader_ms), median(reader_ms) / median(bare_ms), median(cpu_ms),
         median(cpu_ms) / median(bare_ms), median(bare_ms));

  // The host's own path on a software renderer: the picture put into a
  // window surface without GL.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* plain = SDL_CreateWindow("redraw_cost_probe surface", 0, 0, 1280,
                                       960, SDL_WINDOW_SHOWN);
  SDL_Surface* surface = plain ? SDL_GetWindowSurface(plain) : nullptr;
  if (surface_text_renderer::supports(surface)) {
    static surface_text_renderer into_surface;
    std::vector<double> surface_ms;
    for (int run = 0; run < 3; run++) {
      const double c0 = process_cpu_s();
      for (int i = 0; i < frames; i++) {
        cells[i % sim::screen_cells]++;
        into_surface.draw(cells, surface, {0, 0, 1280, 960});
        SDL_UpdateWindowSurface(plain);
      }
      surface_ms.push_back(1000 * (process_cpu_s() - c0) / frames);
    }
    printf("median: the picture into the window surface, without GL, %.2f "
           "ms a redraw (%.2fx the bare quad)\n",
           median(surface_ms), median(surface_ms) / median(bare_ms));
  }
  if (plain)
    SDL_DestroyWindow(plain);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_Quit();

  std::vector<double> bare_start, reader_start;
  for (int run = 0; run < 3; run++) {
    bare_start.push_back(run_first_frame(argv[0], "bare"));
    reader_start.push_back(run_first_frame(argv[0], "reader"));
    printf("run %d: first frame of the reader's renderer %.1f ms, of a bare "
           "window %.1f ms\n",
           run + 1, reader_start.back(), bare_start.back());
  }
  printf("median: first frame %.1f ms, bare window %.1f ms (%.2fx)\n",
         median(reader_start), median(bare_start),
         median(reader_start) / median(bare_start));
  // The bare program runs in a scratch folder: by its absolute path.
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0)
    return 1;
  self[length] = 0;
  compare_first_pictures(self, argc > 2 ? argv[2] : TESSEL_READER,
                         xvfb.display(), 7);
  return 0;
}
