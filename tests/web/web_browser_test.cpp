// The web reader in a real browser: the built page served on 127.0.0.1 and
// opened in headless Chromium, keys sent to it from outside, and the canvas
// at each resting screen compared cell for cell with what the headless host
// shows for the same keys on the same archive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "application.h"
#include "headless_host.h"
#include "render.h"
#include "window_harness.h"

namespace {

// A screen the script comes to rest on: the browser's key for it (a key
// name, with "shift+" or "ctrl+" before it for a chord), the PC key the
// headless host gets, and the name of the picture taken at rest after it.
struct step {
  const char* dom_key; // "" for none: the screen the page opens on
  key_code_t key;
  const char* shot; // "" when no picture is taken at rest after the key
};
typedef std::vector<step> script_t;

// Intro logo; Enter skips to the menu, Down selects its second entry;
// Enter opens that section, Enter its first article, Page Down pages it;
// q asks to quit, y confirms and the outro ends on the closing logo.
const script_t c_tour = {
    {"", 0, "intro"},
    {"Enter", 0x000D, ""},
    {"ArrowDown", 0x0150, "menu"},
    {"Enter", 0x000D, "section"},
    {"Enter", 0x000D, ""},
    {"PageDown", 0x0151, "article"},
    {"q", 0x0071, "prompt"},
    {"y", 0x0079, ""},
};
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
  testing::internal::GetCapturedStderr();
  std::filesystem::current_path(previous);

  const auto& captures = s.captures();
  if (captures.size() != names.size() * 2 || s.keys_left() != 0 ||
      s.end_ms() >= t + 60000) {
    result.error = "the headless run did not play the script to its end";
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

  // Plays the script on the headless host and in the browser, which must
  // show each resting screen and the last one as the headless host does.
  void expect_same_screens(const script_t& script, const std::string& name) {
    expected_screens expected = run_headless(site, script);
    ASSERT_EQ(expected.error, "");

    const std::string out = tessel_window::make_scratch_dir(name);
    std::string command = "python3 '" TESSEL_DRIVE_BROWSER "' '" + chromium +
                          "' '" + site + "' '" + out + "'";
    for (const step& st : script) {
      if (*st.dom_key)
        command += std::string(" 'key:") + st.dom_key + "'";
      if (*st.shot)
        command += std::string(" shot:") + st.shot;
    }
    command += std::string(" ended shot:") + c_closing_shot;
    command += " 2>'" + out + "/driver.txt'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << read_file(out + "/driver.txt") << "page console:\n"
        << read_file(out + "/console.txt");

    for (const auto& [shot, cells] : expected.shots) {
      SCOPED_TRACE(shot);
      const std::string png = read_file(out + "/" + shot + ".png");
      ASSERT_FALSE(png.empty());
      tool_picture::rgb_image decoded = tool_picture::decode_png(
          std::vector<uint8_t>(png.begin(), png.end()));
      // Scaled by whole pixels in a page with room for twice the picture.
      EXPECT_EQ(decoded.m_width, 2 * 640);
      EXPECT_EQ(decoded.m_height, 2 * 350);
      tessel_window::rgb_image image;
      image.width = decoded.m_width;
      image.height = decoded.m_height;
      image.rgb = decoded.m_rgb;
      std::string why;
      EXPECT_TRUE(tessel_window::picture_shows_cells(image, cells.data(), &why))
          << why;
    }
  }
};

} // namespace

TEST_F(web_browser, a_tour_of_the_issue_shows_the_headless_hosts_screens) {
  expect_same_screens(c_tour, "web_browser_tour");
}

// Chords reach the program as in the window: Shift+q on the menu quits at
// once, without the prompt or the outro.
TEST_F(web_browser, shift_q_quits_at_once_as_in_the_window) {
  expect_same_screens({{"Enter", 0x000D, "menu"}, {"shift+q", 0x0051, ""}},
                      "web_browser_shift_q");
}
