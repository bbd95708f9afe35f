// The submenu and viewer at their costliest: a frame of the article list
// with the highlight sweep and the scroll both running on a 2047-article
// section, a frame of the viewer sliding over the list, and the set-up that
// loads 454 sections. A frame is animate + paint (unlock) + present.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "submenu_element.h"
#include "support/fixture_magazine.h"
#include "text_window.h"
#include "tycfg/cfg_source.h"
#include "viewer_element.h"
#include "window_element.h"

namespace {

tycfg_tool::section_source section(size_t articles, size_t titled) {
  tycfg_tool::section_source s;
  s.title = "Bench";
  s.pictures = {tessel_test::c_section_header, tessel_test::c_section_footer,
                tessel_test::c_section_band,
                tessel_test::c_section_selected_band};
  s.offsets = {{{0, 0}, {2, 0}, {78, 1}}};
  s.colors = {0x07, 0x1E, 0x08, 0x1F};
  // The string pool holds 32 KB: one 16-byte text for most articles.
  for (size_t i = 0; i < articles; i++)
    s.articles.push_back(
        {i < titled ? std::to_string(1000 + i) : "", "", "", "", {}, {}});
  s.articles[0].picture = tessel_test::c_article_tall;
  return s;
}

// The path of the i-th section file.
std::string path_of(size_t i) {
  char name[16];
  snprintf(name, sizeof name, "s%03zu.cfg", i);
  return name;
}

// The fixture's pictures, and "menu.cfg" listing `records` section files
// that all hold s.
void load(size_t records, const tycfg_tool::section_source& s) {
  std::vector<tyar_tool::resource> all;
  for (auto& r : tessel_test::fixture_resources())
    if (r.name.find(".cfg") == std::string::npos)
      all.push_back(r);
  tycfg_tool::menu_source m;
  for (size_t i = 0; i < records; i++) {
    m.sections.push_back({{}, "", path_of(i), {}});
    all.push_back({path_of(i), tycfg_tool::encode(s)});
  }
  all.push_back({menu_config::c_menu_config_name, tycfg_tool::encode(m)});
  tessel_test::load_archive(all);
}

// The screens in a root element under the text window, as the application
// holds them.
struct screens {
  text_window tw;
  window_element root;
  submenu_element submenu;
  viewer_element viewer;

  screens() {
    root.set_frame(0, 0, 80, 25);
    submenu.set_frame_depth(2);
    viewer.set_frame_depth(3);
    submenu.layout(80, 25);
    viewer.layout(80, 25);
    submenu.set_owner(&root);
    viewer.set_owner(&root);
    root.set_owner(&tw);
    root.show();
    submenu.enter_from_menu();
    submenu.activate(imstring("s000.cfg"));
    frame(300, false);
  }
  ~screens() {
    submenu.hide();
    viewer.hide();
    root.set_owner(nullptr);
  }
  void frame(anim_time_t ms, bool with_viewer) {
    tw.lock_repaint();
    submenu.animate(ms);
    submenu.show();
    if (with_viewer) {
      viewer.animate(ms);
      viewer.show();
    }
    tw.unlock_repaint();
    tw.present();
  }
};

// Every frame starts a new selection 13 articles on: the sweep runs and
// the list scrolls (130 ms a move), across the middle of the section.
void submenu_sweep_and_scroll_2047(benchmark::State& state) {
  load(1, section(2047, 2000));
  {
    screens s;
    for (int i = 0; i < 900; i++)
      s.submenu.handle_key(c_key_down);
    bool down = true;
    for (auto _ : state) {
      const segsize_t at = s.submenu.selected_option();
      if (at > 1900)
        down = false;
      else if (at < 900)
        down = true;
      for (int k = 0; k < 13; k++)
        s.submenu.handle_key(down ? c_key_down : c_key_up);
      s.frame(10, false);
    }
  }
  tessel_test::unload_archive();
}
BENCHMARK(submenu_sweep_and_scroll_2047);

// The viewer slides in over the list (the tall article), over and over:
// both screens paint every frame.
void viewer_sliding_over_the_submenu(benchmark::State& state) {
  load(1, section(2047, 2000));
  {
    screens s;
    for (int i = 0; i < 1000; i++)
      s.submenu.handle_key(c_key_page_down);
    s.frame(500, false);
    const imstring article(tessel_test::c_article_tall);
    anim_time_t t = 0;
    for (auto _ : state) {
      if (t == 0) {
        s.viewer.enter_from_menu_or_submenu();
        s.viewer.activate(article);
      }
      s.frame(10, true);
      t = (anim_time_t)(t + 10);
      if (t == 290) {
        // Back out before it covers the list, so that both keep painting.
        s.viewer.leave_to_menu_or_submenu();
        s.viewer.deactivate();
        s.viewer.animate(300);
        t = 0;
      }
    }
  }
  tessel_test::unload_archive();
}
BENCHMARK(viewer_sliding_over_the_submenu);

// What layout does at start-up: "menu.cfg" and 454 sections, each with its
// four pictures and an article (454 x 64 bytes of strings fill the pool to
// 29 KB).
void setup_454_sections(benchmark::State& state) {
  load(454, section(1, 0));
  for (auto _ : state) {
    submenu_element submenu;
    submenu.layout(80, 25);
    benchmark::DoNotOptimize(submenu.submenus().size());
  }
  tessel_test::unload_archive();
}
BENCHMARK(setup_454_sections)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The same for an issue's seven sections of 20 articles each.
void setup_7_sections(benchmark::State& state) {
  load(7, section(20, 20));
  for (auto _ : state) {
    submenu_element submenu;
    submenu.layout(80, 25);
    benchmark::DoNotOptimize(submenu.submenus().size());
  }
  tessel_test::unload_archive();
}
BENCHMARK(setup_7_sections)->Unit(benchmark::kMicrosecond);

} // namespace
