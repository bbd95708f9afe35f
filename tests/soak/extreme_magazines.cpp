// make_extreme_magazines OUT_DIR: writes odd but valid magazines, each as
// OUT_DIR/NAME/tessel.tya, made like the fixture magazine with the tools'
// own picture encoder, configuration compiler and archive builder. Each is
// the fixture with some resources replaced, and each passes the archive
// check (the one with a missing article picture fails it on exactly that
// picture, named in NAME/check-fails-with).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "iff.h"
#include "menu_config.h"
#include "support/fixture_magazine.h"
#include "tbm.h"
#include "tycfg/cfg_check.h"

using tessel_test::fixture_picture;
using tyar_tool::resource;

namespace {

typedef std::vector<resource> resources_t;

// Every eighth row shows its number, the rest is dots; the colour changes
// every eight rows, so the picture is easy to follow when it scrolls and
// packs into few bytes.
fixture_picture patterned(const std::string& name, coord_t width,
                          coord_t height) {
  fixture_picture p = tessel_test::solid_picture(name, width, height, 0);
  for (coord_t y = 0; y < height; y++) {
    const std::string label = y % 8 == 0 ? std::to_string(y) + " " : "";
    const attribute_t a = (attribute_t)(0x07 + ((y / 8) % 7) * 0x10);
    for (coord_t x = 0; x < width; x++) {
      const char c = (size_t)x < label.size() ? label[(size_t)x] : '.';
      p.cells[(size_t)y * (size_t)width + (size_t)x] = termel::from(c, a);
    }
  }
  return p;
}

// The picture with runs of clear cells: every other run of eight columns
// on every other row.
fixture_picture with_clear_runs(fixture_picture p) {
  for (coord_t y = 0; y < p.height; y += 2)
    for (coord_t x = 0; x < p.width; x++)
      if ((x / 8) % 2 == 1) {
        p.cells[(size_t)y * (size_t)p.width + (size_t)x] = 0;
        p.transparent[(size_t)y * (size_t)p.width + (size_t)x] = true;
      }
  return p;
}

resource picture(const fixture_picture& p) {
  return tessel_test::picture_resource(p);
}

resource solid(const std::string& name, coord_t w, coord_t h, char c,
               attribute_t a) {
  return picture(tessel_test::solid_picture(name, w, h, termel::from(c, a)));
}

struct article {
  std::string title, byline, picture;
};

// A section of bands band_h rows high under a header and over a footer of
// the given heights, its pictures under prefix.
struct section_look {
  std::string prefix;
  coord_t header_h = 5, footer_h = 3, band_h = 2;
};

resources_t section(const std::string& path, const section_look& look,
                    const std::vector<article>& articles) {
  const std::string p = look.prefix;
  resources_t out = {
      solid(p + "h.tbm", 80, look.header_h, 'H', 0x30),
      solid(p + "f.tbm", 80, look.footer_h, 'F', 0x40),
      solid(p + "b.tbm", 80, look.band_h, '-', 0x06),
      solid(p + "s.tbm", 80, look.band_h, '=', 0x5F),
  };
  const int last_row = look.band_h - 1;
  std::string t = "title = \"" + path + "\"\n[pictures]\nheader = \"" + p +
                  "h.tbm\"\nfooter = \"" + p + "f.tbm\"\nband = \"" + p +
                  "b.tbm\"\nselected_band = \"" + p +
                  "s.tbm\"\n[placement]\nselected_band = [0, 0]\n"
                  "title = [2, 0]\nbyline_end = [78, " +
                  std::to_string(last_row) +
                  "]\n[colors]\ntitle = \"light grey on black\"\n"
                  "selected_title = \"yellow on blue\"\n"
                  "byline = \"dark grey on black\"\n"
                  "selected_byline = \"white on blue\"\n";
  for (const article& a : articles)
    t += "[[articles]]\ntitle = \"" + a.title + "\"\nbyline = \"" + a.byline +
         "\"\npicture = \"" + a.picture + "\"\n";
  out.push_back({path, tessel_test::compile_config(path, t)});
  return out;
}

resource menu(const std::vector<std::string>& paths) {
  std::string t;
  for (const std::string& p : paths)
    t += "[[sections]]\npath = \"" + p + "\"\n";
  return {menu_config::c_menu_config_name,
          tessel_test::compile_config(menu_config::c_menu_config_name, t)};
}

std::vector<std::string> the_seven() {
  return std::vector<std::string>(std::begin(menu_config::c_section_paths),
                                  std::end(menu_config::c_section_paths));
}

void append(resources_t* to, const resources_t& more) {
  to->insert(to->end(), more.begin(), more.end());
}

// A small picture every minimal article shows, under a short name: an
// article's names are strings in the reader's pool.
const char c_small[] = "m.tbm";

std::vector<article> minimal_articles(size_t count, size_t titled_every) {
  std::vector<article> v;
  for (size_t i = 0; i < count; i++)
    v.push_back(
        {i % titled_every == 0 ? "#" + std::to_string(i) : "", "", c_small});
  return v;
}

// Sections 2 to 6 with one minimal article each, so that the pool is left
// to the sections under test.
resources_t minimal_rest(size_t from) {
  resources_t out;
  for (size_t i = from; i < 7; i++)
    append(&out, section(menu_config::c_section_paths[i], {"x/"},
                         minimal_articles(1, 1)));
  return out;
}

bool check_passes(const resources_t& extra, std::string* findings) {
  const tyar_tool::bytes_t archive = tessel_test::fixture_archive(extra);
  const tycfg_tool::check_result r =
      tycfg_tool::check_archive(archive, "tessel.tya");
  *findings = r.format();
  return !r.has_errors();
}

// One section with a single article and one with as many as the string
// pool holds: every article names its picture, a string of at least one
// 16-byte block, so 2047 of them cannot fit beside anything else.
resources_t one_and_most() {
  auto with = [](size_t n) {
    resources_t r = {solid(c_small, 60, 10, 'm', 0x2E)};
    append(&r, section(menu_config::c_section_paths[0], {"x/"},
                       minimal_articles(1, 1)));
    append(&r, section(menu_config::c_section_paths[1], {"x/"},
                       minimal_articles(n, 100)));
    append(&r, minimal_rest(2));
    return r;
  };
  size_t lo = 1, hi = menu_config::c_articles_max;
  std::string findings;
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (check_passes(with(mid), &findings))
      lo = mid;
    else
      hi = mid - 1;
  }
  printf("one-and-most: the long section holds %zu articles\n", lo);
  return with(lo);
}

std::vector<article> numbered_articles(size_t count) {
  std::vector<article> v;
  for (size_t i = 0; i < count; i++)
    v.push_back({"Piece " + std::to_string(i), "by " + std::to_string(i),
                 tessel_test::c_article_small});
  return v;
}

// Bands of one and of six rows, with the tallest header and the tallest
// footer each allows: header + 2 bands and footer + 2 bands fit the
// screen, header + band + footer stays below it.
resources_t bands() {
  resources_t r;
  const char* const* paths = menu_config::c_section_paths;
  append(&r, section(paths[0], {"b0/", 22, 1, 1}, numbered_articles(30)));
  append(&r, section(paths[1], {"b1/", 1, 22, 1}, numbered_articles(30)));
  append(&r, section(paths[2], {"b2/", 13, 5, 6}, numbered_articles(10)));
  append(&r, section(paths[3], {"b3/", 5, 13, 6}, numbered_articles(10)));
  append(&r, section(paths[4], {"b4/", 6, 6, 6}, numbered_articles(2)));
  append(&r, section(paths[5], {"b5/", 1, 1, 1}, numbered_articles(300)));
  return r;
}

// A plain picture one column wide holds the most rows: two bytes a cell
// after the header, within a chunk's data size.
const coord_t c_tallest =
    (coord_t)((iff::c_data_size_max - sizeof(tbm_header)) / 2);

// Article pictures wider than the screen, exactly as tall as it, one row
// taller, and the largest the format holds: the most cells at the
// screen's width, the tallest, the widest, the largest square.
resources_t article_pictures() {
  struct size {
    const char* name;
    coord_t w, h;
  } const sizes[] = {
      {"a/wide.tbm", 200, 40},      {"a/wide-short.tbm", 400, 3},
      {"a/exact.tbm", 80, 25},      {"a/one-taller.tbm", 80, 26},
      {"a/most-rows.tbm", 80, 409}, {"a/tallest.tbm", 1, c_tallest},
      {"a/widest.tbm", 16383, 2},   {"a/square.tbm", 181, 181},
      {"a/one-cell.tbm", 1, 1},
  };
  resources_t r;
  std::vector<article> articles;
  for (const size& s : sizes) {
    r.push_back(picture(patterned(s.name, s.w, s.h)));
    articles.push_back(
        {s.name, std::to_string(s.w) + "x" + std::to_string(s.h), s.name});
  }
  append(&r, section(menu_config::c_section_paths[0], {"x/"}, articles));
  return r;
}

const char c_missing[] = "a/not-there.tbm";

resources_t missing_picture() {
  std::vector<article> articles = numbered_articles(4);
  articles[1] = {"Missing", "by nobody", c_missing};
  return section(menu_config::c_section_paths[0], {"x/"}, articles);
}

// Overlays, logos, the prompt, the cover, the goodbye picture and the
// selected band with runs of clear cells.
resources_t transparent_runs() {
  resources_t r;
  for (const char* name : menu_config::c_menu_overlays)
    r.push_back(picture(with_clear_runs(patterned(name, 80, 2))));
  for (const char* name : {menu_config::c_intro_logo, menu_config::c_outro_logo,
                           menu_config::c_quit_question})
    r.push_back(picture(with_clear_runs(patterned(name, 40, 6))));
  r.push_back(
      picture(with_clear_runs(patterned(menu_config::c_cover, 80, 25))));
  r.push_back(
      picture(with_clear_runs(patterned(menu_config::c_goodbye, 80, 20))));
  r.push_back(picture(
      with_clear_runs(patterned(tessel_test::c_section_selected_band, 80, 2))));
  return r;
}

// The tallest cover and goodbye picture: 136 rows rise in 19.3 s.
resources_t tall_rising() {
  return {picture(patterned(menu_config::c_cover, 80,
                            menu_config::c_rising_picture_rows_max)),
          picture(patterned(menu_config::c_goodbye, 80,
                            menu_config::c_rising_picture_rows_max))};
}

// "menu.cfg" listing the most sections the submenu screen holds: the
// seven the main menu opens and hundreds more, each with one article.
resources_t many_sections() {
  resources_t r = {solid(c_small, 60, 10, 'm', 0x2E)};
  std::vector<std::string> paths = the_seven();
  for (size_t i = paths.size(); i < menu_config::c_sections_max; i++) {
    const std::string path = "s/" + std::to_string(i);
    paths.push_back(path);
    append(&r, section(path, {"x/"}, minimal_articles(1, 1)));
  }
  append(&r, minimal_rest(0));
  r.push_back(menu(paths));
  return r;
}

// "menu.cfg" naming one section over and over: the reader loads it once
// per record, with its strings each time (1.3 KB for the fixture's
// 20-article section), and opens the last.
resources_t repeated_section() {
  std::vector<std::string> paths = the_seven();
  for (int i = 0; i < 20; i++)
    paths.push_back(menu_config::c_section_paths[0]);
  return {menu(paths)};
}

struct extreme {
  const char* name;
  resources_t (*make)();
  const char* check_fails_with; // null: the check passes
};

bool write_file(const std::string& path, const void* data, size_t size) {
  const std::string temporary = path + ".tmp";
  std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
  out.write((const char*)data, (std::streamsize)size);
  out.close();
  return out && rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_extreme_magazines OUT_DIR\n");
    return 2;
  }
  const extreme extremes[] = {
      {"one-and-most", one_and_most, nullptr},
      {"bands", bands, nullptr},
      {"article-pictures", article_pictures, nullptr},
      {"missing-picture", missing_picture, c_missing},
      {"transparent-runs", transparent_runs, nullptr},
      {"tall-rising", tall_rising, nullptr},
      {"many-sections", many_sections, nullptr},
      {"repeated-section", repeated_section, nullptr},
  };
  const std::string out = argv[1];
  mkdir(out.c_str(), 0777);
  for (const extreme& e : extremes) {
    const resources_t extra = e.make();
    std::string findings;
    const bool passes = check_passes(extra, &findings);
    const bool fails_as_meant =
        e.check_fails_with &&
        findings.find(e.check_fails_with) != std::string::npos;
    if (passes != !e.check_fails_with ||
        (e.check_fails_with && !fails_as_meant)) {
      fprintf(stderr, "make_extreme_magazines: %s: unexpected check:\n%s",
              e.name, findings.c_str());
      return 1;
    }
    const std::string dir = out + "/" + e.name;
    mkdir(dir.c_str(), 0777);
    const tyar_tool::bytes_t archive = tessel_test::fixture_archive(extra);
    const std::string expect = e.check_fails_with ? e.check_fails_with : "";
    const std::string expect_path = dir + "/check-fails-with";
    if (!write_file(dir + "/tessel.tya", archive.data(), archive.size()) ||
        (e.check_fails_with
             ? !write_file(expect_path, expect.data(), expect.size())
             : (remove(expect_path.c_str()), false))) {
      fprintf(stderr, "make_extreme_magazines: cannot write %s\n", dir.c_str());
      return 1;
    }
  }
  return 0;
}
