// An issue made by `tyissue new` and built by `tyissue build`, in the
// reader's real window: the intro, the menu at every section, every list
// and every placeholder article, each screen compared cell for cell with
// what typreview takes on the headless host after the same keys.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "reader_env.h"
#include "tyissue/issue_build.h"
#include "tyissue/issue_new.h"
#include "typreview/preview.h"
#include "window_harness.h"

using namespace tessel_window;

namespace {

const char* xdotool_name(key_code_t k) {
  switch (k) {
  case 0x000D:
    return "Return";
  case 0x001B:
    return "Escape";
  case 0x0150:
    return "Down";
  }
  return nullptr;
}

TEST(tyissue_window, a_new_issue_walks_in_the_real_window) {
  const std::string dir = make_scratch_dir("tyissue-new");
  tyissue_tool::new_issue(dir + "/issue", "Window Issue");
  tyissue_tool::build_options options;
  options.m_previews = false;
  const tyissue_tool::build_report built =
      tyissue_tool::build_issue(dir + "/issue", options);
  ASSERT_TRUE(built.m_ok) << (built.m_errors.empty() ? "" : built.m_errors[0]);
  const std::string archive = dir + "/issue/build/tessel.tya";

  // The tour, with a screen taken before every key that has none, so that
  // each key is pressed only once the window shows the state it acts on.
  std::ifstream f(archive, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  std::vector<typreview_tool::event> tour;
  for (const auto& e : typreview_tool::default_tour(bytes)) {
    if (e.m_kind == typreview_tool::event::key && !tour.empty() &&
        tour.back().m_kind != typreview_tool::event::shot) {
      typreview_tool::event s;
      s.m_kind = typreview_tool::event::shot;
      s.m_at_ms = e.m_at_ms - 1;
      s.m_name = "before-" + std::to_string(tour.size());
      tour.push_back(s);
    }
    tour.push_back(e);
  }
  const std::vector<typreview_tool::shot> shots =
      typreview_tool::run_reader(archive, tour);

  const std::string run = make_scratch_dir("tyissue-window");
  ASSERT_TRUE(try_copy_file(archive, run + "/tessel.tya"));
  reader_session session;
  std::string error;
  ASSERT_TRUE(session.try_start(TESSEL_READER, run, c_reader_env, &error))
      << error;
  const unsigned long window =
      session.wait_for_window("Tessel", c_start_timeout_s);
  ASSERT_NE(window, 0u) << session.reader_end() << "\n" << session.reader_log();

  size_t next_shot = 0, articles = 0;
  for (const auto& e : tour) {
    if (e.m_kind == typreview_tool::event::shot) {
      ASSERT_LT(next_shot, shots.size());
      const typreview_tool::shot& s = shots[next_shot++];
      rgb_image image;
      std::string why;
      ASSERT_TRUE(session.wait_for_picture(
          window,
          [&](const rgb_image& i) {
            return picture_shows_cells(i, s.m_cells.data(), &why);
          },
          c_start_timeout_s, &image))
          << s.m_name << ": " << why << " " << session.reader_end();
      for (const auto& section : typreview_tool::sections_of(bytes))
        for (const auto& a : section.m_articles)
          articles += a.m_shot_name == s.m_name;
    } else if (e.m_kind == typreview_tool::event::key) {
      const char* key = xdotool_name(e.m_key);
      ASSERT_NE(key, nullptr) << e.m_key;
      ASSERT_TRUE(session.try_press_key(key)) << key;
    }
  }
  EXPECT_EQ(articles, 7u);
  ASSERT_TRUE(session.try_request_close(window));
  int status = -1;
  ASSERT_TRUE(session.try_wait_exit(5.0 * c_slowdown, &status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
