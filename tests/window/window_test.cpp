// The reader's real window under Xvfb with Mesa's software OpenGL: the
// picture it shows, its keys, and how it ends when the window is closed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "headless_host.h"
#include "pattern_screen.h"
#include "reader_env.h"
#include "support/fixture_magazine.h"
#include "support/scenario.h"
#include "typreview/preview.h"
#include "window_harness.h"

using namespace tessel_window;

namespace {

struct window_test : testing::Test {
  reader_session session;
  unsigned long window = 0;
  rgb_image image;
  std::string why;

  // The reader gets the fixture magazine in its folder.
  void start(const char* executable, const char* name,
             bool with_magazine = false) {
    std::string error;
    const std::string dir = make_scratch_dir(name);
    if (with_magazine) {
      ASSERT_TRUE(
          tessel_test::try_write_fixture_archive(dir + "/tessel.tya", &error))
          << error;
    }
    ASSERT_NO_FATAL_FAILURE(start_in(executable, dir, {}, "", 1280, 960));
  }

  // The executable with args in dir on a screen of that size ("" for
  // 1280x1024); its window must be width x height.
  void start_in(const std::string& executable, const std::string& dir,
                const std::vector<std::string>& args, const std::string& screen,
                int width, int height, bool window_manager = false) {
    std::string error;
    ASSERT_TRUE(session.try_start(executable, dir, c_reader_env, &error, args,
                                  screen, window_manager))
        << error;
    window = session.wait_for_window("Tessel", c_start_timeout_s);
    ASSERT_NE(window, 0u) << "no window titled \"Tessel\" "
                          << session.reader_end() << "\n"
                          << session.reader_log();
    ASSERT_NO_FATAL_FAILURE(expect_size(width, height));
  }

  // Waits for the window to take this size: switching to and from the
  // whole screen takes a moment.
  void expect_size(int width, int height) {
    int w = 0, h = 0;
    poll_until(
        [&] {
          return session.x().try_get_size(window, &w, &h) && w == width &&
                 h == height;
        },
        c_start_timeout_s);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
  }

  // The same, for the picture scaled into the rectangle r of the window
  // with black around it.
  void expect_picture_in(const termel_t* cells, const image_rect& r) {
    bool shown = session.wait_for_picture(
        window,
        [&](const rgb_image& i) {
          return picture_shows_cells_in(i, cells, r, &why);
        },
        c_start_timeout_s, &image);
    EXPECT_TRUE(shown) << why << " " << session.reader_end() << "\n"
                       << session.reader_log();
  }

  // The window appears before the first frame: wait for the picture.
  void expect_picture(const termel_t* cells) {
    bool shown = session.wait_for_picture(
        window,
        [&](const rgb_image& i) { return picture_shows_cells(i, cells, &why); },
        c_start_timeout_s, &image);
    EXPECT_TRUE(shown) << why << " " << session.reader_end() << "\n"
                       << session.reader_log();
  }

  // Closes the window as a window manager would (repeated requests change
  // nothing); the program holds its last frame for a second, then the
  // process ends with status 0.
  void close_and_expect_exit(int requests = 1) {
    const double asked = now_s();
    for (int i = 0; i < requests; i++)
      ASSERT_TRUE(session.try_request_close(window));
    int status = -1;
    ASSERT_TRUE(session.try_wait_exit(2.0 * c_slowdown, &status))
        << "still running " << now_s() - asked << " s after the close request";
    const double took = now_s() - asked;
    EXPECT_GE(took, 1.0) << "the last frame was not held for a second";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string log = session.reader_log();
    EXPECT_EQ(log.find("** GL ERROR **"), std::string::npos) << log;
    EXPECT_EQ(log.find(" failed"), std::string::npos) << log;
  }
};

} // namespace

namespace {

// The intro's logo, faded in over the start-up screen, stays still from 1 s
// to 6.5 s; its transparent edge columns show the screen beneath.
std::vector<termel_t> intro_logo_screen() {
  std::vector<termel_t> cells(80 * 25, 0x073A);
  const tessel_test::fixture_picture& logo =
      tessel_test::fixture_picture_named("assets/intro.tbm");
  const int x0 = (80 - logo.width) / 2, y0 = (25 - logo.height) / 2;
  for (coord_t y = 0; y < logo.height; y++)
    for (coord_t x = 0; x < logo.width; x++)
      if (!logo.clear_at(x, y))
        cells[(y0 + y) * 80 + x0 + x] = logo.at(x, y);
  return cells;
}

} // namespace

TEST_F(window_test, reader_shows_the_intro_logo_and_closes_on_request) {
  ASSERT_NO_FATAL_FAILURE(start(TESSEL_READER, "reader", true));
  expect_picture(intro_logo_screen().data());
  close_and_expect_exit();
}

namespace {

enum issue_place { in_folder, named, installed };

struct letterbox_case {
  const char* name;
  std::vector<std::string> args;
  const char* screen;
  issue_place issue;
  int width, height;
  image_rect picture;
};

// Test logs name a case, not its bytes.
void PrintTo(const letterbox_case& c, std::ostream* os) { *os << c.name; }

struct window_letterbox : window_test,
                          testing::WithParamInterface<letterbox_case> {};

} // namespace

// The picture at 4:3 in any window: on the whole screen by a whole multiple
// of 640x480 where that fills 80 % of it (1920x1080) and else as large as
// fits (1366x768), in a window asked for, in the default window of a screen
// smaller than 1280x960; centred between black borders, cell for cell the
// default window's picture scaled. The issue comes from the command line,
// from the working folder, or installed next to the reader (a scratch
// prefix holding a copy of the built reader and the issue, the reader
// started in an empty folder).
TEST_P(window_letterbox, reader_keeps_its_picture_at_4_3) {
  const letterbox_case& c = GetParam();
  // Full screen is the window manager's to give.
  const bool fullscreen = c.args.size() && c.args[0] == "--fullscreen";
  if (fullscreen && access(c_window_manager, X_OK) != 0)
    GTEST_SKIP() << c_window_manager << " is not installed (scripts/deps)";
  const std::string dir = make_scratch_dir(std::string("letterbox_") + c.name);
  std::string error, executable = TESSEL_READER, run_in = dir;
  std::string archive = dir + "/tessel.tya";
  if (c.issue == named) {
    std::filesystem::create_directories(dir + "/issues");
    archive = dir + "/issues/my.tya";
  } else if (c.issue == installed) {
    std::filesystem::create_directories(dir + "/prefix/bin");
    std::filesystem::create_directories(dir + "/prefix/share/tessel");
    std::filesystem::create_directories(dir + "/empty");
    executable = dir + "/prefix/bin/tessel";
    ASSERT_TRUE(try_copy_file(TESSEL_READER, executable));
    std::filesystem::permissions(executable, std::filesystem::perms::owner_all);
    archive = dir + "/prefix/share/tessel/tessel.tya";
    run_in = dir + "/empty";
  }
  ASSERT_TRUE(tessel_test::try_write_fixture_archive(archive, &error)) << error;
  ASSERT_NO_FATAL_FAILURE(start_in(executable, run_in, c.args, c.screen,
                                   c.width, c.height, fullscreen));
  expect_picture_in(intro_logo_screen().data(), c.picture);
  close_and_expect_exit();
}

INSTANTIATE_TEST_SUITE_P(cases, window_letterbox,
                         testing::Values(letterbox_case{"fit",
                                                        {"--fullscreen"},
                                                        "1366x768",
                                                        in_folder,
                                                        1366,
                                                        768,
                                                        {171, 0, 1024, 768}},
                                         letterbox_case{"whole_multiple",
                                                        {"--fullscreen"},
                                                        "1920x1080",
                                                        installed,
                                                        1920,
                                                        1080,
                                                        {320, 60, 1280, 960}},
                                         letterbox_case{"window_asked_for",
                                                        {"--window", "800x600",
                                                         "issues/my.tya"},
                                                        "",
                                                        named,
                                                        800,
                                                        600,
                                                        {80, 60, 640, 480}},
                                         letterbox_case{"small_screen",
                                                        {},
                                                        "1024x768",
                                                        in_folder,
                                                        1024,
                                                        768,
                                                        {0, 0, 1024, 768}}),
                         [](const testing::TestParamInfo<letterbox_case>& i) {
                           return std::string(i.param.name);
                         });

// F11 and Alt+Enter belong to the host: they switch between the window and
// the whole screen and never reach the program, which shows the first key
// it gets, pressed after them.
TEST_F(window_test, f11_and_alt_enter_switch_to_the_whole_screen_and_back) {
  if (access(c_window_manager, X_OK) != 0)
    GTEST_SKIP() << c_window_manager << " is not installed (scripts/deps)";
  ASSERT_NO_FATAL_FAILURE(start_in(TESSEL_PATTERN,
                                   make_scratch_dir("fullscreen_keys"), {},
                                   "1366x768", 1024, 768, true));
  termel_t cells[80 * 25];
  paint_pattern(cells);
  expect_picture_in(cells, {0, 0, 1024, 768});
  const struct {
    const char* key;
    int width, height;
    image_rect picture;
  } presses[] = {{"F11", 1366, 768, {171, 0, 1024, 768}},
                 {"F11", 1024, 768, {0, 0, 1024, 768}},
                 {"alt+Return", 1366, 768, {171, 0, 1024, 768}},
                 {"alt+KP_Enter", 1024, 768, {0, 0, 1024, 768}}};
  for (const auto& p : presses) {
    SCOPED_TRACE(p.key);
    ASSERT_TRUE(session.try_press_key(p.key));
    ASSERT_NO_FATAL_FAILURE(expect_size(p.width, p.height));
    expect_picture_in(cells, p.picture);
    if (HasFailure())
      return;
  }
  ASSERT_TRUE(session.try_press_key("a"));
  pattern_show_key(cells, 0, 0x0061);
  expect_picture(cells);
  close_and_expect_exit();
}

namespace {

using tessel_test::fixture_picture_named;
using tessel_test::screen_picture;

screen_picture& put_text(screen_picture& s, int x, int y,
                         const std::string& text, attribute_t attr) {
  for (size_t i = 0; i < text.size(); i++)
    s.set(x + (int)i, y, termel::from(text[i], attr));
  return s;
}

// The fixture's first section at rest, at the top, with one article
// selected: the header, then per article its band, its title from column 2
// of the band's first row and its byline ending before column 78 of the
// second, in the section's colours.
screen_picture section_at_rest(int selected) {
  screen_picture s(0);
  s.place(fixture_picture_named(tessel_test::c_section_header), 0, 0);
  for (int i = 0; i < 10; i++) {
    const bool sel = i == selected;
    const int y = 5 + 2 * i;
    s.place(fixture_picture_named(sel ? tessel_test::c_section_selected_band
                                      : tessel_test::c_section_band),
            0, y);
    char title[16], byline[16];
    snprintf(title, sizeof title, "Article %02d", i);
    snprintf(byline, sizeof byline, "by staff%02d", i);
    put_text(s, 2, y, title, sel ? 0x1E : 0x07);
    put_text(s, 78 - (int)strlen(byline), y + 1, byline, sel ? 0x1F : 0x08);
  }
  return s;
}

} // namespace

// Through a section and two of its articles with real keys: the list at
// rest, the tall article at its top and a page down, back to the list, the
// next article centred on the background; each screen cell for cell.
TEST_F(window_test, reader_opens_a_section_and_two_articles) {
  ASSERT_NO_FATAL_FAILURE(start(TESSEL_READER, "sections", true));
  const auto press_and_expect = [&](const char* key,
                                    const screen_picture& expected) {
    ASSERT_TRUE(session.try_press_key(key)) << key;
    expect_picture(expected.cells.data());
  };
  press_and_expect("Return", tessel_test::menu_with(0, 0));
  press_and_expect("Return", section_at_rest(0));
  const tessel_test::fixture_picture& tall =
      fixture_picture_named(tessel_test::c_article_tall);
  press_and_expect("Return", screen_picture(0).place(tall, 0, 0));
  press_and_expect("Page_Down", screen_picture(0).place(tall, 0, -23));
  press_and_expect("Escape", section_at_rest(0));
  press_and_expect("Down", section_at_rest(1));
  press_and_expect(
      "Return",
      screen_picture(termel::from(' ', 7, 0))
          .place(fixture_picture_named(tessel_test::c_article_small), 10, 7));
  close_and_expect_exit();
}

// The reader's window against the headless host, run here on the same
// fixture with the same keys: at each state at rest (the intro's logo, the
// menu after the intro is skipped, the menu after a selection, the quit
// prompt, the outro's last frame) the window shows the same cells. Then the
// reader ends by itself with status 0, its log holding the APPLICATION
// lines.
TEST_F(window_test, the_window_shows_what_the_headless_host_shows) {
  // Each key comes 2 s after the one before, long after every animation it
  // starts has come to rest; each capture just before the next key.
  const uint32_t c_key_ms[] = {3000, 5000, 7000, 9000};
  headless_host::session s;
  s.press_key(c_key_ms[0], c_key_space);
  s.press_key(c_key_ms[1], c_key_down);
  s.press_key(c_key_ms[2], c_key_escape);
  s.press_key(c_key_ms[3], 'y');
  for (uint32_t at_ms : c_key_ms)
    s.capture_at(at_ms - 100);
  s.set_time_limit(60000);
  {
    tessel_test::fixture_folder folder;
    s.run(tessel_main);
  }
  ASSERT_EQ(s.keys_left(), 0u);
  ASSERT_EQ(s.captures().size(), 4u);
  // Each key changed what is shown, so no state can pass for another.
  for (size_t i = 1; i < 4; i++)
    ASSERT_NE(s.captures()[i].cells, s.captures()[i - 1].cells) << i;
  ASSERT_NE(s.last_frame(), s.captures()[3].cells);

  ASSERT_NO_FATAL_FAILURE(start(TESSEL_READER, "same_as_headless", true));
  struct step {
    const char* state;
    const char* key_after; // xdotool's name of the key that leaves it
  } steps[] = {{"intro logo", "space"},
               {"menu", "Down"},
               {"menu after a selection", "Escape"},
               {"quit prompt", "y"}};
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(steps[i].state);
    expect_picture(s.captures()[i].cells.data());
    if (HasFailure())
      return;
    ASSERT_TRUE(session.try_press_key(steps[i].key_after));
  }
  {
    SCOPED_TRACE("the outro's last frame");
    // Held on view for a second after the program's end.
    expect_picture(s.last_frame().data());
  }
  int status = -1;
  ASSERT_TRUE(session.try_wait_exit(c_start_timeout_s, &status));
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string log = session.reader_log();
  for (const char* line :
       {"APPLICATION: tessel 0.1 loading...\n",
        "APPLICATION: tessel loaded -- enjoy!\n",
        "APPLICATION: shutting down\n", "APPLICATION: bye!\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("** GL ERROR **"), std::string::npos) << log;
}

// typreview's pictures are the window's: the same states of the reader on
// the fixture magazine, taken by typreview on the headless host and shown by
// the real window after real keys, agree cell for cell.
TEST_F(window_test, typreview_shows_what_the_window_shows) {
  const std::string dir = make_scratch_dir("typreview");
  std::string error;
  ASSERT_TRUE(
      tessel_test::try_write_fixture_archive(dir + "/tessel.tya", &error))
      << error;
  const std::vector<typreview_tool::shot> shots = typreview_tool::run_reader(
      dir + "/tessel.tya",
      typreview_tool::parse_script("1500 shot intro\n"
                                   "1600 key Enter\n"
                                   "2400 shot menu\n"
                                   "2500 key Enter\n"
                                   "3100 shot list\n"
                                   "3200 key Enter\n"
                                   "3800 shot article\n"
                                   "3900 key PgDn\n"
                                   "4300 shot paged\n"
                                   "4400 key q\n"
                                   "4600 shot question\n"));
  ASSERT_EQ(shots.size(), 6u);
  ASSERT_NO_FATAL_FAILURE(start(TESSEL_READER, "typreview-window", true));
  expect_picture(shots[0].m_cells.data());
  const char* keys[] = {"Return", "Return", "Return", "Page_Down", "q"};
  for (size_t i = 1; i < shots.size(); i++) {
    ASSERT_TRUE(session.try_press_key(keys[i - 1])) << keys[i - 1];
    expect_picture(shots[i].m_cells.data());
    EXPECT_NE(shots[i].m_cells, shots[i - 1].m_cells) << shots[i].m_name;
  }
  close_and_expect_exit();
}

TEST_F(window_test, renderer_draws_every_glyph_and_colour_exactly) {
  ASSERT_NO_FATAL_FAILURE(start(TESSEL_PATTERN, "pattern"));
  termel_t cells[80 * 25];
  paint_pattern(cells);
  expect_picture(cells);
  close_and_expect_exit(2);
}

TEST_F(window_test, key_presses_reach_the_program_as_pc_key_codes) {
  ASSERT_NO_FATAL_FAILURE(start(TESSEL_PATTERN, "keys"));
  termel_t cells[80 * 25];
  paint_pattern(cells);
  expect_picture(cells);

  // One key at a time, each waited for on screen, since the mailbox keeps
  // only the newest key. Keys that give no code are sent before a key that
  // does, which must then be the one shown.
  struct {
    std::vector<std::string> xdotool;
    unsigned code;
  } presses[] = {
      {{"key", "a"}, 0x0061},
      {{"key", "shift+q"}, 0x0051},
      {{"key", "ctrl+x"}, 0x0018},
      {{"key", "alt+q"}, 0x0110},
      {{"key", "alt+x"}, 0x012D},
      {{"key", "shift+Up", "Up"}, 0x0148},
      {{"key", "KP_Enter"}, 0x000D},
      {{"key", "Escape"}, 0x001B},
      {{"key", "F1", "Page_Down"}, 0x0151},
      // Ctrl goes down right after the letter, in the same batch of
      // events: the letter keeps the modifiers of its own event.
      {{"key", "--delay", "0", "b", "keydown", "ctrl"}, 0x0062},
  };
  int n = 0;
  for (const auto& p : presses) {
    ASSERT_TRUE(session.try_xdotool(p.xdotool));
    pattern_show_key(cells, n++, p.code);
    expect_picture(cells);
    if (HasFailure())
      return;
  }
  ASSERT_TRUE(session.try_xdotool({"keyup", "ctrl"}));
  close_and_expect_exit();
}

// The host draws a still screen once; when the window loses its picture
// (unmapped and mapped again, which exposes it), the host draws it again
// although the program publishes nothing new.
TEST_F(window_test, an_exposed_window_is_drawn_again) {
  ASSERT_NO_FATAL_FAILURE(start(TESSEL_PATTERN, "expose"));
  termel_t cells[80 * 25];
  paint_pattern(cells);
  expect_picture(cells);
  std::string id = std::to_string(window);
  ASSERT_TRUE(session.try_xdotool({"windowunmap", "--sync", id}));
  ASSERT_TRUE(session.try_xdotool({"windowmap", "--sync", id}));
  expect_picture(cells);
  close_and_expect_exit();
}

// Xvfb's Mesa is llvmpipe, where the host draws at most one frame per
// 20 ms: a burst of frames 1 ms apart that then stops must still leave its
// last frame on view, each time.
TEST_F(window_test, a_burst_of_frames_ends_with_the_newest_on_screen) {
  ASSERT_NO_FATAL_FAILURE(start(TESSEL_PATTERN, "burst"));
  termel_t cells[80 * 25];
  paint_pattern(cells);
  expect_picture(cells);
  for (int burst = 1; burst <= 3 && !HasFailure(); burst++) {
    ASSERT_TRUE(session.try_press_key("shift+b"));
    cells[80 * 25 - 1] = pattern_burst_cell(burst * pattern_burst_frames - 1);
    expect_picture(cells);
  }
  close_and_expect_exit();
}

namespace {

// The built reader with args in dir on display, without a window expected:
// its exit status once it has ended on its own (-1 when it has not, or was
// killed), its standard error in *log.
int run_to_end(const std::vector<std::string>& args, const std::string& dir,
               const std::string& display, std::string* log) {
  std::vector<std::string> argv = {TESSEL_READER};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = c_reader_env;
  env.push_back("DISPLAY=" + display);
  env.push_back("SDL_VIDEODRIVER=x11");
  child_process reader;
  int status = -1;
  const bool ended = reader.try_start(argv, dir, env, dir + "/stderr.log") &&
                     reader.try_wait(c_start_timeout_s, &status);
  std::ifstream in(dir + "/stderr.log");
  log->assign((std::istreambuf_iterator<char>(in)), {});
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// A window asked for must fit the screen's usable area (here, with no
// window manager, the whole 1920x1080 screen): one larger is a usage error
// naming the largest that fits, with or without --fullscreen, and no
// window opens; that one itself opens as asked, the picture at 4:3 within.
TEST_F(window_test, a_window_larger_than_the_screen_is_refused) {
  xvfb_server screen;
  std::string error;
  ASSERT_TRUE(screen.try_start(c_start_timeout_s, &error, {}, "1920x1080"))
      << error;
  const std::string dir = make_scratch_dir("oversized_window");
  ASSERT_TRUE(
      tessel_test::try_write_fixture_archive(dir + "/tessel.tya", &error))
      << error;
  for (const auto& args : {std::vector<std::string>{"--window", "7680x5760"},
                           {"--fullscreen", "--window=1600x1200"}}) {
    SCOPED_TRACE(args.back());
    std::string log;
    EXPECT_EQ(run_to_end(args, dir, screen.display(), &log), 2) << log;
    const std::string size = args.back().substr(args.back().size() - 9);
    EXPECT_EQ(log, "tessel: --window " + size +
                       " is larger than the screen's usable area, 1920x1080: "
                       "the largest 4:3 window that fits is 1440x1080\n"
                       "Try 'tessel --help'.\n");
  }
  ASSERT_NO_FATAL_FAILURE(start_in(
      TESSEL_READER, dir, {"--window", "1440x1080"}, "1920x1080", 1440, 1080));
  expect_picture_in(intro_logo_screen().data(), {80, 60, 1280, 960});
  close_and_expect_exit();
}

// Without a display, or on a display that cannot give an OpenGL window, the
// host says why in one line and ends with status 0.
TEST(window_failure, sdl_failures_end_the_run_with_one_line) {
  xvfb_server no_glx;
  std::string error;
  ASSERT_TRUE(
      no_glx.try_start(c_start_timeout_s, &error, {"-extension", "GLX"}))
      << error;
  struct {
    std::string display;
    const char* message;
  } cases[] = {
      {":4242", "TESSEL: SDL initialisation failed: "},
      {no_glx.display(), "TESSEL: window creation failed: "},
  };
  for (const auto& c : cases) {
    std::string dir = make_scratch_dir("sdl_failure");
    ASSERT_TRUE(
        tessel_test::try_write_fixture_archive(dir + "/tessel.tya", &error))
        << error;
    std::string log;
    EXPECT_EQ(run_to_end({}, dir, c.display, &log), 0) << c.display << log;
    EXPECT_EQ(log.rfind(c.message, 0), 0u) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "not one line: " << log;
    EXPECT_GT(log.size(), strlen(c.message) + 1) << "no reason given: " << log;
  }
}

// The built reader with no issue, a folder or a FIFO where its issue should
// be: one line naming it, exit 1, and no window: on a display that does not
// exist, any attempt at one would end with SDL's line and status 0 instead.
// A FIFO must not hold the reader in open() waiting for a writer.
TEST(window_failure, no_issue_a_folder_or_a_fifo_ends_with_status_1_at_once) {
  struct {
    const char* what;
    std::vector<std::string> args;
    const char* make; // what tessel.tya in the folder is
    std::string message;
  } cases[] = {
      {"no issue", {}, "", "tessel: no issue to open: no tessel.tya in "},
      {"a folder",
       {},
       "folder",
       "tessel: tessel.tya: is a folder, not an issue file\n"},
      {"a FIFO", {}, "fifo", "tessel: tessel.tya: is a FIFO, not an issue "},
      {"a FIFO named", {"pipe.tya"}, "", "tessel: pipe.tya: is a FIFO, not "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = make_scratch_dir("no_issue");
    const std::string make = c.make;
    if (make == "folder")
      std::filesystem::create_directory(dir + "/tessel.tya");
    if (make == "fifo") {
      ASSERT_EQ(mkfifo((dir + "/tessel.tya").c_str(), 0600), 0);
    }
    ASSERT_EQ(mkfifo((dir + "/pipe.tya").c_str(), 0600), 0);
    std::string log;
    EXPECT_EQ(run_to_end(c.args, dir, ":4242", &log), 1) << log;
    EXPECT_EQ(log.rfind(c.message, 0), 0u) << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "not one line: " << log;
  }
}
