/*
 * Builds the magazine that the tests read: pictures drawn as text, sections written as TOML and a
 * menu that lists them, encoded and packed into one archive by the project's own tools.
 * fixture_pictures and fixture_sections hold the source data, fixture_resources encodes it and
 * applies a test's replacements, and fixture_archive packs the result. load_archive puts an
 * archive into this process's resource manager until unload_archive, while fixture_folder writes
 * one as tessel.tya in a scratch folder. A fault while building the fixture aborts the process
 * instead of failing a test.
 */
#include "support/fixture_magazine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "imstring.h"
#include "menu_config.h"
#include "picture/picture.h"
#include "picture/tbm_codec.h"
#include "resource_manager.h"
#include "tycfg/cfg_source.h"

namespace tessel_test {

namespace {

// Rows of text, all of one width, with one attribute; '~' is transparent.
fixture_picture from_rows(const std::string& name,
                          const std::vector<std::string>& rows,
                          attribute_t attr) {
  // The first row sets the width, so rows must not be empty.
  fixture_picture p;
  p.name = name;
  p.width = (coord_t)rows[0].size();
  p.height = (coord_t)rows.size();
  for (const std::string& row : rows) {
    if (row.size() != rows[0].size()) {
      fprintf(stderr, "fixture picture %s: rows differ in width\n",
              name.c_str());
      abort();
    }
    for (char c : row) {
      // A clear cell is stored as 0 with its flag set; the flag is what counts later, as 0 can
      // also be the value of a solid cell.
      const bool clear = c == '~';
      p.cells.push_back(clear ? 0 : termel::from(c, attr));
      p.transparent.push_back(clear);
    }
  }
  return p;
}

// Row r is the letter first + r, repeated across the width.
fixture_picture lettered(const std::string& name, coord_t width, coord_t height,
                         char first, attribute_t attr) {
  // The letters must stay below '~', which from_rows takes as transparent: starting at 'a', row 29
  // would be the first to reach it.
  std::vector<std::string> rows;
  for (coord_t r = 0; r < height; r++)
    rows.push_back(std::string((size_t)width, (char)(first + r)));
  return from_rows(name, rows, attr);
}

// Row r starts with its number in three digits; the rest is dots.
fixture_picture numbered(const std::string& name, coord_t width, coord_t height,
                         attribute_t attr) {
  // The width must be at least 3, or the count of dots would wrap. Up to 1000 rows keep the labels
  // at three digits; row 1000 would come out one character wider and from_rows would abort.
  std::vector<std::string> rows;
  for (coord_t r = 0; r < height; r++) {
    char label[8];
    snprintf(label, sizeof label, "%03d", r);
    rows.push_back(label + std::string((size_t)width - 3, '.'));
  }
  return from_rows(name, rows, attr);
}

// Column x shows the digit x % 10 on every row.
fixture_picture columned(const std::string& name, coord_t width, coord_t height,
                         attribute_t attr) {
  // The rows are all alike, so this picture shows a shift sideways, modulo 10, but none up or
  // down.
  std::string row;
  for (coord_t x = 0; x < width; x++)
    row += (char)('0' + x % 10);
  return from_rows(name, std::vector<std::string>((size_t)height, row), attr);
}

// A section's TOML source: the shared pictures, and its articles.
std::string section_source(const std::string& title,
                           const std::vector<fixture_article>& articles) {
  // The title stands before [pictures] because TOML gives a key to the table header above it.
  // Texts are pasted between quotes as they are, so they must not hold a quote or a backslash.
  // byline_end is the column after the last character: a byline of 10 characters takes columns 68
  // to 77.
  std::string t = "title = \"" + title +
                  "\"\n"
                  "[pictures]\n"
                  "header = \"" +
                  std::string(c_section_header) +
                  "\"\n"
                  "footer = \"" +
                  std::string(c_section_footer) +
                  "\"\n"
                  "band = \"" +
                  std::string(c_section_band) +
                  "\"\n"
                  "selected_band = \"" +
                  std::string(c_section_selected_band) +
                  "\"\n"
                  "[placement]\n"
                  "selected_band = [0, 0]\n"
                  "title = [2, 0]\n"
                  "byline_end = [78, 1]\n"
                  "[colors]\n"
                  "title = \"light grey on black\"\n"
                  "selected_title = \"yellow on blue\"\n"
                  "byline = \"dark grey on black\"\n"
                  "selected_byline = \"white on blue\"\n";
  for (const fixture_article& a : articles)
    t += "[[articles]]\ntitle = \"" + a.title + "\"\nbyline = \"" + a.byline +
         "\"\npicture = \"" + a.picture + "\"\n";
  return t;
}

std::vector<fixture_section> make_sections() {
  std::vector<fixture_section> v;
  // The order matters to tests that reach an article by its index: article 3 of the first section,
  // for one, is expected to be c_article_exact.
  const char* const worked[] = {c_article_tall, c_article_small, c_article_wide,
                                c_article_exact, c_article_one_taller};
  for (int i = 0; i < 7; i++)
    v.push_back({menu_config::c_section_paths[i], {}});
  // 0about: the 20 articles of the worked example; the first five show
  // the viewer's placements.
  for (int i = 0; i < 20; i++) {
    char title[16], byline[16];
    // Two digits keep these titles and bylines at 10 characters, the length that section_title_row
    // and section_byline_row count on.
    snprintf(title, sizeof title, "Article %02d", i);
    snprintf(byline, sizeof byline, "by staff%02d", i);
    v[0].articles.push_back(
        {title, byline, i < 5 ? worked[i] : c_article_small});
  }
  // 1thought: a single article.
  v[1].articles.push_back({"Only one", "by nobody", c_article_tall});
  // The others: three articles, a list shorter than the screen.
  for (int s = 2; s < 7; s++)
    for (int i = 0; i < 3; i++)
      v[(size_t)s].articles.push_back({"Piece " + std::to_string(i),
                                       "by pen" + std::to_string(i),
                                       c_article_small});
  return v;
}

std::vector<fixture_picture> make_pictures() {
  std::vector<fixture_picture> v;
  // The '~' at both ends of each row leaves a clear column on either side of the box.
  v.push_back(from_rows("assets/intro.tbm",
                        {
                            "~+------------------+~",
                            "~|  T E S S E L     |~",
                            "~|  fixture issue   |~",
                            "~+------------------+~",
                        },
                        0x1E));
  v.push_back(lettered("6gallery/viewer/KORVA-TESSEL.tbm", 80, 25, 'A', 0x4F));
  v.push_back(from_rows("assets/postlogo.tbm",
                        {
                            "+--------------+",
                            "|   goodbye    |",
                            "+--------------+",
                        },
                        0x0B));
  // Shorter than the screen, so its timings differ from the cover's.
  v.push_back(lettered("6gallery/viewer/MORDALE-WASH_THE_DISHES.tbm", 80, 20,
                       'a', 0x2F));
  // With numbered rows, the top line of the screen tells how far the background has scrolled.
  v.push_back(numbered("assets/menu-bg.tbm", 80, 130, 0x07));
  for (int i = 0; i < 7; i++) {
    const std::string name = "assets/menu-se" + std::to_string(i) + ".tbm";
    // Both rows show the entry's digit.
    const std::string row(80, (char)('0' + i));
    v.push_back(from_rows(name, {row, row}, 0x5F));
  }
  // The sections' pictures, shared by all seven sections.
  v.push_back(lettered(c_section_header, 80, 5, 'H', 0x30));
  v.push_back(lettered(c_section_footer, 80, 3, 'X', 0x40));
  // Two rows with different characters, so that a test can tell a band's title row from its byline
  // row; the selected band uses another pair for the same reason.
  v.push_back(from_rows(c_section_band,
                        {std::string(80, '-'), std::string(80, '_')}, 0x06));
  v.push_back(from_rows(c_section_selected_band,
                        {std::string(80, '='), std::string(80, '#')}, 0x5F));
  // The articles: the sizes the viewer places differently.
  v.push_back(numbered(c_article_tall, 80, 100, 0x07));
  v.push_back(lettered(c_article_small, 60, 10, 'a', 0x2E));
  v.push_back(columned(c_article_wide, 100, 40, 0x03));
  // One picture of exactly the screen's 80 x 25 and, next, one a single row taller: the two sides
  // of the point where scrolling becomes possible.
  v.push_back(lettered(c_article_exact, 80, 25, 'A', 0x1F));
  v.push_back(numbered(c_article_one_taller, 80, 26, 0x0A));
  v.push_back(from_rows("assets/quit.tbm",
                        {
                            "+------------------+",
                            "|  Quit? (y / n)   |",
                            "+------------------+",
                        },
                        0x70));
  return v;
}

tool_picture::picture to_tool_picture(const fixture_picture& f) {
  tool_picture::picture p(f.width, f.height);
  // Walks cells and transparent side by side, so both must have width x height entries in the same
  // row order.
  for (size_t i = 0; i < f.cells.size(); i++)
    p.m_cells[i] = f.transparent[i] ? tool_picture::c_clear : f.cells[i];
  return p;
}

} // namespace

// Compiled by the configuration compiler, as an editor would.
std::vector<uint8_t> compile_config(const std::string& name,
                                    const std::string& text) {
  tycfg_tool::report r;
  r.m_file = name;
  tycfg_tool::source src;
  // The checks run on a source that parsed; a syntax error is already in the report, and
  // has_errors covers both stages. Warnings alone do not stop the fixture.
  if (tycfg_tool::try_parse_toml(text, &src, &r))
    tycfg_tool::lint(src, &r);
  if (r.has_errors()) {
    fprintf(stderr, "the fixture's %s was refused:\n%s", name.c_str(),
            r.format().c_str());
    abort();
  }
  return tycfg_tool::encode(src);
}

const std::vector<fixture_picture>& fixture_pictures() {
  // Built on the first call and kept until the process ends, so references into the list stay
  // valid, including those from fixture_picture_named.
  static const std::vector<fixture_picture> s_pictures = make_pictures();
  return s_pictures;
}

const std::vector<fixture_section>& fixture_sections() {
  static const std::vector<fixture_section> s_sections = make_sections();
  return s_sections;
}

std::string section_title_row(int i, bool selected) {
  char title[16];
  snprintf(title, sizeof title, "Article %02d", i);
  const char band = selected ? '=' : '-';
  // 2 + 10 + 68 = 80 columns for i from 0 to 99. The 2 is the title's column in section_source,
  // and the band characters are the upper rows of the two band pictures.
  return std::string(2, band) + title + std::string(68, band);
}

std::string section_byline_row(int i, bool selected) {
  char byline[16];
  snprintf(byline, sizeof byline, "by staff%02d", i);
  const char band = selected ? '#' : '_';
  // 68 + 10 + 2 = 80: the byline ends before column 78, the byline_end of section_source. The band
  // characters are the lower rows of the band pictures.
  return std::string(68, band) + byline + std::string(2, band);
}

const fixture_picture& fixture_picture_named(const std::string& name) {
  for (const fixture_picture& p : fixture_pictures())
    if (p.name == name)
      return p;
  // An unknown name is a mistake in the test itself, and there is no picture to return a reference
  // to.
  fprintf(stderr, "no fixture picture named %s\n", name.c_str());
  abort();
}

fixture_picture solid_picture(const std::string& name, coord_t width,
                              coord_t height, termel_t t) {
  fixture_picture p;
  p.name = name;
  p.width = width;
  p.height = height;
  p.cells.assign((size_t)width * (size_t)height, t);
  // No cell is clear, even when t is 0.
  p.transparent.assign(p.cells.size(), false);
  return p;
}

tyar_tool::resource picture_resource(const fixture_picture& p) {
  return tyar_tool::resource{
      p.name, tool_picture::encode_tbm(to_tool_picture(p),
                                       tool_picture::tbm_layout::smallest)};
}

std::vector<tyar_tool::resource>
fixture_resources(const std::vector<tyar_tool::resource>& extra) {
  std::vector<tyar_tool::resource> out;
  for (const fixture_picture& p : fixture_pictures())
    out.push_back(picture_resource(p));
  std::string menu;
  for (const fixture_section& section : fixture_sections()) {
    // The path goes into the menu and also names the resource, which is how the two are matched
    // when the magazine is loaded.
    menu += "[[sections]]\npath = \"" + section.path + "\"\n";
    out.push_back(tyar_tool::resource{
        section.path,
        compile_config(section.path, section_source("Section " + section.path,
                                                    section.articles))});
  }
  // The menu is compiled after the loop, once each section has added its entry.
  out.push_back(tyar_tool::resource{
      menu_config::c_menu_config_name,
      compile_config(menu_config::c_menu_config_name, menu)});
  for (const tyar_tool::resource& r : extra) {
    // An extra takes the place of the resource with the same name, and one with no bytes just
    // removes it, which gives a test an archive with a resource missing. A replacement moves to
    // the end of the list, and of two extras with one name the later wins.
    auto same =
        std::find_if(out.begin(), out.end(), [&](const tyar_tool::resource& o) {
          return o.name == r.name;
        });
    if (same != out.end())
      out.erase(same);
    if (!r.bytes.empty())
      out.push_back(r);
  }
  return out;
}

tyar_tool::bytes_t
fixture_archive(const std::vector<tyar_tool::resource>& extra) {
  tyar_tool::bytes_t archive;
  std::string error;
  if (!tyar_tool::try_build(fixture_resources(extra), &archive, &error)) {
    fprintf(stderr, "the fixture magazine was refused: %s\n", error.c_str());
    abort();
  }
  return archive;
}

void load_archive(const std::vector<tyar_tool::resource>& resources) {
  tyar_tool::bytes_t archive;
  std::string error;
  if (!tyar_tool::try_build(resources, &archive, &error)) {
    fprintf(stderr, "a test's archive was refused: %s\n", error.c_str());
    abort();
  }
  char name[64];
  // The name comes from the contents, so tests that load the same resources share one file, and
  // different archives get different names unless both CRC and size agree.
  snprintf(name, sizeof name, "tessel-%08x-%zu.tya",
           tyar_tool::crc32_of(archive.data(), archive.size()), archive.size());
  // A static path: the resource manager is handed a static string.
  static std::string s_path;
  // Assigning changes the text that the resource manager was handed at the last load, so
  // unload_archive has to come before another load_archive.
  s_path = testing::TempDir() + name;
  if (access(s_path.c_str(), R_OK) != 0) {
    // Several test processes may write the same file at once.
    const std::string temporary = s_path + "." + std::to_string(getpid());
    // Each process writes under its own name and then renames. The rename replaces the file in one
    // step, so another process finds either no archive or a whole one.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write((const char*)archive.data(), (std::streamsize)archive.size());
    // Closing before the check brings out errors that appear only when the last bytes are flushed.
    out.close();
    if (!out || rename(temporary.c_str(), s_path.c_str()) != 0) {
      fprintf(stderr, "cannot write %s\n", s_path.c_str());
      abort();
    }
  }
  // The string pool comes first, as the archive's path is itself an imstring.
  imstring::setup();
  // Keeps the messages of setup out of the test's output; they are dropped. googletest allows one
  // capture of standard error at a time, so the caller must not have one open.
  testing::internal::CaptureStderr();
  resource_manager::setup(imstring(s_path.c_str()));
  testing::internal::GetCapturedStderr();
}

void unload_archive() {
  // The reverse of load_archive: the resource manager goes while the string pool is still there.
  resource_manager::teardown();
  imstring::teardown();
}

bool try_write_fixture_archive(const std::string& path, std::string* error,
                               const std::vector<tyar_tool::resource>& extra) {
  const tyar_tool::bytes_t archive = fixture_archive(extra);
  // Written beside the target, so that the rename stays within one file system and path never
  // holds half an archive. An archive that cannot be built does not return false here:
  // fixture_archive aborts.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write((const char*)archive.data(), (std::streamsize)archive.size());
    out.close();
    if (!out) {
      *error = "cannot write " + temporary;
      return false;
    }
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + temporary + " to " + path;
    // The target is unchanged at this point; the temporary file is cleared away so that nothing is
    // left beside it.
    remove(temporary.c_str());
    return false;
  }
  return true;
}

namespace {
// For constructors and destructors, which have no result to report a failure with. A test that
// went on in the wrong folder would read or write other files than it means to.
[[noreturn]] void folder_fault(const std::string& what) {
  fprintf(stderr, "fixture folder: %s\n", what.c_str());
  abort();
}
} // namespace

working_folder::working_folder(const std::string& dir) {
  char cwd[4096];
  // Read before chdir, as the destructor needs the absolute path to return to. Nested
  // working_folders must therefore end in reverse order.
  if (!getcwd(cwd, sizeof cwd))
    folder_fault("cannot read the working folder");
  m_previous_dir = cwd;
  if (chdir(dir.c_str()) != 0)
    folder_fault("cannot enter " + dir);
}

working_folder::~working_folder() {
  if (chdir(m_previous_dir.c_str()) != 0)
    folder_fault("cannot go back to " + m_previous_dir);
}

std::string
fixture_folder::make(const std::vector<tyar_tool::resource>& extra) {
  // An array and not a pointer to a literal: mkdtemp writes the name it chose over the six X's.
  char tmpl[] = "/tmp/tessel-fixture-XXXXXX";
  if (!mkdtemp(tmpl))
    folder_fault("cannot make a scratch folder");
  const std::string dir = tmpl;
  std::string error;
  if (!try_write_fixture_archive(dir + "/tessel.tya", &error, extra))
    folder_fault(error);
  return dir;
}

// Members are initialised in the order of their declaration, so m_dir must be declared before
// m_inside, which takes the finished folder.
fixture_folder::fixture_folder(const std::vector<tyar_tool::resource>& extra)
    : m_dir(make(extra)), m_inside(m_dir) {}

fixture_folder::~fixture_folder() {
  // The body runs before the members are destroyed, so m_inside is still in force here; the paths
  // are absolute and do not depend on the working folder. rmdir removes an empty folder only, so
  // the archive has to go first.
  remove((m_dir + "/tessel.tya").c_str());
  rmdir(m_dir.c_str());
}

} // namespace tessel_test
