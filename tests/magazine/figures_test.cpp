// The figures the bundled issue's articles state about the software
// (magazine/figures.toml) against the software itself: each quoted text
// must still be in its article, and each value must be what its check gives,
// from the reader's constants, the issue's own pictures or a run of the
// reader on the built issue. A figure changed in the code, or an article
// edited past its figure, fails here.
#include <gtest/gtest.h>

#include <libopenmpt/libopenmpt.h>

#include <toml++/toml.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "application.h"
#include "built_issue.h"
#include "common/toml_guard.h"
#include "fletcher16.h"
#include "ibm_font.h"
#include "iff.h"
#include "imstring.h"
#include "intro_element.h"
#include "memory.h"
#include "menu_config.h"
#include "menu_element.h"
#include "music_player.h"
#include "outro_element.h"
#include "submenu_element.h"
#include "tbm.h"
#include "tessel_sdl_gl.h"
#include "tracker_module.h"
#include "tweens.h"
#include "tyar.h"
#include "typreview/preview.h"
#include "tyset/theme.h"
#include "tyset/typeset.h"
#include "viewer_element.h"

namespace {

namespace fs = std::filesystem;
using checks_t = std::map<std::string, double>;

const int c_screen_rows = 25;

// A file that cannot be opened reads as empty text, so an unreadable figures file ends up reported
// as having no figures.
std::string read_text(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// What is wrong with the figures of figures_path, one line each, against
// the articles below magazine and the values of checks.
std::vector<std::string> figure_faults(const fs::path& figures_path,
                                       const fs::path& magazine,
                                       const checks_t& checks) {
  // Faults are gathered rather than stopping at the first, so one run lists what is wrong across
  // the figures. Only a file that does not parse, or one with no figures, returns early.
  std::vector<std::string> faults;
  toml::table table;
  try {
    table = toml::parse(read_text(figures_path), figures_path.string());
  } catch (const toml::parse_error& e) {
    return {figures_path.string() + ": " + std::string(e.description())};
  }
  const toml::array* figures = table["figure"].as_array();
  // An empty list is a fault in itself: otherwise a file that lost its figures would pass by
  // having nothing to compare.
  if (!figures || figures->empty())
    return {figures_path.string() + ": no [[figure]]"};
  for (const toml::node& node : *figures) {
    const toml::table* f = node.as_table();
    const std::string where =
        figures_path.string() + ":" + std::to_string(node.source().begin.line);
    // An element that is not a table leaves f null, and the four values then come out empty and
    // are reported as missing. A whole number such as 34 is also accepted as a double.
    auto article = f ? (*f)["article"].value<std::string>() : std::nullopt;
    auto text = f ? (*f)["text"].value<std::string>() : std::nullopt;
    auto value = f ? (*f)["value"].value<double>() : std::nullopt;
    auto check = f ? (*f)["check"].value<std::string>() : std::nullopt;
    // Without this key the value must match exactly, apart from the rounding allowance below.
    const double within = f ? (*f)["within"].value_or(0.0) : 0.0;
    // The lines below dereference all four, so an incomplete figure must be left here.
    if (!article || !text || !value || !check) {
      faults.push_back(where + ": needs article, text, value and check");
      continue;
    }
    // The quoted text and the value are checked independently, so one figure can add two faults: a
    // sentence that has changed and a number that is wrong. Both sides of the text search go
    // through one_line, so a quotation still matches where the article breaks its lines
    // differently.
    const fs::path path = magazine / *article;
    if (!fs::is_regular_file(path))
      faults.push_back(where + ": no article " + *article);
    else if (built_issue::one_line(read_text(path))
                 .find(built_issue::one_line(*text)) == std::string::npos)
      faults.push_back(where + ": " + *article + " no longer says \"" + *text +
                       "\"");
    auto it = checks.find(*check);
    if (it == checks.end())
      faults.push_back(where + ": no check \"" + *check + "\"");
    else if (std::fabs(it->second - *value) > within + 1e-9) {
      std::ostringstream s;
      s << where << ": " << *article << " says " << *value << " (\"" << *text
        << "\"), but " << *check << " is " << it->second;
      faults.push_back(s.str());
    }
  }
  return faults;
}

// The cover's rise as the reader plays it: the time from the start of the
// rise to the first screen from which the cover's last row has gone, shots
// every 10 ms around the end.
double measured_cover_rise_ms(const tool_picture::picture& cover) {
  const uint32_t start = aux_intro_element::c_cover_delay_ms;
  // The expected time only places the shots; the result comes from what they show. For a cover of
  // 34 rows at 120 ms a row it is 4080 ms, so the shots run from 3880 to 4280 ms after the start,
  // 41 of them.
  const uint32_t expected =
      (uint32_t)(cover.m_height * aux_intro_element::c_cover_ms_per_row);
  std::vector<typreview_tool::event> events;
  for (uint32_t t = start + expected - 200; t <= start + expected + 200;
       t += 10) {
    typreview_tool::event e;
    e.m_at_ms = t;
    e.m_kind = typreview_tool::event::shot;
    e.m_name = "at-" + std::to_string(t);
    events.push_back(e);
  }
  // Looks for the cover's last row at any height on the screen, comparing whole cells, so the
  // caller need not know how far the cover has risen.
  auto shows_last_row = [&](const headless_host::screen_t& cells) {
    for (int y = 0; y < c_screen_rows; y++) {
      bool same = true;
      for (int x = 0; x < 80 && same; x++)
        same = cells[(size_t)(y * 80 + x)] ==
               (termel_t)cover.at(x, cover.m_height - 1);
      if (same)
        return true;
    }
    return false;
  };
  // The row must have been seen before its absence counts. Otherwise a cover that never appeared
  // would be timed at the first shot. The answer is the time of a shot, so it can be up to 10 ms
  // later than the real moment.
  bool seen = false;
  for (const typreview_tool::shot& s :
       typreview_tool::run_reader(TESSEL_BUNDLED_ARCHIVE, events)) {
    if (shows_last_row(s.m_cells))
      seen = true;
    else if (seen)
      return (double)s.m_at_ms - start;
  }
  ADD_FAILURE() << "the cover's last row never showed, or never left";
  return 0;
}

// The figures of the issue's soundtrack: the length and shape libopenmpt
// plays, and what the four-channel MOD's own header and first row say (its
// samples' sizes, the speed and tempo, the position it loops back to).
void add_music_checks(const std::vector<uint8_t>& mod, checks_t* c) {
  // The layout of a 31-sample MOD: a title of 20 bytes and 31 sample records of 30 end at 950,
  // where the number of positions is stored. The restart position is at 951, 128 bytes of order
  // list start at 952, the tag is at 1080 and the patterns start at 1084.
  const size_t c_mod_header = 1084, c_order_at = 950, c_samples = 31;
  // The assertions return from this function alone, so the checks not yet stored stay absent and
  // figures naming them are reported as having no check. This one also keeps the header reads
  // below inside the data.
  ASSERT_GT(mod.size(), c_mod_header);
  ASSERT_EQ(std::string((const char*)mod.data() + 1080, 4), "M.K.");
  int error = 0;
  openmpt_module* m = openmpt_module_create_from_memory2(
      mod.data(), mod.size(), nullptr, nullptr, nullptr, nullptr, &error,
      nullptr, nullptr);
  ASSERT_NE(m, nullptr) << "libopenmpt refuses the issue's music: " << error;
  // Kept in a variable because the pattern offsets below need it after the module is destroyed.
  const double channels = openmpt_module_get_num_channels(m);
  (*c)["music_bytes"] = (double)mod.size();
  (*c)["music_duration_s"] = openmpt_module_get_duration_seconds(m);
  (*c)["music_channels"] = channels;
  (*c)["music_patterns"] = openmpt_module_get_num_patterns(m);
  (*c)["music_positions"] = openmpt_module_get_num_orders(m);
  (*c)["music_pattern_rows"] = openmpt_module_get_pattern_num_rows(m, 0);
  openmpt_module_destroy(m);

  size_t sample_bytes = 0;
  for (size_t i = 0; i < c_samples; i++) {
    const uint8_t* s = mod.data() + 20 + 30 * i;
    // Sample lengths are stored high byte first and in 16-bit words: bytes 0x10 0x00 mean 4096
    // words, so 8192 bytes.
    const size_t bytes = 2u * (size_t)(s[22] << 8 | s[23]);
    // A name that fills all 22 bytes has no terminating zero, so the length has to be bounded.
    const std::string name((const char*)s, strnlen((const char*)s, 22));
    // Unused slots have length zero but may still carry text as a name; they are neither counted
    // nor given a check.
    if (bytes == 0)
      continue;
    (*c)["music_samples"] += 1;
    (*c)["music_sample_bytes_" + name] = (double)bytes;
    // Summed apart from the map because two samples of the same name share one entry there, where
    // the later size replaces the earlier. The pattern size below needs the total of both.
    sample_bytes += bytes;
  }
  // The first position's first row sets speed (below 32) and tempo.
  const size_t first =
      c_mod_header + mod[c_order_at + 2] * 64 * (size_t)channels * 4;
  // The low half of a cell's third byte is the effect, and effect F carries speed or tempo in the
  // fourth: 6 is a speed, 125 a tempo. Those two give a row of 6 * 2.5 / 125 = 0.12 s and a
  // pattern of 64 rows of 7.68 s. If either is missing from this row, its entry reads as 0 and the
  // comparison with the duration below fails.
  for (size_t ch = 0; ch < (size_t)channels; ch++) {
    const uint8_t* cell = mod.data() + first + ch * 4;
    if ((cell[2] & 0x0F) == 0x0F)
      (*c)[cell[3] < 32 ? "music_speed" : "music_tempo"] = cell[3];
  }
  // A tick lasts 2.5 s divided by the tempo.
  const double row_s = (*c)["music_speed"] * 2.5 / (*c)["music_tempo"];
  (*c)["music_row_ms"] = row_s * 1000;
  (*c)["music_bar_s"] = row_s * 16;
  (*c)["music_pattern_s"] = row_s * (*c)["music_pattern_rows"];
  // Ties the times worked out from the header to the length libopenmpt reports. They agree only
  // while the positions last equally long, so a tempo change or a shortened pattern later in the
  // music shows up here.
  EXPECT_NEAR((*c)["music_pattern_s"] * (*c)["music_positions"],
              (*c)["music_duration_s"], 0.01);
  // The stored position counts from 0 and the check from 1. With 12 positions and a restart of 4,
  // the loop position is 5 and the loop lasts 12 - 4 = 8 patterns.
  const double restart = mod[c_order_at + 1];
  (*c)["music_loop_position"] = restart + 1;
  (*c)["music_loop_s"] =
      ((*c)["music_positions"] - restart) * (*c)["music_pattern_s"];
  // Everything but the samples, the header and the SAUCE record (its EOF
  // byte and 128 bytes) is patterns.
  const size_t sauce = 129;
  // The subtraction below takes 129 bytes off the end, which is right only if the record is really
  // there.
  ASSERT_EQ(std::string((const char*)mod.data() + mod.size() - 128, 5),
            "SAUCE");
  (*c)["music_pattern_bytes"] =
      (double)(mod.size() - sauce - c_mod_header - sample_bytes) /
      (*c)["music_patterns"];
  (*c)["music_budget_percent"] =
      100.0 * (double)mod.size() / sim::dos_memory_budget;
}

// Every check a figure may name, by its name, in the unit of its name.
checks_t software_checks() {
  const std::vector<uint8_t> archive =
      built_issue::read_bytes(TESSEL_BUNDLED_ARCHIVE);
  // The function returns a value, so it cannot use a fatal assertion. With no archive it goes on,
  // and the lookups below add failures of their own.
  EXPECT_FALSE(archive.empty())
      << TESSEL_BUNDLED_ARCHIVE
      << " is missing: the test bundled_magazine_build makes it";
  const tool_picture::picture cover =
      built_issue::archive_picture(archive, menu_config::c_cover);
  const tool_picture::picture goodbye =
      built_issue::archive_picture(archive, menu_config::c_goodbye);
  const tool_picture::picture card =
      built_issue::archive_picture(archive, menu_config::c_menu_background);
  const tool_picture::picture header =
      built_issue::archive_picture(archive, "0about/list/header.tbm");
  const tool_picture::picture footer =
      built_issue::archive_picture(archive, "0about/list/footer.tbm");
  // A theme as constructed, with no theme file read, so the code block width below follows the
  // built-in page.
  const tyset_tool::theme page;
  using namespace aux_menu_element;

  checks_t c;
  c["frame_interval_min_ms"] = application::s_min_poll_interval_ms;
  c["animation_step_max_s"] = application::s_max_anim_step_ms / 1000.0;
  c["cell_width_px"] = ibm_font::char_cell_width_px;
  c["cell_height_px"] = ibm_font::char_cell_height_px;
  c["screen_width_px"] = 80 * ibm_font::char_cell_width_px;
  c["screen_height_px"] = c_screen_rows * ibm_font::char_cell_height_px;
  c["window_width_px"] = window_width;
  c["window_height_px"] = window_height;
  // A cell in the 4:3 window, and the columns a round shape takes a row.
  c["window_cell_width_px"] = window_width / 80.0;
  // The cast matters: without it, integer operands would drop the fraction of a cell.
  c["window_cell_height_px"] = window_height / (double)c_screen_rows;
  c["window_half_cell_height_px"] = c["window_cell_height_px"] / 2;
  // In a 4:3 window this is 80 / 25 * 3 / 4 = 2.4, so a shape 4 rows high needs 9.6 columns to
  // look square.
  c["window_cell_aspect"] =
      c["window_cell_height_px"] / c["window_cell_width_px"];
  c["square_columns_for_4_rows"] = 4 * c["window_cell_aspect"];
  c["logo_fade_s"] = aux_intro_element::c_logo_fade_ms / 1000.0;
  c["cover_delay_s"] = aux_intro_element::c_cover_delay_ms / 1000.0;
  c["cover_ms_per_row"] = aux_intro_element::c_cover_ms_per_row;
  c["cover_rows"] = cover.m_height;
  c["cover_travel_rows"] = c_screen_rows + cover.m_height;
  // Measured by running the reader, while the goodbye picture's rise below is computed from its
  // constant. The expectation after it allows the measurement one 10 ms shot of difference from
  // the constant, so the two cannot drift apart unnoticed.
  c["cover_rise_s"] = measured_cover_rise_ms(cover) / 1000.0;
  EXPECT_NEAR(c["cover_rise_s"] * 1000,
              cover.m_height * aux_intro_element::c_cover_ms_per_row, 10);
  c["goodbye_ms_per_row"] = aux_outro_element::c_goodbye_ms_per_row;
  c["goodbye_rows"] = goodbye.m_height;
  c["goodbye_rise_s"] =
      goodbye.m_height * aux_outro_element::c_goodbye_ms_per_row / 1000.0;
  // Both scroll figures come from calling the function, for one row and for the largest short, so
  // a change to its formula reaches them as well.
  c["scroll_ms_per_row"] = scroll_duration_ms(0, 1);
  c["scroll_max_s"] = scroll_duration_ms(0, SHRT_MAX) / 1000.0;
  c["menu_wipe_ms"] = c_wipe_ms;
  c["menu_wipe_delay_ms"] = c_wipe_in_delay_ms;
  c["menu_first_band_row"] = c_first_band_y;
  c["menu_band_step"] = c_band_step;
  // The top of the last band plus its height less one. With a first band at row 5, a step of 3, 4
  // options and a height of 2, the last top is 14 and the last row 15.
  c["menu_last_band_row"] =
      c_first_band_y + c_band_step * (options_length - 1) + c_band_height - 1;
  c["menu_overlay_offset"] = c_overlay_y_offset;
  c["menu_card_rows"] = card.m_height;
  c["list_header_rows"] = header.m_height;
  c["list_footer_rows"] = footer.m_height;
  c["submenu_slide_ms"] = aux_submenu_element::c_slide_ms;
  c["submenu_sweep_ms"] = aux_submenu_element::c_sweep_ms;
  c["viewer_slide_ms"] = aux_viewer_element::c_slide_ms;
  c["viewer_slide_s"] = aux_viewer_element::c_slide_ms / 1000.0;
  c["viewer_page_overlap_rows"] = aux_viewer_element::c_page_overlap;
  c["submenu_sweep_s"] = aux_submenu_element::c_sweep_ms / 1000.0;
  c["submenu_slide_s"] = aux_submenu_element::c_slide_ms / 1000.0;
  c["viewer_page_rows"] = c_screen_rows - aux_viewer_element::c_page_overlap;
  c["rising_rows_max"] = menu_config::c_rising_picture_rows_max;
  c["tbm_cells_max"] = tbm_aux::s_tbm_area_max;
  c["tbm_rows_max_at_80"] = tbm_aux::s_tbm_area_max / 80;
  c["tbm_bytes_max"] = iff::c_data_size_max;
  c["run_cells_max"] = tbm_run_count_max;
  c["string_pool_kb"] = aux_imstring::s_dynamic_pool_size / 1024.0;
  // The names of these checks are built from the archive's folders, so renaming a folder renames
  // its check, and a figure still using the old name is reported.
  for (const typreview_tool::section_stop& s :
       typreview_tool::sections_of(archive)) {
    c["articles_in_" + s.m_folder] = (double)s.m_articles.size();
    // The search is tied to position 0, which makes it a test of the prefix, and its result adds 1
    // or 0.
    for (const auto& a : s.m_articles)
      c["gallery_pictures"] += a.m_resource.rfind("6gallery/viewer/", 0) == 0;
  }
  c["palette_chart_rows"] =
      built_issue::archive_picture(archive, "6gallery/viewer/palette.tbm")
          .m_height;
  // The archive's lookup: the name hash, the bins and the bits that number
  // them, and how far a digit of the highlights' names is from the end.
  c["fletcher_menu_cfg"] = fletcher16_str(menu_config::c_menu_config_name);
  // Copied out only if the archive is long enough; otherwise the header stays zero and the bin
  // figures come out wrong rather than the read running past the end.
  tyar::archive_header_t h{};
  if (archive.size() >= sizeof h)
    memcpy(&h, archive.data(), sizeof h);
  c["archive_hash_bins"] = h.hash_bin_count;
  // A whole number only when the bin count is a power of two: 256 bins give 8.
  c["archive_hash_bin_bits"] = std::log2((double)h.hash_bin_count);
  const std::string overlay = menu_config::c_menu_overlays[1];
  // The digit itself is counted: in a name ending in "1.tbm" the distance is 5.
  c["overlay_digit_to_end_bytes"] =
      (double)(overlay.size() - overlay.find_last_of("0123456789"));
  c["toml_size_max_mb"] = tool_toml::c_toml_size_max / 1048576.0;
  c["toml_depth_max"] = tool_toml::c_toml_depth_max;
  c["toml_values_max"] = (double)tool_toml::c_toml_values_max;
  c["key_script_time_max_ms"] = typreview_tool::c_script_time_max_ms;
  c["article_size_max_mb"] = tyset_tool::c_article_size_max / 1048576.0;
  // A code block's background spans the text's width, one blank each side.
  c["code_block_columns"] =
      page.m_width - page.m_margin_left - page.m_margin_right - 2;
  add_music_checks(
      built_issue::archive_resource(archive, tracker_module::c_music_resource),
      &c);
  c["memory_budget_kb"] = sim::dos_memory_budget / 1024.0;
  c["resource_bytes_max"] = tyar::resource_size_max;
  c["music_fade_out_s"] = c_music_fade_out_ms / 1000.0;
  return c;
}

// The checks are computed once and shared by the tests, since they take a run of the reader and
// several imported pictures. The tests only read them, so their order does not matter.
class article_figures : public testing::Test {
protected:
  static void SetUpTestSuite() { s_checks = new checks_t(software_checks()); }
  static void TearDownTestSuite() { delete s_checks; }
  // A pointer, so that the work starts when the suite is set up and not during static
  // initialisation, before the test framework runs.
  static checks_t* s_checks;
  const fs::path m_magazine = TESSEL_MAGAZINE_DIR;
};
checks_t* article_figures::s_checks = nullptr;

TEST_F(article_figures, the_bundled_articles_state_the_software_s_figures) {
  for (const std::string& fault :
       figure_faults(m_magazine / "figures.toml", m_magazine, *s_checks))
    ADD_FAILURE() << fault;
}

// A copy of the sources with one thing planted wrong must fail, naming it.
TEST_F(article_figures, a_planted_fault_is_found) {
  // The text in from is replaced at its first occurrence in the file, and fault is a part of the
  // message expected for it.
  struct planted {
    const char* what;
    const char* file; // relative to the copy
    const char* from;
    const char* to;
    const char* fault;
  };
  // One case for each fault that figure_faults can report about a single figure. The texts are
  // taken from the real sources, so rewording those passages means updating the cases.
  const planted cases[] = {
      {"a wrong figure", "figures.toml", "value = 4.1", "value = 7.1",
       "1thought/motion.md says 7.1"},
      {"an article edited past its figure", "1thought/motion.md", "4.1 seconds",
       "4.6 seconds",
       "1thought/motion.md no longer says \"its own 34) in 4.1 seconds\""},
      {"an unknown check", "figures.toml", "check = \"cover_rows\"",
       "check = \"cover_rowz\"", "no check \"cover_rowz\""},
      {"a figure without its text", "figures.toml",
       "text = \"travels 59 rows\"", "",
       "needs article, text, value and check"},
      {"an article that is gone", "figures.toml", "5drinks/tycfg.md",
       "5drinks/gone.md", "no article 5drinks/gone.md"},
  };
  for (const planted& p : cases) {
    SCOPED_TRACE(p.what);
    // The description doubles as a directory name, so it must be unique and valid in a path.
    const fs::path copy =
        fs::path(testing::TempDir()) / "figures-magazine" / p.what;
    // A failed assertion below leaves the loop before the copy is removed, so an earlier run may
    // have left one here.
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy(m_magazine, copy, fs::copy_options::recursive);
    std::string text = read_text(copy / p.file);
    const size_t at = text.find(p.from);
    // Without this, a passage that has since been reworded would leave nothing to plant.
    ASSERT_NE(at, std::string::npos) << p.from;
    text.replace(at, std::string(p.from).size(), p.to);
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before figure_faults reads it.
    std::ofstream(copy / p.file, std::ios::binary) << text;

    const std::vector<std::string> faults =
        figure_faults(copy / "figures.toml", copy, *s_checks);
    // Exactly one, so the planted change must not disturb another figure. A fault already in the
    // real sources is copied along and makes these cases fail too. The assertion also guards the
    // access to the first element.
    ASSERT_EQ(faults.size(), 1u) << testing::PrintToString(faults);
    EXPECT_NE(faults[0].find(p.fault), std::string::npos) << faults[0];
    fs::remove_all(copy);
  }
}

} // namespace
