// The web reader in a real browser: the built page served on 127.0.0.1 and
// opened in headless Chromium, keys sent to it from outside, and the canvas
// at each resting screen compared cell for cell with what the headless host
// shows for the same keys on the same archive.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "application.h"
#include "headless_host.h"
#include "picture/render.h"
#include "screen_text.h"
#include "support/fixture_magazine.h"
#include "termviz.h"
#include "tracker_module.h"
#include "tyar.h"
#include "window_harness.h"

namespace {

// A screen the script comes to rest on: the driver's input for it ("key:"
// and a key name, with "shift+" or "ctrl+" before it for a chord; "tap:"
// and a key bar button; "swipe:" up, down, left or tap), the PC key the
// headless host gets, and the name of the picture taken at rest after it.
struct step {
  const char* input; // "" for none: the screen the page opens on
  key_code_t key;
  const char* shot; // "" when no picture is taken at rest after the key
};
typedef std::vector<step> script_t;

// Intro logo; Enter skips to the menu, Down selects its second entry;
// Enter opens that section, Enter its first article, Page Down pages it;
// q asks to quit, y confirms and the outro ends on the closing logo.
const script_t c_tour = {
    {"", 0, "intro"},
    {"key:Enter", c_key_enter, ""},
    {"key:ArrowDown", c_key_down, "menu"},
    {"key:Enter", c_key_enter, "section"},
    {"key:Enter", c_key_enter, ""},
    {"key:PageDown", c_key_page_down, "article"},
    {"key:q", 'q', "prompt"},
    {"key:y", 'y', ""},
};

// The same walk on a phone, by touch: the key bar's Enter skips the intro,
// a swipe up selects the second section and a tap opens it, the bar's Enter
// opens an article, a swipe up scrolls it, a swipe left goes back, the bar's
// q asks to quit and its y confirms.
const script_t c_touch_tour = {
    {"", 0, "intro"},
    {"tap:Enter", c_key_enter, ""},
    {"swipe:up", c_key_down, "menu"},
    {"swipe:tap", c_key_enter, "section"},
    {"tap:Enter", c_key_enter, ""},
    {"swipe:up", c_key_down, "article"},
    {"swipe:left", c_key_escape, "back"},
    {"tap:q", 'q', "prompt"},
    {"tap:y", 'y', ""},
};

// The screens the page is tried on: the driver's options, and whether the
// picture must fill most of the height (a desktop) or merely be in view
// with the key bar beside it (a phone).
struct screen {
  std::string options;
  bool phone;
};
const screen c_laptop = {"--viewport=1366,768,1", false};
const screen c_desktop = {"--viewport=1920,1080,1", false};
const screen c_phone = {"--viewport=390,844,3,touch", true};

// The layout the driver wrote beside a picture: "NAME value..." lines.
struct layout {
  std::map<std::string, std::string> lines;

  std::vector<double> numbers(const std::string& name) const {
    std::vector<double> v;
    auto it = lines.find(name);
    if (it == lines.end())
      return v;
    std::istringstream in(it->second);
    double d;
    while (in >> d)
      v.push_back(d);
    return v;
  }
  std::string text(const std::string& name) const {
    auto it = lines.find(name);
    return it == lines.end() ? "" : it->second;
  }
};

layout read_layout(const std::string& path) {
  layout l;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    l.lines[line.substr(0, space)] =
        space == std::string::npos ? "" : line.substr(space + 1);
  }
  return l;
}

// The picture at the window's 4:3 within 1 %, as large as the screen
// allows, the key bar (on a phone) clear of it.
void expect_fitted(const layout& l, const screen& s) {
  const std::vector<double> canvas = l.numbers("canvas");
  const std::vector<double> viewport = l.numbers("viewport");
  ASSERT_EQ(canvas.size(), 4u);
  ASSERT_EQ(viewport.size(), 3u);
  const double x = canvas[0], y = canvas[1], w = canvas[2], h = canvas[3];
  EXPECT_NEAR(w / h, 4.0 / 3.0, 0.01 * 4.0 / 3.0);
  EXPECT_GE(x, 0);
  EXPECT_GE(y, 0);
  EXPECT_LE(x + w, viewport[0]);
  EXPECT_LE(y + h, viewport[1]);
  if (!s.phone) {
    EXPECT_GE(h, 0.8 * viewport[1]);
    return;
  }
  const std::vector<double> bar = l.numbers("keybar");
  ASSERT_EQ(bar.size(), 4u);
  EXPECT_GT(bar[2] * bar[3], 0) << "no key bar on a touch screen";
  EXPECT_LE(bar[1] + bar[3], viewport[1]) << "the key bar is out of view";
  const bool apart = bar[0] >= x + w || bar[0] + bar[2] <= x ||
                     bar[1] >= y + h || bar[1] + bar[3] <= y;
  EXPECT_TRUE(apart) << "the key bar covers the picture";
}
const char* const c_closing_shot = "closing";

// Emulated time between two keys on the headless host: every screen has
// come to rest well before.
const uint32_t c_step_ms = 3000;

std::string find_chromium() {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/chromium").c_str(), X_OK) == 0)
      return dir + "/chromium";
  return "";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct expected_screens {
  std::vector<std::pair<std::string, headless_host::screen_t>> shots;
  std::string error;
};

// The same script on the headless host, run in the site folder so that it
// opens the very archive the page does. Each picture is taken twice, half
// a step apart, to make sure the screen is at rest.
expected_screens run_headless(const std::string& site, const script_t& script) {
  expected_screens result;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(site);
  headless_host::session s;
  std::vector<std::string> names;
  uint32_t t = c_step_ms;
  for (const step& st : script) {
    if (st.key != 0) {
      s.press_key(t, st.key);
      t += c_step_ms;
    }
    if (*st.shot) {
      s.capture_at(t - c_step_ms / 2);
      s.capture_at(t - 100);
      names.push_back(st.shot);
    }
  }
  s.set_time_limit(t + 60000);
  application::s_quitting = false; // an earlier run in this process quit
  testing::internal::CaptureStderr();
  s.run(tessel_main);
  const std::string log = testing::internal::GetCapturedStderr();
  if (getenv("TESSEL_WEB_LOG"))
    fprintf(stderr, "%s", log.c_str());
  std::filesystem::current_path(previous);

  const auto& captures = s.captures();
  if (captures.size() != names.size() * 2 || s.keys_left() != 0 ||
      s.end_ms() >= t + 60000) {
    result.error = "the headless run did not play the script to its end (" +
                   std::to_string(captures.size()) + " pictures, " +
                   std::to_string(s.keys_left()) + " keys left, ended at " +
                   std::to_string(s.end_ms()) + " ms)";
    return result;
  }
  for (size_t i = 0; i < names.size(); i++) {
    if (captures[2 * i].cells != captures[2 * i + 1].cells)
      result.error += names[i] + " is not at rest on the headless host\n";
    result.shots.emplace_back(names[i], captures[2 * i + 1].cells);
  }
  result.shots.emplace_back(c_closing_shot, s.last_frame());
  return result;
}

struct web_browser : testing::Test {
  std::string site = TESSEL_WEB_SITE;
  std::string chromium;

  void SetUp() override {
    if (!std::filesystem::exists(site + "/index.html"))
      GTEST_SKIP() << "the web reader is not built (scripts/build-web, which "
                      "needs Emscripten: scripts/deps-web)";
    chromium = find_chromium();
    if (chromium.empty())
      GTEST_SKIP() << "Chromium is not installed (scripts/deps-web)";
  }

  // Runs the driver with these options and steps; its folder of pictures
  // and layouts.
  std::string drive(const std::string& name, const std::string& options,
                    const std::string& steps) {
    const std::string out = tessel_window::make_scratch_dir(name);
    const std::string command = "python3 '" TESSEL_DRIVE_BROWSER "' '" +
                                chromium + "' '" + site + "' '" + out + "' " +
                                options + " " + steps + " 2>'" + out +
                                "/driver.txt'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << read_file(out + "/driver.txt") << "page console:\n"
        << read_file(out + "/console.txt");
    return out;
  }

  // The fixture magazine in a folder of its own as tessel.tya, with the
  // bundled issue's module as its music, whole or cut short (so that its
  // patterns lie outside it), or none; the folder.
  enum issue_music { music_none, music_sound, music_damaged };
  std::string make_issue(const std::string& name, issue_music music) {
    const std::string dir = tessel_window::make_scratch_dir(name);
    std::vector<tyar_tool::resource> extra;
    if (music != music_none) {
      const std::string module = dir + "/music.mod";
      EXPECT_EQ(
          std::system(
              ("python3 '" TESSEL_MAKE_MUSIC "' '" + module + "'").c_str()),
          0);
      std::string bytes = read_file(module);
      if (music == music_damaged)
        bytes.resize(2000);
      extra.push_back({tracker_module::c_music_resource,
                       std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    std::string error;
    EXPECT_TRUE(tessel_test::try_write_fixture_archive(dir + "/tessel.tya",
                                                       &error, extra))
        << error;
    return dir;
  }

  // Plays the script on the headless host and in the browser on the given
  // screen, which must show each resting screen and the last one as the
  // headless host does, fitted to the screen.
  // The headless host reads the archive in archive_dir; the driver's folder
  // is left in *out_dir.
  void expect_same_screens(const script_t& script, const std::string& name,
                           const screen& on, std::string* out_dir = nullptr,
                           std::string archive_dir = "") {
    expected_screens expected =
        run_headless(archive_dir.empty() ? site : archive_dir, script);
    ASSERT_EQ(expected.error, "");

    std::string steps;
    for (const step& st : script) {
      if (*st.input)
        steps += std::string(" '") + st.input + "'";
      if (*st.shot)
        steps += std::string(" shot:") + st.shot;
    }
    steps += std::string(" ended shot:") + c_closing_shot;
    const std::string out = drive(name, on.options, steps);
    if (out_dir)
      *out_dir = out;
    if (HasFailure())
      return;

    for (const auto& [shot, cells] : expected.shots) {
      SCOPED_TRACE(shot);
      const layout l = read_layout(out + "/" + shot + ".txt");
      expect_fitted(l, on);
      const std::string png = read_file(out + "/" + shot + ".png");
      ASSERT_FALSE(png.empty());
      tool_picture::rgb_image decoded = tool_picture::decode_png(
          std::vector<uint8_t>(png.begin(), png.end()));
      // The canvas's shown size in device pixels.
      const double dpr = l.numbers("viewport").at(2);
      EXPECT_NEAR(decoded.m_width, l.numbers("canvas").at(2) * dpr, 1.0);
      EXPECT_NEAR(decoded.m_height, l.numbers("canvas").at(3) * dpr, 1.0);
      tessel_window::rgb_image image;
      image.width = decoded.m_width;
      image.height = decoded.m_height;
      image.rgb = decoded.m_rgb;
      std::string why;
      EXPECT_TRUE(tessel_window::picture_shows_cells(image, cells.data(), &why))
          << why;
      // The page's text copy for screen readers is of the same screen.
      const std::string text = out + "/" + shot + ".text";
      EXPECT_TRUE(std::filesystem::exists(text)) << "no text copy";
      EXPECT_EQ(read_file(text), screen_text::of_cells(cells.data()));
    }
  }
};

} // namespace

TEST_F(web_browser,
       a_tour_of_the_issue_on_a_laptop_shows_the_headless_screens) {
  expect_same_screens(c_tour, "web_browser_tour", c_laptop);
}

// Chords reach the program as in the window: Shift+q on the menu quits at
// once, without the prompt or the outro.
TEST_F(web_browser, shift_q_quits_at_once_as_in_the_window) {
  expect_same_screens(
      {{"key:Enter", c_key_enter, "menu"}, {"key:shift+q", 'Q', ""}},
      "web_browser_shift_q", c_desktop);
}

TEST_F(web_browser, a_phone_walks_the_issue_by_touch) {
  expect_same_screens(c_touch_tour, "web_browser_touch", c_phone);
}

// Without WebGL the 2D canvas draws the same cells.
TEST_F(web_browser, without_webgl_the_2d_canvas_shows_the_same_screens) {
  const screen no_webgl = {"--viewport=1366,768,1 --no-webgl", false};
  std::string out;
  expect_same_screens(c_tour, "web_browser_2d", no_webgl, &out);
  const std::string console = read_file(out + "/console.txt");
  EXPECT_NE(console.find("TESSEL: no WebGL; drawing on a 2D canvas"),
            std::string::npos)
      << console;
}

// Opened from the disk, the page cannot fetch its files: it says so, with
// the command that serves its folder.
TEST_F(web_browser, from_a_file_the_page_says_how_to_serve_it) {
  const std::string out =
      drive("web_browser_file", "--file --viewport=1366,768,1", "page:file");
  const layout l = read_layout(out + "/file.txt");
  const std::string status = l.text("status");
  EXPECT_NE(status.find("must be served"), std::string::npos) << status;
  EXPECT_NE(
      status.find("python3 -m http.server -d '" + site + "' -b 127.0.0.1 8000"),
      std::string::npos)
      << status;
}

namespace {

const char* const c_fixture_name = "The fixture \xE2\x99\xA5 issue";

// The fixture magazine, named by its menu.toml, as tessel.tya in a scratch
// folder; the folder.
std::string write_named_fixture(const std::string& name) {
  const std::string dir = tessel_window::make_scratch_dir(name);
  std::string menu = std::string("name = \"") + c_fixture_name + "\"\n";
  for (const tessel_test::fixture_section& s : tessel_test::fixture_sections())
    menu += "[[sections]]\npath = \"" + s.path + "\"\n";
  std::string error;
  EXPECT_TRUE(tessel_test::try_write_fixture_archive(
      dir + "/tessel.tya", &error,
      {{"menu.cfg", tessel_test::compile_config("menu.cfg", menu)}}))
      << error;
  return dir;
}

const script_t c_intro_and_menu = {{"", 0, "intro"},
                                   {"key:Enter", c_key_enter, "menu"},
                                   {"key:shift+q", 'Q', ""}};

// 1048575 as "1,048,575", as the page writes its figures.
std::string with_commas(uint32_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3)
    digits.insert(at - 3, ",");
  return digits;
}

// A file's bytes as a data: link, escaped for a query.
std::string data_link(const std::string& bytes) {
  static const char c_digits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%2B%2F";
  auto digit = [](uint32_t v) {
    return v < 62 ? std::string(1, c_digits[v])
                  : std::string(c_digits + 62 + 3 * (v - 62), 3);
  };
  std::string link = "data:application/octet-stream;base64,";
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = (uint8_t)bytes[i] << 16;
    if (i + 1 < bytes.size())
      v |= (uint8_t)bytes[i + 1] << 8;
    if (i + 2 < bytes.size())
      v |= (uint8_t)bytes[i + 2];
    link += digit(v >> 18) + digit((v >> 12) & 63);
    link += i + 1 < bytes.size() ? digit((v >> 6) & 63) : "%3D";
    link += i + 2 < bytes.size() ? digit(v & 63) : "%3D";
  }
  return link;
}

} // namespace

// ?issue= opens another archive of the site, whose menu.toml names the page.
TEST_F(web_browser, another_issue_opens_by_its_url_and_names_the_page) {
  const std::string dir = write_named_fixture("web_browser_issue");
  std::string out;
  const screen served = {
      "--viewport=1920,1080,1 '--serve=other/fixture.tya=" + dir +
          "/tessel.tya' --query=?issue=other/fixture.tya",
      false};
  expect_same_screens(c_intro_and_menu, "web_browser_issue_page", served, &out,
                      dir);
  const layout l = read_layout(out + "/intro.txt");
  EXPECT_EQ(l.text("title"), c_fixture_name);
  EXPECT_EQ(l.text("heading"), c_fixture_name);
  EXPECT_EQ(l.text("source"), "") << "the site's own issue needs no origin";
}

// An issue of another site that lets the page read it opens, with that
// site's origin beside its name and in the title, whatever it calls itself.
TEST_F(web_browser, another_sites_issue_opens_showing_where_it_came_from) {
  const std::string dir = write_named_fixture("web_browser_foreign");
  std::string out;
  const screen served = {
      "--viewport=1920,1080,1 '--foreign=fixture.tya=" + dir +
          "/tessel.tya' '--query=?issue={foreign}/"
          "fixture.tya'",
      false};
  expect_same_screens(c_intro_and_menu, "web_browser_foreign_page", served,
                      &out, dir);
  const layout l = read_layout(out + "/intro.txt");
  const std::string source = l.text("source");
  const std::string from = "from http://127.0.0.1:";
  ASSERT_EQ(source.rfind(from, 0), 0u) << source;
  const std::string origin = source.substr(
      5, source.find(',') == std::string::npos ? std::string::npos
                                               : source.find(',') - 5);
  EXPECT_EQ(source, "from " + origin + ", not from this site");
  EXPECT_EQ(l.text("title"),
            std::string(c_fixture_name) + " (from " + origin + ")");
  EXPECT_EQ(l.text("heading"), c_fixture_name);
}

// Links the page refuses, each with what it says: no issue is shown.
TEST_F(web_browser,
       links_that_are_not_web_addresses_or_not_readable_are_refused) {
  const std::string dir = write_named_fixture("web_browser_refused");
  struct refused_link {
    const char* name;
    std::string options;
    const char* said;
  };
  const refused_link links[] = {
      // A whole issue in the link, which would show under the site's
      // address with nothing to say whose it is.
      {"data",
       "'--query=?issue=" + data_link(read_file(dir + "/tessel.tya")) + "'",
       "not an http or https address"},
      {"javascript", "'--query=?issue=javascript:alert(1)'",
       "not an http or https address"},
      // Another site that does not let this page read its files.
      {"closed",
       "'--foreign-closed=fixture.tya=" + dir +
           "/tessel.tya' '--query=?issue={foreign}/fixture.tya'",
       "could not be fetched (another site's issue loads only where that site "
       "allows this page to read it)"},
  };
  for (const refused_link& link : links) {
    SCOPED_TRACE(link.name);
    const std::string out =
        drive(std::string("web_browser_refused_") + link.name,
              "--viewport=1366,768,1 " + link.options, "refused:refused");
    const layout l = read_layout(out + "/refused.txt");
    EXPECT_NE(l.text("status").find("The issue could not be loaded"),
              std::string::npos)
        << l.text("status");
    EXPECT_NE(l.text("status").find(link.said), std::string::npos)
        << l.text("status");
    EXPECT_EQ(l.text("frames"), "0");
    // The page's own name for another issue, with its origin if foreign.
    EXPECT_EQ(l.text("title").rfind("Tessel", 0), 0u) << l.text("title");
  }
}

// A link to a response that never ends: the page reads no more than the
// largest archive the reader opens, closes the connection and says so; its
// memory stays that of a page.
TEST_F(web_browser, an_endless_issue_is_read_up_to_the_archive_limit_only) {
  const std::string out = drive("web_browser_endless",
                                "--viewport=1366,768,1 --endless=endless.tya "
                                "--query=?issue=endless.tya",
                                "refused:refused memory:memory");
  const layout l = read_layout(out + "/refused.txt");
  EXPECT_NE(l.text("status").find(
                "endless.tya: larger than any issue the reader can open (" +
                with_commas(tyar::archive_size_max) +
                " bytes at most); it stopped reading there"),
            std::string::npos)
      << l.text("status");
  EXPECT_EQ(l.text("frames"), "0");
  const layout served = read_layout(out + "/endless.txt");
  EXPECT_EQ(served.text("closed_by_page"), "yes");
  // What the connection's buffers hold beyond the limit, no more.
  const std::vector<double> sent = served.numbers("sent");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_LT(sent[0], 32.0 * (1 << 20));
  const layout memory = read_layout(out + "/memory.txt");
  ASSERT_EQ(memory.numbers("js_heap").size(), 1u);
  EXPECT_LT(memory.numbers("js_heap")[0], 32.0 * (1 << 20));
  ASSERT_EQ(memory.numbers("renderer_rss").size(), 1u);
  EXPECT_LT(memory.numbers("renderer_rss")[0], 1024.0 * (1 << 20));
}

namespace {

// The driver's "audio:", "listen:" and "closed:" file: "context STATE",
// and "peak P" (the loudest sample heard) or "button yes|no".
std::map<std::string, std::string> read_audio(const std::string& path) {
  return read_layout(path).lines;
}

// The page's files that play music.
const char* const c_music_files[] = {"/music.js", "/chiptune3.js",
                                     "/chiptune3.worklet.js",
                                     "/libopenmpt.worklet.js"};

// The logged line of the program receiving M.
const char c_m_reached_the_reader[] = "APPLICATION: key pressed: 6D";

// The screen with the issue in dir served by the driver as ?issue=.
screen issue_served(const screen& on, const std::string& dir) {
  return {on.options + " '--serve=other/issue.tya=" + dir +
              "/tessel.tya' --query=?issue=other/issue.tya",
          on.phone};
}

} // namespace

// An issue with music: no sound before the first key; that key starts the
// module, heard by an analyser tapped on the page's output, and still
// reaches the reader; the mute button silences it and M brings it back,
// the reader never seeing M. The module comes from the archive, never
// fetched on its own, the screens are the headless host's, and the
// reader's end closes the audio.
TEST_F(web_browser, an_issue_with_music_plays_it_from_the_first_key) {
  const std::string dir = make_issue("web_browser_music", music_sound);
  ASSERT_FALSE(HasFailure());
  std::string out;
  expect_same_screens({{"audio:before", 0, ""},
                       {"key:Enter", c_key_enter, "menu"},
                       {"listen:playing", 0, ""},
                       {"click:#music", 0, ""},
                       {"listen:muted", 0, ""},
                       {"press:m", 0, ""},
                       {"listen:again", 0, ""},
                       {"key:q", 'q', "prompt"},
                       {"key:y", 'y', ""},
                       {"closed:end", 0, ""}},
                      "web_browser_music_page", issue_served(c_laptop, dir),
                      &out, dir);
  if (HasFailure())
    return;
  EXPECT_EQ(read_audio(out + "/before.audio")["context"], "none");
  for (const char* heard : {"playing", "muted", "again"}) {
    SCOPED_TRACE(heard);
    std::map<std::string, std::string> audio =
        read_audio(out + "/" + heard + ".audio");
    EXPECT_EQ(audio["context"], "running");
    const double peak = atof(audio["peak"].c_str());
    if (std::string(heard) == "muted")
      EXPECT_LT(peak, 1e-4);
    else
      EXPECT_GT(peak, 0.01) << "the music is silent";
  }
  EXPECT_EQ(read_audio(out + "/end.audio")["context"], "closed");
  const std::string console = read_file(out + "/console.txt");
  EXPECT_EQ(console.find(c_m_reached_the_reader), std::string::npos) << console;
  const std::string requests = read_file(out + "/requests.txt");
  for (const char* f : c_music_files)
    EXPECT_NE(requests.find(std::string(f) + "\n"), std::string::npos)
        << f << " not loaded:\n"
        << requests;
  EXPECT_EQ(requests.find("music\n"), std::string::npos) << requests;
  EXPECT_EQ(requests.find("/other/"), requests.rfind("/other/"))
      << "the archive fetched twice:\n"
      << requests;
}

// On a phone the first tap starts the music and the key bar's mute button
// silences it, the bar still clear of the picture.
TEST_F(web_browser, a_phone_mutes_the_music_from_the_key_bar) {
  const std::string dir = make_issue("web_browser_music_phone", music_sound);
  ASSERT_FALSE(HasFailure());
  std::string out;
  expect_same_screens({{"tap:Enter", c_key_enter, "menu"},
                       {"listen:playing", 0, ""},
                       {"touch:#keybar #music", 0, ""},
                       {"listen:muted", 0, ""},
                       {"tap:q", 'q', "prompt"},
                       {"tap:y", 'y', ""}},
                      "web_browser_music_phone_page",
                      issue_served(c_phone, dir), &out, dir);
  if (HasFailure())
    return;
  EXPECT_GT(atof(read_audio(out + "/playing.audio")["peak"].c_str()), 0.01);
  EXPECT_LT(atof(read_audio(out + "/muted.audio")["peak"].c_str()), 1e-4);
}

// An issue without music, or with a damaged module (said in one line):
// the page loads none of the player's files and shows no mute button, and
// M reaches the reader.
TEST_F(web_browser, an_issue_without_playable_music_loads_no_player) {
  for (const issue_music music : {music_none, music_damaged}) {
    const std::string name =
        music == music_none ? "web_browser_silent" : "web_browser_damaged";
    SCOPED_TRACE(name);
    const std::string dir = make_issue(name, music);
    ASSERT_FALSE(HasFailure());
    std::string out;
    expect_same_screens({{"key:Enter", c_key_enter, "menu"},
                         {"press:m", 0, ""},
                         {"audio:menu", 0, ""},
                         {"key:shift+q", 'Q', ""}},
                        name + "_page", issue_served(c_laptop, dir), &out, dir);
    if (HasFailure())
      return;
    std::map<std::string, std::string> audio = read_audio(out + "/menu.audio");
    EXPECT_EQ(audio["context"], "none");
    EXPECT_EQ(audio["button"], "no");
    const std::string requests = read_file(out + "/requests.txt");
    for (const char* f : c_music_files)
      EXPECT_EQ(requests.find(f), std::string::npos) << requests;
    const std::string console = read_file(out + "/console.txt");
    EXPECT_NE(console.find(c_m_reached_the_reader), std::string::npos)
        << console;
    EXPECT_EQ(console.find("TESSEL: the issue's music is damaged (") !=
                  std::string::npos,
              music == music_damaged)
        << console;
  }
}

// Two issues made by `tyissue new` and published as one site: the index
// leads to the second (newest) issue, whose reader page starts and shows
// the headless host's screens on its archive, with their text; the feed
// parses as Atom with an entry for each.
TEST_F(web_browser, a_published_site_leads_from_its_index_to_an_issue) {
  const std::string tmp = tessel_window::make_scratch_dir("web_browser_site");
  for (const char* name : {"winter", "spring"})
    ASSERT_EQ(std::system(("'" TYISSUE_PATH "' new '" + tmp + "/" + name +
                           "' >/dev/null")
                              .c_str()),
              0);
  const std::string published = tmp + "/site";
  ASSERT_EQ(std::system(("'" TYISSUE_PATH "' publish '" + tmp + "/winter' '" +
                         tmp + "/spring' -o '" + published + "' --site '" +
                         site + "' --base-url https://example.org/ -q")
                            .c_str()),
            0);
  site = published;
  std::string out;
  expect_same_screens({{"feed:feed.xml", 0, ""},
                       {"follow:spring/index.html", 0, "intro"},
                       {"key:Enter", c_key_enter, "menu"},
                       {"key:shift+q", 'Q', ""}},
                      "web_browser_site_driver", c_desktop, &out,
                      published + "/spring");
  const std::string feed = read_file(out + "/feed.txt");
  EXPECT_EQ(feed, "root http://www.w3.org/2005/Atom feed\nentries 2\nerror "
                  "none\n");
  EXPECT_EQ(read_layout(out + "/intro.txt").text("title"), "spring");
  // The music player is published beside the page, for an issue with music.
  for (const char* f : c_music_files)
    EXPECT_TRUE(std::filesystem::exists(published + f)) << f;
}

namespace {

// The text of a screen, a line a row, for finding words in it.
std::string text_of(const headless_host::screen_t& cells) {
  std::string s;
  for (size_t i = 0; i < cells.size(); i++)
    s += (char)termel::character(cells[i]) + std::string(i % 80 == 79, '\n');
  return s;
}

// `tyissue serve` run as the editor runs it, in a child that dies with the
// test; its standard output is read line by line.
struct served_issue {
  pid_t m_pid = -1;
  FILE* m_out = nullptr;
  std::string m_said;

  bool start(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0)
      return false;
    m_pid = fork();
    if (m_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      std::vector<char*> argv;
      for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    m_out = fdopen(fds[0], "r");
    return m_pid > 0 && m_out;
  }
  // Reads lines until one holds text (all of them for ""); false at the
  // end of the output.
  bool read_until(const std::string& text) {
    char line[4096];
    while (fgets(line, sizeof line, m_out)) {
      m_said += line;
      if (!text.empty() && strstr(line, text.c_str()))
        return true;
    }
    return false;
  }
  // Stops it as Ctrl-C would; its exit status.
  int stop() {
    kill(m_pid, SIGINT);
    read_until("");
    fclose(m_out);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  ~served_issue() {
    if (m_pid > 0)
      stop();
  }
};

} // namespace

// The editor's loop: the page shows the issue served by `tyissue serve`;
// an article saved anew is in the page, reloaded by itself, a moment
// later. Each screen is the headless host's on the archive served then.
TEST_F(web_browser, tyissue_serve_reloads_the_page_with_an_edited_article) {
  const std::string tmp = tessel_window::make_scratch_dir("web_browser_serve");
  const std::string dir = tmp + "/issue";
  ASSERT_EQ(std::system(("'" TYISSUE_PATH "' new '" + dir +
                         "' --name 'Live Issue' >/dev/null")
                            .c_str()),
            0);
  const std::string article = dir + "/0about/start.md";
  const std::string edited = tmp + "/edited.md";
  std::ofstream(edited) << "# Saved anew\n\nThese words were written while "
                           "the page was open.\n";

  served_issue serve;
  ASSERT_TRUE(
      serve.start({TYISSUE_PATH, "serve", dir, "--port", "0", "--site", site}));
  ASSERT_TRUE(serve.read_until(" built ")) << serve.m_said;
  const size_t at = serve.m_said.find("http://127.0.0.1:");
  ASSERT_NE(at, std::string::npos) << serve.m_said;
  const std::string url =
      serve.m_said.substr(at, serve.m_said.find(' ', at) - at);
  const std::string before = tmp + "/before";
  std::filesystem::create_directory(before);
  std::filesystem::copy_file(dir + "/build/tessel.tya", before + "/tessel.tya");

  // Enter skips the intro, opens the first section and its first article.
  const std::string walk = " key:Enter key:Enter key:Enter ";
  // Then a save the build refuses: its error in a line of its own below
  // the picture, never over it.
  const std::string broken = tmp + "/broken.md";
  std::ofstream(broken) << "# Broken\n\nA snowman \xe2\x98\x83 here.\n";
  const std::string out =
      drive("web_browser_serve_driver", "--viewport=1366,768,1 --url=" + url,
            walk + "shot:before 'write:" + article + "=" + edited +
                "' reloaded" + walk + "shot:after 'write:" + article + "=" +
                broken + "' failed:failed");
  if (HasFailure())
    return;
  const layout failed = read_layout(out + "/failed.txt");
  const std::vector<double> canvas = failed.numbers("canvas"),
                            line = failed.numbers("failure");
  ASSERT_EQ(canvas.size(), 4u);
  ASSERT_EQ(line.size(), 4u);
  EXPECT_GE(line[1], canvas[1] + canvas[3]) << "the line is over the picture";
  EXPECT_NEAR(line[2], canvas[2], 1.0) << "the line is as wide as the picture";
  EXPECT_LE(line[1] + line[3], failed.numbers("viewport")[1]);
  const std::string said = failed.text("failure-text");
  EXPECT_EQ(said.rfind("The last build failed (the page shows the one "
                       "before): ",
                       0),
            0u)
      << said;
  EXPECT_NE(said.find(dir + "/0about/start.md:3:11: error: U+2603"),
            std::string::npos)
      << said;
  std::string seconds = read_file(out + "/reload.txt");
  seconds.erase(seconds.find_last_not_of('\n') + 1);
  std::cout << "the page had reloaded, its reader drawing, " << seconds
            << " s after the save\n";
  EXPECT_EQ(serve.stop(), 1); // its last build failed
  EXPECT_NE(serve.m_said.find("stopped serving " + dir), std::string::npos)
      << serve.m_said;

  const script_t script = {{"", 0, ""},
                           {"key:Enter", c_key_enter, ""},
                           {"key:Enter", c_key_enter, ""},
                           {"key:Enter", c_key_enter, "article"},
                           {"key:shift+q", 'Q', ""}};
  for (const auto& [shot, archive_dir] :
       {std::pair<std::string, std::string>{"before", before},
        {"after", dir + "/build"}}) {
    SCOPED_TRACE(shot);
    const expected_screens expected = run_headless(archive_dir, script);
    ASSERT_EQ(expected.error, "");
    const std::string text = text_of(expected.shots.at(0).second);
    EXPECT_EQ(text.find("These words were written") != std::string::npos,
              shot == "after")
        << text;
    const std::string png = read_file(out + "/" + shot + ".png");
    ASSERT_FALSE(png.empty());
    const tool_picture::rgb_image decoded =
        tool_picture::decode_png(std::vector<uint8_t>(png.begin(), png.end()));
    tessel_window::rgb_image image;
    image.width = decoded.m_width;
    image.height = decoded.m_height;
    image.rgb = decoded.m_rgb;
    std::string why;
    EXPECT_TRUE(tessel_window::picture_shows_cells(
        image, expected.shots.at(0).second.data(), &why))
        << why;
  }
}
