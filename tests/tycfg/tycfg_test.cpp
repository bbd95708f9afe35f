/*
 * Calls the tycfg code in process and compares its reports, bytes and exit status with fixed
 * expectations. The archive tests start from a magazine that passes, change its in-memory model,
 * build the archive and look for a line in the report. The format tests push encoded bytes through
 * the decoder, the TOML writer, the parser and the encoder, and expect the same bytes back. The
 * command-line tests go through tycfg_main with string streams, and the last test pipes the built
 * tool through a shell. Tables of cases drive much of this, so a new rule can often be covered by
 * a new row.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/tbm_builder.h"
#include "support/tracker_fixture.h"
#include "tracker_module.h"
#include "tyar/tyar_archive.h"
#include "tycfg/cfg_check.h"
#include "tycfg/cfg_compile.h"
#include "tycfg/cfg_source.h"
#include "tycfg/tycfg_cli.h"

namespace {

namespace fs = std::filesystem;
using tycfg_tool::bytes_t;

struct run_result {
  int status;
  std::string out, err;
};

// Calls tycfg_main directly with string streams in place of the standard ones, so a test can feed
// input and read both outputs without starting a process. The arguments leave out the program's
// name: the first one is the command. Relative paths resolve against the process's current folder,
// which some tests change.
run_result run(const std::vector<std::string>& args,
               const std::string& in = "") {
  std::istringstream i(in);
  std::ostringstream o, e;
  int status = tycfg_main(args, i, o, e);
  return {status, o.str(), e.str()};
}

// A test's name from its case's description.
template <typename T>
std::string case_name(const testing::TestParamInfo<T>& p) {
  // gtest accepts only letters, digits and underscores in these names and wants them unique within
  // a suite. Two descriptions that differ in punctuation alone would clash: "a-b" and "a b" both
  // become a_b.
  std::string n = p.param.name;
  for (char& c : n)
    if (!isalnum((unsigned char)c))
      c = '_';
  return n;
}

// One repeated cell fills the picture, since the checks under test turn on its width and height
// and not on what it shows.
bytes_t picture(coord_t w, coord_t h) {
  return tessel_test::plain_tbm(w, h,
                                std::vector<termel_t>((size_t)(w * h), 0x0741));
}

// A section that the reader loads: header 5, footer 3, bands 2 rows.
tycfg_tool::section_source good_section(const std::string& dir,
                                        size_t articles) {
  tycfg_tool::section_source s;
  s.title = "Section " + dir;
  s.pictures = {dir + "/header.tbm", dir + "/footer.tbm", dir + "/band.tbm",
                dir + "/band-sel.tbm"};
  // Index 1 is placement.title and index 2 is placement.byline_end in the reports; the tests that
  // move an offset rely on this order.
  s.offsets = {{{0, 0}, {2, 0}, {78, 1}}};
  s.colors = {0x07, 0x1E, 0x08, 0x1F};
  // The text lengths follow from dir and the index, and the pool estimate in the tests is computed
  // from them, so rewording a text here changes the expected byte counts. The .md names stand in
  // the section but magazine puts no such file in the archive, and it still passes.
  for (size_t i = 0; i < articles; i++)
    s.articles.push_back({"Article " + std::to_string(i),
                          "by someone",
                          dir + "/a" + std::to_string(i) + ".md",
                          dir + "/a" + std::to_string(i) + ".tbm",
                          {},
                          {}});
  return s;
}

// Every resource of a small magazine the reader runs, by name; tests break
// one thing in it.
struct magazine {
  // Pictures and other raw resources by archive name. The menu and the sections are held below as
  // models and encoded when the archive is built, so that a test can edit fields instead of bytes.
  std::map<std::string, bytes_t> files;
  tycfg_tool::menu_source menu;
  std::map<std::string, tycfg_tool::section_source> sections;
  // False leaves menu.cfg out of the archive even though the menu model stays filled.
  bool with_menu = true;

  magazine() {
    for (const char* n : {menu_config::c_intro_logo, menu_config::c_outro_logo,
                          menu_config::c_quit_question})
      files[n] = picture(20, 5);
    files[menu_config::c_cover] = picture(80, 30);
    files[menu_config::c_goodbye] = picture(80, 30);
    files[menu_config::c_menu_background] = picture(80, 130);
    for (const char* n : menu_config::c_menu_overlays)
      files[n] = picture(80, 4);
    // The folder of each built-in path names its resources: 2meat/submenu.cfg leads to
    // 2meat/header.tbm and so on. The menu gets its records in the order of c_section_paths, so
    // index 2 is 2meat, and a record that a test appends gets index 7.
    for (const char* path : menu_config::c_section_paths) {
      const std::string dir = fs::path(path).parent_path().string();
      tycfg_tool::menu_source::record rec;
      rec.path = path;
      menu.sections.push_back(rec);
      sections[path] = good_section(dir, 3);
      files[dir + "/header.tbm"] = picture(80, 5);
      files[dir + "/footer.tbm"] = picture(80, 3);
      files[dir + "/band.tbm"] = picture(80, 2);
      files[dir + "/band-sel.tbm"] = picture(80, 2);
      for (int i = 0; i < 3; i++)
        files[dir + "/a" + std::to_string(i) + ".tbm"] = picture(80, 40);
    }
  }

  // Works on a copy of files, so a test may edit the magazine further and build it again. The
  // sections are encoded whether or not the menu lists them, and a menu record stays when its
  // section is erased; that is how the tests make the two disagree. The map yields one resource
  // per name, in sorted order.
  bytes_t archive() const {
    std::map<std::string, bytes_t> all = files;
    if (with_menu)
      all[menu_config::c_menu_config_name] = tycfg_tool::encode(menu);
    for (const auto& [path, s] : sections)
      all[path] = tycfg_tool::encode(s);
    std::vector<tyar_tool::resource> resources;
    for (const auto& [name, bytes] : all)
      resources.push_back({name, bytes});
    bytes_t out;
    std::string error;
    // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so need a
    // void function.
    EXPECT_TRUE(tyar_tool::try_build(resources, &out, &error)) << error;
    return out;
  }
};

// Builds and checks the magazine under the fixed name "mag.tya", with which the expected messages
// begin. Pass errors to learn whether the report holds an error, since warnings and the pool
// estimate appear in the text too.
std::string check_output(const magazine& m, bool* errors = nullptr) {
  tycfg_tool::check_result r =
      tycfg_tool::check_archive(m.archive(), "mag.tya");
  if (errors)
    *errors = r.has_errors();
  return r.format();
}

TEST(tycfg_check, a_sound_magazine_passes_with_its_pool_estimate) {
  magazine m;
  // Starts as the opposite of the expected value, so the assertion below can pass only if
  // check_output has written it.
  bool errors = true;
  const std::string out = check_output(m, &errors);
  EXPECT_FALSE(errors) << out;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  // A text takes its length + 5 bytes rounded up to 16. Each of the 7
  // sections keeps its path (17-20 characters: 32 bytes), its title (14-16:
  // 32) and 3 articles of title (9: 16), byline (10: 16), file (12-14: 32,
  // but 11 for "2meat/aN.md": 16) and picture (13-15: 32): 224 + 224 +
  // 21 x 96 - 3 x 16 = 2416 bytes. While one loads, its four picture names
  // (17-21 characters) take 4 x 32 more.
  EXPECT_EQ(out, "string pool: about 2544 of 32768 bytes at once while the "
                 "sections load, 2416 kept afterwards (30224 bytes of "
                 "headroom)\n");
}

// A row takes a sound magazine, applies breakage to it and expects one full line in the report. An
// empty expected selects the message about the absent menu.cfg, which the test supplies itself.
struct broken_case {
  const char* name;
  std::function<void(magazine&)> breakage;
  const char* expected; // a line of the output
};

const broken_case c_broken[] = {
    {"a named picture missing",
     [](magazine& m) { m.files.erase(menu_config::c_quit_question); },
     "mag.tya:assets/quit.tbm: error: 'assets/quit.tbm' is not in the "
     "archive"},
    {"a named picture invalid",
     [](magazine& m) {
       m.files[menu_config::c_menu_overlays[3]] = {'T', 'B', 'M', 'a',
                                                   0,   0,   0,   0};
     },
     "mag.tya:assets/menu-se3.tbm: error: 'assets/menu-se3.tbm' is not a "
     "valid TBM picture"},
    {"a cover taller than 136 rows",
     [](magazine& m) { m.files[menu_config::c_cover] = picture(80, 137); },
     "mag.tya:6gallery/viewer/KORVA-TESSEL.tbm: error: 137 rows; a rising "
     "picture has at most 136 rows"},
    {"menu.cfg missing", [](magazine& m) { m.with_menu = false; }, ""},
    {"a built-in path not listed",
     [](magazine& m) { m.menu.sections.erase(m.menu.sections.begin() + 2); },
     "mag.tya:menu.cfg: error: sections: does not list '2meat/submenu.cfg', "
     "which the main menu opens"},
    {"a listed section missing",
     [](magazine& m) { m.sections.erase("5drinks/submenu.cfg"); },
     "mag.tya:5drinks/submenu.cfg: error: is not in the archive (listed by "
     "menu.cfg)"},
    {"a section picture missing",
     [](magazine& m) { m.files.erase("1thought/footer.tbm"); },
     "mag.tya:1thought/submenu.cfg: error: pictures.footer: "
     "'1thought/footer.tbm' is not in the archive"},
    {"a section picture invalid",
     [](magazine& m) { m.files["1thought/band.tbm"].resize(20); },
     "mag.tya:1thought/submenu.cfg: error: pictures.band: "
     "'1thought/band.tbm' is not a valid TBM picture"},
    {"header + 2 bands above the screen",
     [](magazine& m) { m.files["0about/header.tbm"] = picture(80, 22); },
     "mag.tya:0about/submenu.cfg: error: pictures: header height + 2 x band "
     "height is above the screen height"},
    {"footer + 2 bands above the screen",
     [](magazine& m) { m.files["0about/footer.tbm"] = picture(80, 22); },
     "mag.tya:0about/submenu.cfg: error: pictures: footer height + 2 x band "
     "height is above the screen height"},
    {"a band taller than a quarter of the screen",
     [](magazine& m) {
       // On a 25-row screen a quarter is 6 whole rows, so 7 is the first height refused. Header
       // and footer shrink to 1 row to keep the other sums low: 1 + 2 x 7 = 15 and 1 + 7 + 1 = 9.
       m.files["0about/band.tbm"] = picture(80, 7);
       m.files["0about/header.tbm"] = picture(80, 1);
       m.files["0about/footer.tbm"] = picture(80, 1);
     },
     "mag.tya:0about/submenu.cfg: error: pictures: the band is taller than a "
     "quarter of the screen"},
    {"header + band + footer reach the screen height",
     [](magazine& m) {
       // 13 + 6 + 6 = 25 rows just reaches the screen height. The neighbouring rules still hold:
       // 13 + 2 x 6 = 25 is not above the screen, 6 + 2 x 6 = 18 is well below, and 6 rows is
       // still within a quarter.
       m.files["0about/band.tbm"] = picture(80, 6);
       m.files["0about/header.tbm"] = picture(80, 13);
       m.files["0about/footer.tbm"] = picture(80, 6);
     },
     "mag.tya:0about/submenu.cfg: error: pictures: header + band + footer "
     "heights reach the screen height: choosing a middle article would stop "
     "the reader"},
    {"an article picture missing",
     [](magazine& m) { m.files.erase("3vegetar/a1.tbm"); },
     "mag.tya:3vegetar/submenu.cfg: error: articles[1].picture: "
     "'3vegetar/a1.tbm' is not in the archive"},
    {"an article picture invalid",
     [](magazine& m) { m.files["3vegetar/a2.tbm"].resize(100); },
     "mag.tya:3vegetar/submenu.cfg: error: articles[2].picture: "
     "'3vegetar/a2.tbm' is not a valid TBM picture"},
    {"no articles",
     [](magazine& m) { m.sections["4lunatic/submenu.cfg"].articles.clear(); },
     "mag.tya:4lunatic/submenu.cfg: error: articles: a section needs at "
     "least one article"},
    {"more than 2047 articles",
     [](magazine& m) {
       auto& s = m.sections["4lunatic/submenu.cfg"];
       s = good_section("4lunatic", 0);
       // 2048 is one article past the limit. Starting from a section with no articles makes the
       // count exact.
       for (int i = 0; i < 2048; i++)
         s.articles.push_back({"", "", "", "p", {}, {}});
     },
     "mag.tya:4lunatic/submenu.cfg: error: articles: a section holds at most "
     "2047 articles"},
    {"more than 454 sections",
     [](magazine& m) {
       // The loop ends with one record more than c_sections_max. Pushing a copy of the vector's
       // own first element is allowed even when the vector has to grow: the standard library must
       // handle that.
       while (m.menu.sections.size() <= menu_config::c_sections_max)
         m.menu.sections.push_back(m.menu.sections[0]);
     },
     "mag.tya:menu.cfg: error: sections: \"menu.cfg\" lists more than 454 "
     "sections"},
    {"an offset outside the margin",
     [](magazine& m) {
       // 8192 is the first value past the margin; the other coordinate stays valid.
       m.sections["6gallery/submenu.cfg"].offsets[1] = {{8192, 0}};
     },
     "mag.tya:6gallery/submenu.cfg: error: placement.title: lies outside the "
     "coordinate margin -8191 ... 8191"},
    {"a list taller than the margin",
     [](magazine& m) {
       auto& s = m.sections["6gallery/submenu.cfg"];
       s = good_section("6gallery", 0);
       // 2047 articles is the largest count allowed, so the count rule stays quiet and the height
       // decides.
       for (int i = 0; i < 2047; i++)
         s.articles.push_back({"", "", "", "p", {}, {}});
       // Bands of 5 rows are needed here: 2047 x 5 + 5 + 3 = 10243 rows, above 8191. With the
       // usual 2 rows the list would take 2047 x 2 + 8 = 4102 and fit.
       m.files["6gallery/band.tbm"] = picture(80, 5);
     },
     "mag.tya:6gallery/submenu.cfg: error: articles: the list (header, bands "
     "and footer) is taller than 8191 rows"},
    {"the strings overflow the pool",
     [](magazine& m) {
       auto& s = m.sections["6gallery/submenu.cfg"];
       // 11 characters are the longest text that still takes 16 bytes (11 + 5). Each article takes
       // 16 for the title, 16 for the byline, 16 for the empty file name and 32 for the
       // 15-character picture name, 80 in all; 700 x 80 = 56000 bytes, above 32768. The picture
       // exists, so it adds no error of its own.
       for (int i = 0; i < 700; i++)
         s.articles.push_back({std::string(11, 'x'),
                               std::string(11, 'y'),
                               "",
                               "6gallery/a0.tbm",
                               {},
                               {}});
     },
     "mag.tya: error: the sections' strings do not fit in the reader's 32 KB "
     "string pool"},
};

class tycfg_check_broken : public testing::TestWithParam<broken_case> {};

TEST_P(tycfg_check_broken, reports_the_fault) {
  magazine m;
  // The magazine is built anew for each row, so one breakage cannot leak into the next.
  GetParam().breakage(m);
  bool errors = false;
  const std::string out = check_output(m, &errors);
  EXPECT_TRUE(errors) << out;
  const std::string expected = *GetParam().expected
                                   ? GetParam().expected
                                   : "mag.tya:menu.cfg: error: is not in the "
                                     "archive";
  // Looks for the line instead of comparing the whole report, because one breakage may violate
  // several rules: a 22-row header also makes header + band + footer reach the screen height. The
  // added newline pins the end of the message.
  EXPECT_NE(out.find(expected + "\n"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(each_rule, tycfg_check_broken,
                         testing::ValuesIn(c_broken), case_name<broken_case>);

// The music is checked as the reader checks it before playing it, and
// counted in the archive's size against the memory budget.
TEST(tycfg_check, the_music_is_checked_and_counted) {
  // The module has 2108 bytes. The cut case keeps the first 1100, enough to be recognised as a
  // module, so the report speaks of its patterns and not of an unknown format.
  const bytes_t module = tessel_test::small_module("tune");
  const struct {
    const char* what;
    bytes_t music;
    const char* expected; // a line of the report
    // Compared in both directions: a sound module must raise no error, and a bad one must fail the
    // whole check.
    bool errors;
  } cases[] = {
      {"a sound module", module, "music: MOD, 2108 bytes; the archive takes ",
       false},
      {"not a module", bytes_t(3000, 'x'),
       "mag.tya:assets/music: error: the reader would not play it: not a "
       "tracker module the reader plays (MOD, S3M, XM or IT)\n",
       true},
      {"cut short", bytes_t(module.begin(), module.begin() + 1100),
       "mag.tya:assets/music: error: the reader would not play it: the file "
       "ends inside its patterns (cut short)\n",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    magazine m;
    // Music is one more raw resource under a fixed name; the magazine has none unless a test adds
    // it here.
    m.files[tracker_module::c_music_resource] = c.music;
    bool errors = false;
    const std::string out = check_output(m, &errors);
    EXPECT_EQ(errors, c.errors) << out;
    EXPECT_NE(out.find(c.expected), std::string::npos) << out;
  }
  // Music is optional: without the resource the report does not mention it, neither as a fault nor
  // in a size line.
  magazine silent;
  EXPECT_EQ(check_output(silent).find("music"), std::string::npos);
}

TEST(tycfg_check, a_duplicate_path_is_a_warning_only) {
  magazine m;
  // The built-in records hold indexes 0 to 6, so the copy is reported as sections[7], the later of
  // the two.
  m.menu.sections.push_back(m.menu.sections[0]);
  bool errors = true;
  const std::string out = check_output(m, &errors);
  EXPECT_FALSE(errors) << out;
  EXPECT_NE(out.find("mag.tya:menu.cfg: warning: sections[7].path: "
                     "'0about/submenu.cfg' is listed twice; the reader opens "
                     "the last one"),
            std::string::npos)
      << out;
}

// The reader loads a section again for every record that names it, with
// all its strings: a menu.cfg that repeats one section a hundred times
// passed the check and stopped the reader with its pool exhausted.
TEST(tycfg_check, a_repeated_path_keeps_its_strings_once_per_record) {
  magazine m;
  m.menu.sections.push_back(m.menu.sections[0]);
  bool errors = true;
  std::string out = check_output(m, &errors);
  EXPECT_FALSE(errors) << out;
  // 0about again: its path (32 bytes), title (32) and 3 articles of 96.
  EXPECT_NE(out.find("2768 kept afterwards"), std::string::npos) << out;
  // 93 extra records of 352 bytes each on top of the 2416 make 35152 bytes, above the pool's
  // 32768. The single repeat above leaves plenty of room, so the error comes from the number of
  // repeats and not from a repeat as such.
  while (m.menu.sections.size() < 100)
    m.menu.sections.push_back(m.menu.sections[0]);
  out = check_output(m, &errors);
  EXPECT_TRUE(errors);
  EXPECT_NE(out.find("mag.tya: error: the sections' strings do not fit in "
                     "the reader's 32 KB string pool\n"),
            std::string::npos)
      << out;
}

// Damage to the archive's bytes that the reader's loading does not see but
// tyar verify does; check shares verify, so it reports them too.
struct damage_case {
  const char* name;
  // Edits the finished archive in place, after encoding, unlike broken_case, which edits the model
  // before it is built.
  std::function<void(bytes_t&)> damage;
  const char* expected; // a part of the report
};

// The offset of a resource's bytes in the archive.
size_t offset_of(const bytes_t& archive, const char* name) {
  // check_loadable returns an empty text on success and fills the layout that the lookup needs, so
  // it has to run before find.
  tyar::layout l{};
  EXPECT_EQ(tyar_tool::check_loadable(archive, &l), "");
  uint16_t index = tyar::empty_bin;
  EXPECT_EQ(tyar::find(l, name, &index), tyar::fault_none);
  // An entry's file_offset counts from the start of the data area and not from the start of the
  // archive, hence the sum.
  return l.data_offset + l.toc[index].file_offset;
}

// The first row flips one bit 40 bytes into a picture, which leaves its size and the archive's
// structure alone, so the check value gives it away. The second appends zeros up to the largest
// archive size, 1048575 bytes, which is a size the reader can address but far above its memory
// budget of 393216.
const damage_case c_damage[] = {
    {"a picture's cells changed",
     [](bytes_t& a) { a[offset_of(a, "3vegetar/a1.tbm") + 40] ^= 1; },
     "'3vegetar/a1.tbm' check value "},
    {"padded to a megabyte",
     [](bytes_t& a) { a.resize(tyar::archive_size_max, 0); },
     "mag.tya: error: 1048575 bytes, above the reader's memory budget of "
     "393216 bytes"},
};

class tycfg_check_damaged : public testing::TestWithParam<damage_case> {};

TEST_P(tycfg_check_damaged, reports_what_verify_finds) {
  // A sound archive to begin with, so what the report holds as errors comes from the damage.
  bytes_t archive = magazine().archive();
  GetParam().damage(archive);
  const tycfg_tool::check_result r =
      tycfg_tool::check_archive(archive, "mag.tya");
  EXPECT_TRUE(r.has_errors());
  const std::string out = r.format();
  EXPECT_NE(out.find(GetParam().expected), std::string::npos) << out;
  // Every problem verify finds is in the report.
  for (const std::string& problem : tyar_tool::verify(archive))
    EXPECT_NE(out.find("mag.tya: error: " + problem + "\n"), std::string::npos)
        << problem;
}

INSTANTIATE_TEST_SUITE_P(table, tycfg_check_damaged,
                         testing::ValuesIn(c_damage), case_name<damage_case>);

TEST(tycfg_check, an_archive_the_reader_cannot_load) {
  // 100 zero bytes carry no header. The exact comparison below also shows that the check stops at
  // this point: no message about the menu and no pool estimate follows.
  bytes_t junk(100, 0);
  tycfg_tool::check_result r = tycfg_tool::check_archive(junk, "junk.tya");
  EXPECT_TRUE(r.has_errors());
  EXPECT_EQ(r.format(), "junk.tya: error: the reader cannot load the "
                        "archive: bad header magic (not a TYAR archive)\n");
}

// Round trips: a source's bytes decompile to a source that compiles to the
// same bytes.
void expect_round_trip(const bytes_t& bytes) {
  // Goes from bytes to model, to TOML text, to a second model and back to bytes. Comparing bytes
  // at the end covers all four steps at once and needs no equality operator on the models. A
  // failed ASSERT leaves this helper only; the calling test goes on.
  tycfg_tool::report r;
  r.m_file = "in.cfg";
  tycfg_tool::source decoded;
  ASSERT_TRUE(tycfg_tool::try_decode(bytes, &decoded, &r)) << r.format();
  std::string text;
  ASSERT_TRUE(tycfg_tool::try_write_toml(decoded, &text, &r)) << r.format();
  tycfg_tool::source reparsed;
  // The report is shared by the steps, so the file name changes here to make parse errors point at
  // the written text and not at the input.
  r.m_file = "out.toml";
  ASSERT_TRUE(tycfg_tool::try_parse_toml(text, &reparsed, &r))
      << r.format() << text;
  EXPECT_EQ(tycfg_tool::encode(reparsed), bytes) << text;
}

struct section_case {
  const char* name;
  // Edits good_section("x", 1), a section with a single article, so index 0 is the only article a
  // row may touch unless it adds more.
  std::function<void(tycfg_tool::section_source&)> make;
};

const section_case c_sections[] = {
    {"one article", [](tycfg_tool::section_source&) {}},
    {"2047 articles",
     [](tycfg_tool::section_source& s) {
       s.articles.clear();
       for (int i = 0; i < 2047; i++)
         s.articles.push_back({"", "", "", "p", {}, {}});
     }},
    {"empty strings everywhere",
     [](tycfg_tool::section_source& s) {
       // An article without a picture name is refused by the compile command, but decoding,
       // writing and parsing must still carry it, so that any readable file can be turned into
       // text. The round trip therefore calls those functions directly and not the command.
       s.title.clear();
       s.pictures = {"", "", "", ""};
       s.articles[0] = {"", "", "", "", {}, {}};
     }},
    {"every display byte",
     [](tycfg_tool::section_source& s) {
       // Starts at 1 because NUL ends a string in the file. The title gets all 255 bytes; the
       // article splits them, 127 into its title and the remaining 128 into its byline.
       std::string all;
       for (int c = 1; c < 256; c++)
         all += (char)c;
       s.title = all;
       s.articles[0].title = all.substr(0, 127);
       s.articles[0].byline = all.substr(127);
     }},
    {"offset and attribute extremes",
     [](tycfg_tool::section_source& s) {
       // The ends of the 16-bit range lie far outside the margin that check and compile enforce,
       // yet they must survive the round trip. 0xFF and 0x80 have bit 7 set and so come back as
       // numbers instead of colour names.
       s.offsets = {{{-32768, 32767}, {-8191, 8191}, {0, -1}}};
       s.colors = {0x00, 0xFF, 0x80, 0x7F};
     }},
    {"bytes after the fields and after the chunk",
     [](tycfg_tool::section_source& s) {
       // Two separate places: inside the chunk's body after the last known field, and in the file
       // after the chunk's end. Both must be carried through the TOML text, or the bytes would not
       // match.
       s.body_tail = {0, 1, 2, 0xFF};
       s.file_tail = {0xAB};
     }},
    {"names with quotes, backslashes and UTF-8",
     [](tycfg_tool::section_source& s) {
       s.pictures[0] = "a \"b\"\\c\td.tbm";
       s.articles[0].picture = "gr\xC3\xBC\xC3\x9F/\xE2\x98\xBA.tbm";
       // TOML forbids raw control characters such as these in a quoted string, so the writer has
       // to escape them and the parser has to undo it.
       s.articles[0].file = "\x01\x1F\x7F";
     }},
};

class tycfg_round_trip : public testing::TestWithParam<section_case> {};

TEST_P(tycfg_round_trip, section_bytes_come_back) {
  tycfg_tool::section_source s = good_section("x", 1);
  GetParam().make(s);
  expect_round_trip(tycfg_tool::encode(s));
}

INSTANTIATE_TEST_SUITE_P(table, tycfg_round_trip, testing::ValuesIn(c_sections),
                         case_name<section_case>);

TEST(tycfg_round_trip, menu_bytes_come_back_with_the_skipped_fields) {
  tycfg_tool::menu_source m;
  m.name = "\x01 issue \xFE";
  // The numbers and the label in front of the path must come back as well, up to both ends of the
  // 16-bit range; the second record covers their zero and empty forms.
  m.sections.push_back({{{1, -2, 3, -32768, 32767, 0}}, "About", "a.cfg", {}});
  m.sections.push_back({{}, "", "b.cfg", {}});
  m.body_tail = {7};
  m.file_tail = {0, 0};
  expect_round_trip(tycfg_tool::encode(m));
  // A menu without a single record is still a valid file for the codec, although check demands the
  // built-in sections.
  expect_round_trip(tycfg_tool::encode(tycfg_tool::menu_source{}));
}

TEST(tycfg_round_trip, the_cli_compiles_its_own_decompiled_output) {
  // The process id keeps test processes that run at the same time out of each other's folders.
  const std::string dir =
      testing::TempDir() + "tycfg-cli-" + std::to_string(getpid());
  fs::create_directories(dir);
  const bytes_t original = tycfg_tool::encode(good_section("s", 4));
  {
    // The inner block closes the stream, so the bytes are on disk before the tool opens the file.
    std::ofstream f(dir + "/in.cfg", std::ios::binary);
    f.write((const char*)original.data(), (std::streamsize)original.size());
  }
  run_result d = run({"decompile", dir + "/in.cfg", dir + "/s.toml"});
  ASSERT_EQ(d.status, 0) << d.err;
  // "-" as the output sends the compiled bytes to standard output, where they are compared as raw
  // bytes, NULs included.
  run_result c = run({"compile", dir + "/s.toml", "-"});
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(bytes_t(c.out.begin(), c.out.end()), original);
  fs::remove_all(dir);
}

// Source errors name the file, the line, the column and the field.
struct source_error_case {
  // The text that follows c_good_head, except for the one row that is complete by itself.
  const char* source;
  const char* expected;
};

const char c_good_head[] =
    "title = \"T\"\n"
    "[pictures]\nheader = \"h\"\nfooter = \"f\"\nband = \"b\"\n"
    "selected_band = \"s\"\n"
    "[placement]\nselected_band = [0, 0]\ntitle = [1, 0]\n"
    "byline_end = [78, 0]\n"
    "[colors]\ntitle = 7\nselected_title = \"yellow on blue\"\n"
    "byline = 8\nselected_byline = 15\n";

// A wrong value is reported where the value starts: in "title = 5" that is column 9. An unknown
// key is reported at the key, and a missing key at the header of the table that lacks it, 16:1 for
// the first article. A misspelt required key therefore gives two errors, one for each. The row
// with an empty source leaves the head alone, which has no articles at all.
const source_error_case c_source_errors[] = {
    {"title = \"T\n",
     "s.toml:1:11: error: the string is not closed on its line\n"},
    {"[[articles]]\ntitle = 5\npicture = \"p\"\n",
     "s.toml:17:9: error: articles[0].title: must be a string"},
    {"[[articles]]\ntitle = \"x\"\npicture = \"p\"\nauthor = \"me\"\n",
     "s.toml:19:1: error: articles[0].author: is not a key of this table"},
    {"[[articles]]\ntitle = \"x\"\n",
     "s.toml:16:1: error: articles[0].picture: is missing"},
    {"[[articles]]\ntitle = \"x\"\npicutre = \"p\"\n",
     "s.toml:16:1: error: articles[0].picture: is missing\n"
     "s.toml:18:1: error: articles[0].picutre: is not a key of this table "
     "(did you mean 'picture'?)\n"},
    {"[[articles]]\ntitle = \"x\"\npicture = \"p\"\n[colorz]\n",
     "s.toml:19:2: error: colorz: is not a key of this table (did you mean "
     "'colors'?)"},
    {"[[articles]]\ntitle = \"\xE2\x82\xAC\"\npicture = \"p\"\n",
     "s.toml:17:9: error: articles[0].title: holds U+20AC, which code page "
     "437 cannot show"},
    {"[[articles]]\ntitle = \"a\\u0000b\"\npicture = \"p\"\n",
     "s.toml:17:9: error: articles[0].title: holds a NUL character"},
    {"[[articles]]\ntitle = \"x\"\npicture = \"\"\n",
     "s.toml:18:11: error: articles[0].picture: names no picture"},
    {"", "s.toml:1:1: error: articles: a section needs at least one "
         "article"},
};

class tycfg_source_errors : public testing::TestWithParam<source_error_case> {};

TEST_P(tycfg_source_errors, name_line_column_and_field) {
  const std::string dir =
      testing::TempDir() + "tycfg-src-" + std::to_string(getpid());
  fs::create_directories(dir);
  const std::string src = std::string(GetParam().source);
  // A source starting with "title" is complete by itself.
  const std::string text =
      src.rfind("title = \"T\n", 0) == 0 ? src : std::string(c_good_head) + src;
  {
    std::ofstream f(dir + "/s.toml", std::ios::binary);
    f << text;
  }
  const std::string out_path = dir + "/out.cfg";
  // Run from the folder, so that the file is named as given.
  const fs::path cwd = fs::current_path();
  // The current folder belongs to the whole process, so it is restored right after the run, before
  // the checks. The output path contains the temporary folder and does not depend on the change.
  fs::current_path(dir);
  run_result r = run({"compile", "s.toml", out_path});
  fs::current_path(cwd);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(GetParam().expected), std::string::npos) << r.err;
  // Nothing is written when the source is refused.
  EXPECT_FALSE(fs::exists(out_path));
  fs::remove_all(dir);
}

// The rows have no name field, so gtest numbers them.
INSTANTIATE_TEST_SUITE_P(table, tycfg_source_errors,
                         testing::ValuesIn(c_source_errors));

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

// Sources an editor may be sent: nesting that would overflow the TOML
// parser's stack, and sizes that would take gigabytes once parsed. Each is
// refused before the parser sees it, with its place, and nothing is
// written; from standard input as from a file.
TEST(tycfg_compile, refuses_hostile_sources_before_parsing) {
  const std::string dir =
      testing::TempDir() + "tycfg-hostile-" + std::to_string(getpid());
  fs::create_directories(dir);
  // Columns show where the limit strikes. In "[a.a." the 64th dot is at column 2 x 64 + 1 = 129.
  // After "picture = " (10 characters) the 63rd bracket is at column 73. In the mixed row the
  // first 17 characters hold 3 brackets and each "{b = [" adds 2 in 6 characters, so column 17 +
  // 30 x 6 = 197 is again the 63rd bracket.
  const std::string deep = ": error: nested more than 64 levels deep "
                           "(tables, arrays, inline tables and dotted keys)\n";
  // Both oversized rows have the same length: 9 characters before the filling, 2 << 20 bytes of
  // filling and 2 characters after it, hence the 11.
  const std::string huge = std::to_string((2 << 20) + 11) +
                           " bytes, more than the 1048576 bytes allowed here\n";
  // The row with 70000 elements is about 140 KB, below the size limit, so the count has to stop
  // it. Column 131081 = 9 + 2 x 65536 is the comma after element 65536; with the key itself that
  // makes 65537 values. The nesting rows with brackets are left unclosed: the depth must be
  // reported before a parser could complain about that.
  const struct {
    std::string m_text, m_err;
  } cases[] = {
      {"[" + repeat("a.", 40000) + "a]", "s.toml:1:129" + deep},
      {"[[articles]]\ntitle = \"x\"\npicture = " + repeat("[", 40000),
       "s.toml:3:73" + deep},
      {"[[articles]]\ntitle = \"x\"\npicture = [{a = [" +
           repeat("{b = [", 40000),
       "s.toml:3:197" + deep},
      {repeat("k.", 40000) + "k = 1", "s.toml:1:130" + deep},
      {"title = [" + repeat("1,", 70000) + "]",
       "s.toml:1:131081: error: more than 65536 values (keys, array elements "
       "and tables)\n"},
      {"title = [" + repeat("1,", (2 << 20) / 2) + "]\n",
       "tycfg: s.toml: " + huge},
      {"title = \"" + std::string(2 << 20, 'x') + "\"\n",
       "tycfg: s.toml: " + huge},
  };
  const std::string out = dir + "/out.cfg";
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m_err);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the run.
    std::ofstream(dir + "/s.toml", std::ios::binary) << c.m_text;
    run_result r = run({"compile", "s.toml", out});
    EXPECT_EQ(r.status, 1);
    // The whole error text is compared, so a second message, for instance from the parser, would
    // fail the test.
    EXPECT_EQ(r.err, c.m_err);
    EXPECT_FALSE(fs::exists(out));
    r = run({"compile", "-", out}, c.m_text);
    EXPECT_EQ(r.status, 1);
    // Standard input is named differently and the start of the message may differ with it, so only
    // the part from "more than" on is compared. Each expected text above must contain those words.
    EXPECT_NE(r.err.find(c.m_err.substr(c.m_err.find("more than"))),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
  fs::current_path(cwd);
  fs::remove_all(dir);
}

// An issue's build lists an article by its front matter where the entry
// gives no title or byline; the entry's own value wins. Pasted curly quotes
// and dashes are set as their nearest forms, in the entry as in the
// article.
TEST(tycfg_compile, takes_an_article_s_title_and_byline_from_its_front_matter) {
  const std::map<std::string, tycfg_tool::article_facts> articles = {
      {"a/full.tbm", {"From the front matter", "its author"}},
      {"a/untitled.tbm", {"", "only a byline"}},
      {"a/curly.tbm",
       {"Grandma\xe2\x80\x99s \xe2\x80\x9cragout\xe2\x80\x9d "
        "\xe2\x80\x94 slow",
        ""}},
      {"a/snow.tbm", {"Snow \xe2\x98\x83", ""}},
  };
  // Stands in for the build's reading of front matter, keyed by picture name. The results lead to
  // different messages: false means that nothing is known of the article, and a missing title is
  // reported plainly; true with an empty title adds that the front matter lacks one too.
  const tycfg_tool::article_lookup lookup =
      [&](const std::string& picture, const std::string&,
          tycfg_tool::article_facts* out) {
        const auto it = articles.find(picture);
        if (it == articles.end())
          return false;
        *out = it->second;
        return true;
      };
  const struct {
    const char* entry;
    bool with_lookup;
    const char* title;
    const char* byline;
    const char* error; // the report, or "" when it compiles
  } cases[] = {
      {"picture = \"a/full.tbm\"\n", true, "From the front matter",
       "its author", ""},
      {"title = \"Mine\"\npicture = \"a/full.tbm\"\n", true, "Mine",
       "its author", ""},
      {"byline = \"me\"\npicture = \"a/full.tbm\"\n", true,
       "From the front matter", "me", ""},
      {"picture = \"a/curly.tbm\"\n", true, "Grandma's \"ragout\" - slow", "",
       ""},
      {"title = \"It\xe2\x80\x99s \xe2\x80\xa6\"\npicture = \"a/pic.tbm\"\n",
       false, "It's ...", "", ""},
      {"picture = \"a/full.tbm\"\n", false, "", "",
       "s.toml:16:1: error: articles[0].title: is missing\n"},
      {"picture = \"a/pic.tbm\"\n", true, "", "",
       "s.toml:16:1: error: articles[0].title: is missing\n"},
      {"picture = \"a/untitled.tbm\"\n", true, "", "",
       "s.toml:16:1: error: articles[0].title: is missing, here and in the "
       "article's front matter (title: ...)\n"},
      {"picture = \"a/snow.tbm\"\n", true, "", "",
       "s.toml:16:1: error: articles[0].title: the article's front-matter "
       "title holds U+2603, which code page 437 cannot show\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    // A default-constructed lookup is an empty std::function and means that there is no front
    // matter to consult.
    const tycfg_tool::compile_result r = tycfg_tool::compile_toml(
        std::string(c_good_head) + "[[articles]]\n" + c.entry, "s.toml",
        c.with_lookup ? lookup : tycfg_tool::article_lookup());
    EXPECT_EQ(r.m_report.format(), c.error);
    // A refused source has no articles worth comparing, and its title and byline columns are
    // unused.
    if (*c.error)
      continue;
    ASSERT_EQ(r.m_source.section.articles.size(), 1u);
    EXPECT_EQ(r.m_source.section.articles[0].title, c.title);
    EXPECT_EQ(r.m_source.section.articles[0].byline, c.byline);
  }
}

TEST(tycfg_compile, refuses_what_check_rejects_with_the_same_message) {
  magazine m;
  // Valid as a 16-bit number but below -8191, so encoding accepts it and the margin rule has to
  // catch it.
  m.sections["0about/submenu.cfg"].offsets[2] = {{0, -9000}};
  const std::string check = check_output(m);
  const std::string message = "placement.byline_end: lies outside the "
                              "coordinate margin -8191 ... 8191";
  EXPECT_NE(check.find(message), std::string::npos) << check;

  tycfg_tool::report r;
  r.m_file = "s.toml";
  tycfg_tool::source s;
  std::string text;
  tycfg_tool::source model;
  model.kind = tycfg_tool::kind_section;
  model.section = m.sections["0about/submenu.cfg"];
  // The writer does not apply the margin rule, which lets the test obtain a source that compile
  // must then refuse.
  ASSERT_TRUE(tycfg_tool::try_write_toml(model, &text, &r));
  run_result c = run({"compile", "-", "-"}, text);
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "");
  EXPECT_NE(c.err.find("<stdin>:12:14: error: " + message), std::string::npos)
      << c.err;
}

TEST(tycfg_attributes, names_and_numbers) {
  struct {
    const char* text;
    // The background is the high half and the text colour the low half: yellow is 14 and blue is
    // 1, so "Yellow on Blue" is 1 x 16 + 14 = 0x1E. Case, hyphens, repeated spaces and the
    // spelling grey or gray make no difference. White is accepted as a text colour but refused as
    // a background.
    int value; // -1: refused
  } cases[] = {
      {"light grey on black", 0x07},
      {"Yellow on Blue", 0x1E},
      {"white on light gray", 0x7F},
      {"dark-grey  on  red", 0x48},
      {"black on black", 0x00},
      {"purple on black", -1},
      {"yellow", -1},
      {"on blue", -1},
      {"yellow on light blue", -1},
      {"black on white", -1},
  };
  for (const auto& c : cases) {
    uint8_t a = 0;
    const bool ok = tycfg_tool::try_parse_attribute(c.text, &a);
    EXPECT_EQ(ok, c.value >= 0) << c.text;
    if (ok) {
      EXPECT_EQ(a, c.value) << c.text;
    }
  }
  // Stops at 127, since values with bit 7 set have a bright background and no name that the parser
  // takes back.
  for (int v = 0; v < 128; v++) {
    uint8_t back = 0;
    ASSERT_TRUE(tycfg_tool::try_parse_attribute(
        tycfg_tool::attribute_name((uint8_t)v), &back));
    EXPECT_EQ(back, v);
  }
}

// A bright background compiles to bit 7, which the reader shows dark: the
// names are refused, as tyset's themes refuse them; a number keeps its bit
// (so that any file decompiles and compiles back) with a warning. A word
// that is no colour is named, with the colour it is likely a slip for.
TEST(tycfg_attributes, bright_backgrounds_and_words_that_are_no_colour) {
  struct {
    const char* value;
    // 1 means refused, with no output file; 0 means compiled, possibly with a warning on standard
    // error.
    int status;
    const char* expected;
  } cases[] = {
      {"\"yellow on light blue\"", 1,
       "<stdin>:13:18: error: colors.selected_title: \"yellow on light "
       "blue\": a background is one of the eight dark colours (black to "
       "light grey); the reader cannot show bright backgrounds\n"},
      {"\"White on Dark-Grey\"", 1,
       "<stdin>:13:18: error: colors.selected_title: \"White on Dark-Grey\": "
       "a background is one of the eight dark colours"},
      {"\"white on bleu\"", 1,
       "<stdin>:13:18: error: colors.selected_title: \"white on bleu\": "
       "\"bleu\" is not a colour (did you mean 'blue'?)\n"},
      {"\"Yelow on Blue\"", 1,
       "<stdin>:13:18: error: colors.selected_title: \"Yelow on Blue\": "
       "\"yelow\" is not a colour (did you mean 'yellow'?)\n"},
      {"\"light bleu on black\"", 1,
       "<stdin>:13:18: error: colors.selected_title: \"light bleu on "
       "black\": \"light bleu\" is not a colour (did you mean 'light "
       "blue'?)\n"},
      {"\"purple on black\"", 1,
       "<stdin>:13:18: error: colors.selected_title: \"purple on black\": "
       "\"purple\" is not a colour: the colours are black, blue, green, "
       "cyan, red, magenta, brown, light grey, dark grey, light blue, light "
       "green, light cyan, light red, light magenta, yellow or white\n"},
      {"\"yellow\"", 1,
       "<stdin>:13:18: error: colors.selected_title: must be a colour pair "
       "such as \"yellow on blue\" or a number from 0 to 255\n"},
      {"158", 0,
       "<stdin>: warning: colors.selected_title: 158 sets bit 7; the reader "
       "shows it as \"yellow on blue\"\n"},
  };
  const std::string out_path =
      testing::TempDir() + "tycfg-bright-" + std::to_string(getpid()) + ".cfg";
  for (const auto& c : cases) {
    std::string text = c_good_head;
    const std::string usual = "\"yellow on blue\"";
    // Swaps the value in place, so it still starts at 13:18 whatever its length.
    text.replace(text.find(usual), usual.size(), c.value);
    text += "[[articles]]\ntitle = \"x\"\npicture = \"p\"\n";
    const run_result r = run({"compile", "-", out_path}, text);
    EXPECT_EQ(r.status, c.status) << c.value;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
    // A warning must not hold back the output, and an error must not leave any.
    EXPECT_EQ(fs::exists(out_path), c.status == 0) << c.value;
    // Clears the path for the next row, whose existence check would otherwise see this row's file.
    // Removing a file that is not there is no error.
    fs::remove(out_path);
  }
  // A file with bit 7 set decompiles to a number, so it compiles back.
  tycfg_tool::source s;
  s.kind = tycfg_tool::kind_section;
  s.section = good_section("0about", 1);
  // Index 1 is selected_title. 0x9E is 158, that is 0x1E with bit 7 added, the same value as in
  // the last row above.
  s.section.colors[1] = 0x9E;
  const bytes_t bytes = tycfg_tool::encode(s);
  const run_result d =
      run({"decompile", "-"}, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_NE(d.out.find("selected_title = 158\n"), std::string::npos) << d.out;
}

TEST(tycfg_decompile, refuses_what_the_reader_cannot_read) {
  struct {
    // Each row is made to pass the checks before its own. The header is a 4-byte tag and a
    // little-endian size: 0, 0x80 is 0x8000, one above the limit; a size of 3 with 2 bytes
    // following runs past the end. The last row has five empty strings, the title and four picture
    // names, and then lacks the 18 bytes of three offsets (12), four attributes (4) and the
    // article count (2).
    bytes_t bytes;
    const char* expected;
  } cases[] = {
      {{'C', 'F', 's'}, "the file is shorter than its 8-byte chunk header"},
      {{'X', 'X', 'X', 'X', 0, 0, 0, 0},
       "the chunk tag is neither \"CFmn\" (menu.cfg) nor \"CFsm\" (a "
       "section)"},
      {{'C', 'F', 's', 'm', 0, 0x80, 0, 0}, "the data size is above 0x7FFF"},
      {{'C', 'F', 'm', 'n', 3, 0, 0, 0, 0, 1},
       "the data size runs past the end of the file"},
      {{'C', 'F', 'm', 'n', 2, 0, 0, 0, 'a', 'b'},
       "the field 'name' (the first string) has no NUL inside the body"},
      {{'C', 'F', 's', 'm', 5, 0, 0, 0, 0, 0, 0, 0, 0},
       "the offsets, attributes and article count (18 bytes) do not fit in "
       "the body"},
  };
  for (const auto& c : cases) {
    tycfg_tool::report r;
    r.m_file = "x.cfg";
    tycfg_tool::source s;
    EXPECT_FALSE(tycfg_tool::try_decode(c.bytes, &s, &r));
    EXPECT_EQ(r.format(), std::string("x.cfg: error: ") + c.expected + "\n");
  }
}

TEST(tycfg_cli, usage_help_and_version) {
  struct {
    std::vector<std::string> args;
    // 2 is a usage error, 1 a failure while doing the work, such as a file that cannot be opened,
    // and 0 success.
    int status;
    // Searched for as a part of the stream. An empty text is found in any output, so a row checks
    // a stream only where it gives some text.
    const char* in_err;
    const char* in_out;
  } cases[] = {
      {{}, 2, "tycfg: no command given\nTry 'tycfg --help'.\n", ""},
      {{"frob"}, 2, "unknown command 'frob'", ""},
      {{"compile", "a"}, 2, "compile takes IN.toml OUT.cfg", ""},
      {{"decompile"}, 2, "decompile takes IN.cfg [OUT.toml]", ""},
      {{"check", "a", "b"}, 2, "check takes ARCHIVE", ""},
      {{"--frob"}, 2, "--frob", ""},
      {{"--help"}, 0, "", "usage: tycfg compile IN.toml OUT.cfg"},
      {{"--version"}, 0, "", "tycfg "},
      {{"check", "/nonexistent/x.tya"}, 1, "tycfg: /nonexistent/x.tya: ", ""},
  };
  for (const auto& c : cases) {
    run_result r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
  }
}

} // namespace

namespace {

// The annotated examples that README shows compile cleanly.
TEST(tycfg_examples, compile_without_findings) {
  for (const char* name : {"menu.toml", "section.toml"}) {
    const std::string path =
        std::string(TESSEL_SOURCE_DIR) + "/tools/tycfg/examples/" + name;
    run_result r = run({"compile", path, "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Standard error must be empty, so even a warning in an example fails the test.
    EXPECT_EQ(r.err, "") << name;
    EXPECT_FALSE(r.out.empty()) << name;
  }
}

} // namespace

namespace {

// The built tool end to end: a source through a pipe, compiled to standard
// output and decompiled from standard input, comes back as the same source.
TEST(tycfg_binary, compiles_and_decompiles_through_a_pipe) {
  const std::string example =
      std::string(TESSEL_SOURCE_DIR) + "/tools/tycfg/examples/section.toml";
  const std::string out =
      testing::TempDir() + "tycfg-pipe-" + std::to_string(getpid()) + ".toml";
  // TYCFG_PATH comes from the build. The single quotes let the paths contain spaces.
  const std::string tool = std::string("'") + TYCFG_PATH + "'";
  const std::string line = "timeout 30 " + tool + " compile - - < '" + example +
                           "' | timeout 30 " + tool + " decompile - > '" + out +
                           "'";
  ASSERT_EQ(system(line.c_str()), 0) << line;
  std::ifstream f(out);
  const std::string text((std::istreambuf_iterator<char>(f)),
                         std::istreambuf_iterator<char>());
  fs::remove(out);
  // Checks a few lines instead of the whole text, because the writer lays the source out in its
  // own way and need not reproduce the example's annotations. The colour has passed through its
  // number and must come back as a name.
  EXPECT_NE(text.find("title = \"About the magazine\"\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("selected_title = \"yellow on blue\"\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("picture = \"0about/medium.tbm\"\n"), std::string::npos)
      << text;
}

} // namespace
