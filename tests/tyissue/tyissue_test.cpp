// tyissue on issues made by `tyissue new`, each changed to show one fault:
// what the editor is told, what is kept, and what a rebuild redoes.
#include <gtest/gtest.h>

#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "menu_config.h"
#include "support/tool_run.h"
#include "termviz.h"
#include "tyar.h"
#include "tyar/tyar_archive.h"
#include "tycfg/cfg_check.h"
#include "tycfg/cfg_codec.h"
#include "tyissue/issue_build.h"
#include "tyissue/issue_serve.h"
#include "tyissue/issue_watch.h"
#include "tyissue/tyissue_cli.h"
#include "tyissue_test_util.h"
#include "typreview/preview.h"

namespace {

using namespace tyissue_test;
using tessel_test::run_tool;
using tyissue_tool::build_issue;
using tyissue_tool::build_options;
using tyissue_tool::build_report;

// Each error gets its own newline, so a test can also pin where an error ends: the message wanted
// for the string left open in issue.toml ends in "\n" and would not match an error with more text
// after it.
std::string all_errors(const build_report& r) {
  std::string s;
  for (const std::string& e : r.m_errors)
    s += e + "\n";
  return s;
}

// The line of the first line of a file that starts with prefix, from 1.
int line_of(const std::string& path, const std::string& prefix) {
  // Lines are counted as the editor sees them. A line shorter than the prefix compares unequal,
  // and 0, which is no line's number, means that no line matched.
  std::istringstream in(read_text(path));
  int n = 1;
  for (std::string line; std::getline(in, line); n++)
    if (line.compare(0, prefix.size(), prefix) == 0)
      return n;
  return 0;
}

// The bytes of a resource of the archive; false when it holds none.
bool try_resource(const std::string& archive, const std::string& name,
                  std::vector<uint8_t>* out = nullptr) {
  // The layout is filled by the load check and then used for the lookup, so the check has to come
  // first. The archive's bytes live only as long as this call, which is why the resource is handed
  // out as a copy.
  tyar::layout a;
  const std::vector<uint8_t> bytes = bytes_of(archive);
  // An empty answer means the archive loads. One that does not load gives false just as a missing
  // resource does, so a test for absence says more beside a test that the same archive holds
  // something else.
  if (!tyar_tool::check_loadable(bytes, &a).empty())
    return false;
  // Set to the empty mark before the search, and tested for it after: a search can end without a
  // fault and still have found nothing.
  uint16_t index = tyar::empty_bin;
  if (tyar::find(a, name.c_str(), &index) != tyar::fault_none ||
      index == tyar::empty_bin)
    return false;
  // A resource's offset counts from the start of the data area, not from the start of the block,
  // so both offsets are added.
  if (out) {
    const uint8_t* at = a.block + a.data_offset + a.toc[index].file_offset;
    out->assign(at, at + a.toc[index].file_size);
  }
  return true;
}
bool archive_holds(const std::string& archive, const std::string& name) {
  return try_resource(archive, name);
}

// The preview a build writes for the article whose picture is resource.
std::string preview_of(const std::string& archive,
                       const std::string& resource) {
  // The name is looked up in the built archive instead of being spelt out in the tests. An unknown
  // resource fails the test but lets it run on with an empty name.
  for (const auto& section : typreview_tool::sections_of(bytes_of(archive)))
    for (const auto& a : section.m_articles)
      if (a.m_resource == resource)
        return a.m_shot_name + ".png";
  ADD_FAILURE() << resource << " is not an article";
  return "";
}

// Gives each test a scratch folder with a fresh issue in it. The order of the members matters: dir
// is initialised from tmp, so tmp has to be declared before it.
struct new_issue_test : testing::Test {
  scratch_dir tmp;
  const std::string dir = tmp / "issue";
  void SetUp() override { tyissue_tool::new_issue(dir, "Test Issue"); }
  // The issue as new, for a case of its own; its build, once faulted.
  build_report build_faulted(const std::function<void()>& fault) {
    // The whole folder goes, with the build folder and its cache inside it. So an archive found
    // after the faulted build can only come from that build, and the fault can't be hidden by
    // something kept from an earlier case.
    std::system(("rm -rf '" + dir + "' && true").c_str());
    tyissue_tool::new_issue(dir, "Test Issue");
    // The fault has to come after the issue is made and before it is built; the functions in the
    // tables of cases only run here.
    fault();
    return build_issue(dir, {});
  }
  // An empty rel gives the issue folder itself with a slash after it, which the test of removed
  // folders relies on.
  std::string file(const std::string& rel) const { return dir + "/" + rel; }
};

TEST_F(new_issue_test,
       builds_at_once_passes_the_check_and_the_reader_shows_it) {
  // Goes through the command line, so that the exit status and both output streams are checked
  // along with the build.
  const auto r = run_tool(tyissue_main, {"build", dir});
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  EXPECT_EQ(r.m_err, "");
  // The check's figures only when asked for.
  const std::string figures = "the menu's and the lists' titles and bylines: "
                              "about ";
  EXPECT_EQ(r.m_out.find(figures), std::string::npos) << r.m_out;
  const auto verbose = run_tool(tyissue_main, {"build", dir, "-v"});
  // The first characters are compared, not searched for: with -v the output has to begin with the
  // figures.
  EXPECT_EQ(verbose.m_out.compare(0, figures.size(), figures), 0)
      << verbose.m_out;
  const std::string archive = file("build/tessel.tya");
  const tycfg_tool::check_result check =
      tycfg_tool::check_archive(bytes_of(archive), archive);
  EXPECT_FALSE(check.has_errors()) << check.format();
  EXPECT_TRUE(exists(file("build/preview/contact-sheet.png")));

  // The headless walk: the intro, the menu at every section, every list
  // and every placeholder article, nothing missing on the way.
  const auto shots = typreview_tool::run_reader(
      archive, typreview_tool::default_tour(bytes_of(archive)));
  // 22 screens: the intro, then for each of the seven sections one menu screen, one list and one
  // article. Asserted, as shots[0] and shots[1] are read further down.
  ASSERT_EQ(shots.size(), 1u + 3 * 7);
  std::set<std::string> articles;
  for (const auto& section : typreview_tool::sections_of(bytes_of(archive)))
    for (const auto& a : section.m_articles)
      articles.insert(a.m_shot_name);
  // The set drops repeated names, so seven entries also show that no two articles share a shot
  // name, and with it a preview file.
  EXPECT_EQ(articles.size(), 7u);
  // The cell that must not turn up on any screen. Whole cells are compared, character and
  // attributes together, so a '!' in ordinary text with other colours is not counted.
  const termel_t placeholder = termel::from('!', 10, 4, true);
  for (const auto& s : shots) {
    const std::string text = screen_text(s.m_cells);
    EXPECT_EQ(std::count(s.m_cells.begin(), s.m_cells.end(), placeholder), 0)
        << s.m_name << "\n"
        << text;
    if (articles.count(s.m_name)) {
      EXPECT_NE(text.find("This is the placeholder article"), std::string::npos)
          << s.m_name << "\n"
          << text;
    }
    // Lists are known by the start of their shot name. Each has to show the title of its one
    // placeholder article.
    if (s.m_name.compare(0, 5, "list-") == 0) {
      EXPECT_NE(text.find("Start here"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(shots[0].m_name, "intro");
  EXPECT_NE(screen_text(shots[1].m_cells).find("Test Issue"),
            std::string::npos);
}

TEST(tyissue_new, refuses_what_it_cannot_make_an_issue_in) {
  scratch_dir tmp;
  write_text(tmp / "file", "x");
  mkdir((tmp / "full").c_str(), 0777);
  write_text(tmp / "full/notes.txt", "mine");
  mkdir((tmp / "empty").c_str(), 0777);
  // U+2019 is valid UTF-8 but has no place in code page 437, while a lone E9 byte is not UTF-8 at
  // all; C3 A9, the same letter properly encoded, is accepted. C2 9B is U+009B, a control
  // character beyond ASCII. The literals around "cd" are split because a hex escape takes every
  // hex digit that follows: "\x01cd" would be one escape. In "ab\x1b]0;t\x07" the escape character
  // is the third byte, hence "(at byte 3)".
  const struct {
    std::vector<std::string> args;
    // In these cases 2 goes with a command line that is wrong in itself, a missing DIR or a
    // control character in the name; 1 goes with a folder or a name that cannot be made into an
    // issue.
    int status;
    std::string message; // in standard error; "" for none
  } cases[] = {
      {{"new", tmp / "full"}, 1, "full: is not empty (it holds 'notes.txt')"},
      {{"new", tmp / "file"}, 1, "file: is not a folder"},
      {{"new", tmp / "x", "--name", "caf\xe2\x80\x99s"}, 1, "code page 437"},
      {{"new", tmp / "x", "--name", "caf\xe9"}, 1, "the name is not UTF-8"},
      {{"new", tmp / "x", "--name", "two\nlines"}, 2, "control character"},
      {{"new", tmp / "x", "--name",
        "ab\x01"
        "cd"},
       2,
       "control character"},
      {{"new", tmp / "x", "--name", "ab\x1b]0;t\x07"}, 2, "(at byte 3)"},
      {{"new", tmp / "x", "--name",
        "ab\xc2\x9b"
        "cd"},
       2,
       "control"},
      {{"new"}, 2, "new takes DIR"},
      {{"new", tmp / "empty", "--name", "Caf\xc3\xa9"}, 0, ""},
      {{"new", tmp / "not/yet/made"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = run_tool(tyissue_main, c.args);
    EXPECT_EQ(r.m_status, c.status) << r.m_err;
    // An empty message needs its own branch: searching for "" succeeds in any text, so it would
    // not show that standard error stayed empty.
    if (c.message.empty())
      EXPECT_EQ(r.m_err, "");
    else
      EXPECT_NE(r.m_err.find(c.message), std::string::npos) << r.m_err;
  }
  // Nothing was written into the folder that was refused.
  EXPECT_EQ(read_text(tmp / "full/notes.txt"), "mine");
  EXPECT_FALSE(exists(tmp / "full/menu.toml"));
  // All the refused names aimed at this one folder, so a single look shows that none of them left
  // anything behind.
  EXPECT_FALSE(exists(tmp / "x"));
  // This issue was made in a folder that already existed but was empty, under a name with an
  // accented letter. Comparing the list of errors, not just m_ok, prints them when the build
  // fails.
  EXPECT_EQ(build_issue(tmp / "empty", {}).m_errors,
            std::vector<std::string>{});
}

TEST_F(new_issue_test, every_fault_is_reported_against_the_editors_files) {
  // The line numbers wanted below are read from the issue SetUp made, while its files are still
  // whole. They hold for each case because build_faulted makes the same issue again under the same
  // name.
  const std::string sec = file("4lunatic/section.toml");
  const int picture_line = line_of(sec, "picture = ");
  // The columns point at the value, not the key: "picture = " takes 10 characters, so its value
  // starts in column 11, and "path = " takes 7, so its value starts in column 8.
  const struct {
    const char* what;
    std::function<void()> fault;
    std::vector<std::string> messages;
  } cases[] = {
      {"an article listed but never written",
       [&] { unlink(file("4lunatic/start.md").c_str()); },
       {dir + "/4lunatic/section.toml:" + std::to_string(picture_line) +
        ":11: error: articles[0].picture: '4lunatic/start.tbm' is made "
        "by no source: looked for " +
        dir + "/4lunatic/start.md"}},
      {"a fixed picture missing",
       [&] { unlink(file("assets/quit.xb").c_str()); },
       {dir + "/assets/quit.xb: error: is missing: the quit question "
              "'assets/quit.tbm'"}},
      {"a section folder without its section.toml",
       [&] { unlink(file("2meat/section.toml").c_str()); },
       {dir + "/2meat/section.toml: error: is missing",
        dir + "/menu.toml:" +
            std::to_string(line_of(file("menu.toml"), "path = \"2meat/")) +
            ":8: error: sections[2].path: '2meat/submenu.cfg' is made by no "
            "source: "
            "looked for " +
            dir + "/2meat/section.toml"}},
      {"a character the PC cannot show, and a bad colour, in one run",
       [&] {
         write_text(file("1thought/start.md"), "# Hi\n\nit\xe2\x98\x83s\n");
         std::string t = read_text(file("0about/section.toml"));
         // 15 is the length of "white on blue" with its two quotes, so the new value replaces the
         // old one exactly. If the text were not in the file, replace would throw instead of
         // leaving the issue without its fault.
         t.replace(t.find("\"white on blue\""), 15, "\"pink on blue\"");
         write_text(file("0about/section.toml"), t);
       },
       {dir + "/1thought/start.md:3:3: error: U+2603",
        dir + "/0about/section.toml:"}},
      {"a picture that is not art",
       [&] { write_text(file("assets/menu-bg.xb"), "XBIN\x1a junk"); },
       {dir + "/assets/menu-bg.xb: error: "}},
      {"two sources of one picture",
       [&] { write_text(file("assets/quit.txt"), "Leave?\r\n"); },
       {dir + "/assets/quit.xb: error: gives 'assets/quit.tbm', which " + dir +
        "/assets/quit.txt gives already"}},
      {"a misspelt key in issue.toml",
       [&] { write_text(file("issue.toml"), "generater = [\"x\"]\n"); },
       {dir + "/issue.toml:1: error: unknown key 'generater'"}},
      {"a string left open in issue.toml",
       [&] { write_text(file("issue.toml"), "generator = [\"sh\n]\n"); },
       {dir + "/issue.toml:1: error: the string is not closed on its line\n"}},
      {"an issue.toml nested past the TOML guard",
       [&] {
         write_text(file("issue.toml"),
                    "generator = " + std::string(100, '[') + "\n");
       },
       {dir + "/issue.toml:1: error: "}},
      {"a generator that fails",
       [&] {
         // The script writes to standard error and exits with 3. Both have to reach the editor:
         // the status in the error's first line, the script's own words below it.
         write_text(file("issue.toml"),
                    "generator = [\"sh\", \"art/gen.sh\"]\n");
         mkdir(file("art").c_str(), 0777);
         write_text(file("art/gen.sh"), "echo no paint left >&2\nexit 3\n");
       },
       {dir + "/issue.toml: error: the generator 'sh art/gen.sh' exited with "
              "status 3; it said:\nno paint left"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a fresh issue of its own.
    const build_report r = build_faulted(c.fault);
    // Each wanted message may stand anywhere among the errors, and others may stand beside it. The
    // exact number and order are the business of a_fault_is_reported_once_at_its_cause.
    EXPECT_FALSE(r.m_ok);
    const std::string errors = all_errors(r);
    for (const std::string& m : c.messages)
      EXPECT_NE(errors.find(m), std::string::npos) << "wanted: " << m << "\n"
                                                   << errors;
    // The folder was made anew for this case, so there is no earlier good archive that could be
    // found here.
    EXPECT_FALSE(exists(file("build/tessel.tya")));
    // The command line says the same, and that nothing was written.
    const auto cli = run_tool(tyissue_main, {"build", dir, "-q"});
    EXPECT_EQ(cli.m_status, 1);
    EXPECT_NE(cli.m_err.find(c.messages[0]), std::string::npos) << cli.m_err;
    // With no archive from before, the ending differs from the one
    // a_failed_build_leaves_the_last_good_archive_and_previews looks for, where a good one is
    // kept.
    EXPECT_NE(cli.m_err.find("; no archive was written"), std::string::npos);
  }
}

// One cause, one error: what follows from a source that failed (the
// section file it should have made, the article picture a section names)
// is not reported again, and a file that is no article at all gives twenty
// errors and how many more.
TEST_F(new_issue_test, a_fault_is_reported_once_at_its_cause) {
  const struct {
    const char* what;
    std::function<void()> fault;
    std::vector<std::string> errors; // each the start of one error, in order
  } cases[] = {
      {"a bad colour in a section",
       [&] {
         // Changes text inside one line, so the line number worked out for the table stays right.
         // The column is 18 because "selected_title = " takes 17 characters.
         std::string t = read_text(file("0about/section.toml"));
         t.replace(t.find("\"white on blue\""), 15, "\"pink on blue\"");
         write_text(file("0about/section.toml"), t);
       },
       {dir + "/0about/section.toml:" +
        std::to_string(line_of(file("0about/section.toml"), "selected_title")) +
        ":18: error: colors.selected_title: \"pink on blue\": \"pink\" is "
        "not a colour"}},
      {"an article that does not typeset, and a section picture that is not "
       "art",
       [&] {
         // Two separate faults, so exactly two errors. A third, saying that the section's picture
         // 1thought/start.tbm is made by no source, would only repeat the first.
         write_text(file("1thought/start.md"), "# Hi\n\nit\xe2\x98\x83s\n");
         write_text(file("5drinks/list/header.xb"), "XBIN\x1a junk");
       },
       {dir + "/1thought/start.md:3:3: error: U+2603 (\xe2\x98\x83) has no "
              "glyph in code page 437",
        dir + "/5drinks/list/header.xb: error: "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const build_report r = build_faulted(c.fault);
    // The number is asserted before the loop indexes the errors. It is also what catches a
    // follow-on error, as the loop only looks at the ones expected.
    ASSERT_EQ(r.m_errors.size(), c.errors.size()) << all_errors(r);
    for (size_t i = 0; i < c.errors.size(); i++)
      EXPECT_EQ(r.m_errors[i].compare(0, c.errors[i].size(), c.errors[i]), 0)
          << "wanted: " << c.errors[i] << "\n"
          << all_errors(r);
  }

  // A binary file written as an article.
  const build_report r = build_faulted([&] {
    // The bytes run through 0x80 to 0xBF: i = 0 gives 0x80, i = 1 gives 0xA5, i = 2 gives 0x8A. In
    // UTF-8 these can only continue a character, never start one, so no part of the text is valid,
    // and there is no line break in it either.
    std::string junk;
    for (int i = 0; i < 6000; i++)
      junk += (char)(0x80 + (i * 37) % 64);
    write_text(file("2meat/start.md"), junk);
  });
  // Twenty errors in full and one last entry that stands for the rest.
  ASSERT_EQ(r.m_errors.size(), 21u) << all_errors(r);
  for (size_t i = 0; i < 20; i++)
    EXPECT_EQ(
        r.m_errors[i].compare(0, dir.size() + 16, dir + "/2meat/start.md:"), 0)
        << r.m_errors[i];
  // The match keeps positions in the error's text and copies nothing, so r has to stay alive until
  // more[1] has been read.
  std::smatch more;
  ASSERT_TRUE(std::regex_match(
      r.m_errors[20], more,
      std::regex(dir + "/2meat/start\\.md: error: and ([0-9]+) more")))
      << r.m_errors[20];
  // The count says how many there were, the hidden ones too.
  EXPECT_EQ(r.m_error_count, 20 + std::stoul(more[1]));
  EXPECT_NE(r.summary().find(" with " + std::to_string(r.m_error_count) +
                             " errors: "),
            std::string::npos)
      << r.summary();
}

// An entry with only its picture is listed by the article's front matter,
// pasted punctuation and all; a title the entry gives wins.
TEST_F(new_issue_test, the_list_takes_titles_from_the_articles_front_matter) {
  // The title holds U+2019, U+201C and U+201D. The list has to show them as a plain apostrophe and
  // plain double quotes, which the PC's character set has.
  write_text(file("4lunatic/ragout.md"),
             "---\ntitle: Grandma\xe2\x80\x99s \xe2\x80\x9cragout\xe2\x80\x9d\n"
             "byline: Ada\n---\n# Ragout\n\nSlow.\n");
  // The other form of front matter, between +++ lines and in TOML, with author in place of byline.
  // Its title must lose to the one the section's entry gives, while its author still fills the
  // byline the entry leaves out.
  write_text(file("4lunatic/stew.md"),
             "+++\ntitle = \"Not this\"\nauthor = \"Bo\"\n+++\n# Stew\n");
  // The entries are added to the end of the file, so the placeholder article stays first and the
  // titles below are expected in this order.
  write_text(file("4lunatic/section.toml"),
             read_text(file("4lunatic/section.toml")) +
                 "[[articles]]\npicture = \"4lunatic/ragout.tbm\"\n"
                 "[[articles]]\ntitle = \"Stew\"\n"
                 "picture = \"4lunatic/stew.tbm\"\n");
  const build_report r = build_issue(dir, {});
  ASSERT_TRUE(r.m_ok) << all_errors(r);
  std::vector<std::string> titles;
  for (const auto& section :
       typreview_tool::sections_of(bytes_of(file("build/tessel.tya"))))
    if (section.m_folder == "4lunatic")
      for (const auto& a : section.m_articles)
        titles.push_back(a.m_title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Start here",
                                              "Grandma's \"ragout\"", "Stew"}));
  // The titles come from the preview's view of the archive; the bylines are read from the packed
  // section file itself, decoded back into its source form.
  std::vector<uint8_t> cfg;
  ASSERT_TRUE(
      try_resource(file("build/tessel.tya"), "4lunatic/submenu.cfg", &cfg));
  tycfg_tool::source listed;
  tycfg_tool::report ignored;
  ASSERT_TRUE(tycfg_tool::try_decode(cfg, &listed, &ignored));
  // Asserted, since the next lines index the articles: 0 is the placeholder, 1 the ragout, 2 the
  // stew.
  ASSERT_EQ(listed.section.articles.size(), 3u);
  EXPECT_EQ(listed.section.articles[1].byline, "Ada");
  EXPECT_EQ(listed.section.articles[2].byline, "Bo");
}

TEST_F(new_issue_test,
       a_failed_build_leaves_the_last_good_archive_and_previews) {
  // The good build whose results have to survive. The archive, the contact sheet and one article's
  // preview are read into memory before the fault, to be compared byte for byte after it.
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  const std::string archive = read_text(file("build/tessel.tya"));
  const std::string sheet = read_text(file("build/preview/contact-sheet.png"));
  const std::string article =
      read_text(file("build/preview/") +
                preview_of(file("build/tessel.tya"), "4lunatic/start.tbm"));
  // An empty text would make the comparison at the end hold without showing anything.
  ASSERT_FALSE(article.empty());
  write_text(file("4lunatic/start.md"), "# Changed\n");
  unlink(file("4lunatic/start.md").c_str());
  const auto r = run_tool(tyissue_main, {"build", dir});
  EXPECT_EQ(r.m_status, 1);
  EXPECT_NE(r.m_err.find("4lunatic/section.toml:"), std::string::npos)
      << r.m_err;
  EXPECT_NE(r.m_err.find("the last good archive " + dir +
                         "/build/tessel.tya and its previews are as they were"),
            std::string::npos)
      << r.m_err;
  EXPECT_EQ(read_text(file("build/tessel.tya")), archive);
  EXPECT_EQ(read_text(file("build/preview/contact-sheet.png")), sheet);
  // The preview's name is looked up again in the archive left on disk, which works only if that
  // archive still loads and still lists the article.
  EXPECT_EQ(
      read_text(file("build/preview/") +
                preview_of(file("build/tessel.tya"), "4lunatic/start.tbm")),
      article);
  // No half-made archive may be left beside the good one.
  EXPECT_FALSE(exists(file("build/tessel.tya.part")));
}

TEST_F(new_issue_test,
       one_changed_article_is_made_again_and_equals_a_fresh_build) {
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  std::string text = read_text(file("2meat/start.md"));
  // Replaces the first six characters with a longer heading. The rest of the article stays, so
  // this is one small edit to one source.
  text.replace(0, 6, "# Meat, and more");
  write_text(file("2meat/start.md"), text);
  const build_report again = build_issue(dir, {});
  ASSERT_TRUE(again.m_ok) << all_errors(again);
  // Only the picture of the edited article is made; the others have to come from the cache of the
  // first build.
  EXPECT_EQ(again.m_made, 1u);
  EXPECT_EQ(again.m_changed, std::vector<std::string>{"2meat/start.tbm"});
  // The article's preview and the contact sheet.
  EXPECT_EQ(again.m_previews_written, 2u);

  // A second build folder has no cache, so this build makes everything from the sources. The
  // rebuilt archive and previews have to equal it, or something kept from the first build was out
  // of date.
  build_options fresh;
  fresh.m_build_dir = tmp / "fresh";
  const build_report f = build_issue(dir, fresh);
  ASSERT_TRUE(f.m_ok);
  // Everything is new to a fresh build folder.
  EXPECT_EQ(f.m_changed.size(), f.m_pictures + f.m_articles + f.m_configs);
  // (Compared as booleans: a difference of archives is no use printed.)
  EXPECT_TRUE(read_text(file("build/tessel.tya")) ==
              read_text(tmp / "fresh/tessel.tya"));
  const std::string meat =
      preview_of(file("build/tessel.tya"), "2meat/start.tbm");
  // The article's preview and the sheet were drawn again by the second build; intro.png was not,
  // so it stands for the pictures that are kept from before.
  for (const std::string& png :
       {meat, std::string("contact-sheet.png"), std::string("intro.png")}) {
    // Two missing or empty files would compare as equal, so the fresh one is first shown to hold
    // something.
    EXPECT_FALSE(read_text(tmp / "fresh/preview/" + png).empty()) << png;
    EXPECT_TRUE(read_text(file("build/preview/") + png) ==
                read_text(tmp / "fresh/preview/" + png))
        << png;
  }

  // Without the contact sheet's kept bands they are drawn again from the
  // kept screens, with the same result.
  std::system(("rm -rf '" + file("build/cache/sheet") + "'").c_str());
  // The edit is needed: in an unchanged issue no preview is written, and the missing bands would
  // not be put to use.
  write_text(file("2meat/start.md"), "# Meat, once more\n");
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  // A third folder, since the second has a cache of its own by now and would no longer build from
  // nothing.
  fresh.m_build_dir = tmp / "fresh2";
  ASSERT_TRUE(build_issue(dir, fresh).m_ok);
  for (const std::string& png : {meat, std::string("contact-sheet.png")}) {
    EXPECT_FALSE(read_text(tmp / "fresh2/preview/" + png).empty()) << png;
    EXPECT_TRUE(read_text(file("build/preview/") + png) ==
                read_text(tmp / "fresh2/preview/" + png))
        << png;
  }

  // Nothing changed: nothing made, nothing written.
  const build_report same = build_issue(dir, {});
  EXPECT_EQ(same.m_made, 0u);
  EXPECT_TRUE(same.m_changed.empty());
  EXPECT_EQ(same.m_previews_written, 0u);
}

// The preview folder holds this issue's screens alone: pictures of screens
// the tour no longer takes (an article removed, a shot renamed) go; a file
// the build did not make stays.
TEST_F(new_issue_test, previews_of_screens_no_longer_taken_are_removed) {
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  const auto pictures_in = [](const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      names.insert(e.path().filename().string());
    return names;
  };
  // The names are taken from a real build instead of a fixed list, so this test need not change
  // when the tour does.
  const std::set<std::string> taken = pictures_in(file("build/preview"));
  // A screen an earlier build took, its cells kept with it.
  write_text(file("build/preview/0about-99.png"), "stale");
  // The invented screen gets both a picture and kept cells, as a real one has. holiday.png below
  // gets a picture alone, and that difference is what must let it stay.
  write_text(file("build/cache/shots/0about-99"),
             read_text(file("build/cache/shots/0about-01")));
  write_text(file("build/preview/notes.txt"), "the editor's own");
  write_text(file("build/preview/holiday.png"), "the editor's own");
  // The sources have not changed, so no screen is drawn again; the clearing up has to happen all
  // the same.
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  std::set<std::string> expected = taken;
  expected.insert("notes.txt");
  expected.insert("holiday.png");
  EXPECT_FALSE(exists(file("build/cache/shots/0about-99")));
  // The whole set is compared, which shows a picture left behind and one removed by mistake alike.
  EXPECT_EQ(pictures_in(file("build/preview")), expected);
}

// Only what the issue uses is built: an editor's notes, a picture nothing
// names and a broken file nothing names are left alone, and listed.
TEST_F(new_issue_test, only_the_files_the_issue_uses_are_built) {
  // A picture known to be good, so that extra.xb is left out because nothing names it and not
  // because it cannot be read.
  const std::string art = read_text(file("0about/list/band.xb"));
  write_text(file("0about/extra.xb"), art);
  write_text(file("1thought/credits.pcb"), "@X1Ehello @X07world\r\n");
  write_text(file("3vegetar/shown.xb"), art);
  // The article shows shown.xb inside its text. That counts as use, so the picture is missing from
  // m_unused, but it is drawn into the article and not packed under a name of its own.
  write_text(file("3vegetar/start.md"), "# Shown\n\n![a band](shown.xb)\n");
  write_text(file("notes.txt"), "\xe2\x80\x9cto do\xe2\x80\x9d \x01\x02\n");
  // The raw HTML and the byte FF, which is not valid in UTF-8, are there as faults. The build has
  // to succeed without taking them up, because no section lists this article.
  write_text(file("2meat/draft.md"), "# Not listed\n\n<b>raw</b> \xff\n");
  write_text(file("2meat/broken.bin"), "\x01");
  // A section names this one: it is packed.
  write_text(file("4lunatic/section.toml"),
             read_text(file("4lunatic/section.toml")) +
                 "[[articles]]\n"
                 "title = \"Art\"\nbyline = \"b\"\nfile = \"4lunatic/art.md\"\n"
                 "picture = \"4lunatic/art.tbm\"\n");
  // The entry also names 4lunatic/art.md, which is not written here. The picture alone is enough
  // to make art.tbm.
  write_text(file("4lunatic/art.xb"), art);
  const build_report r = build_issue(dir, {});
  ASSERT_TRUE(r.m_ok) << all_errors(r);
  const std::string archive = file("build/tessel.tya");
  EXPECT_FALSE(archive_holds(archive, "0about/extra.tbm"));
  EXPECT_FALSE(archive_holds(archive, "1thought/credits.tbm"));
  EXPECT_FALSE(archive_holds(archive, "2meat/draft.tbm"));
  EXPECT_FALSE(archive_holds(archive, "3vegetar/shown.tbm"));
  EXPECT_TRUE(archive_holds(archive, "3vegetar/start.tbm"));
  EXPECT_TRUE(archive_holds(archive, "4lunatic/art.tbm"));
  EXPECT_EQ(r.m_unused,
            (std::vector<std::string>{"0about/extra.xb", "1thought/credits.pcb",
                                      "2meat/broken.bin", "2meat/draft.md",
                                      "notes.txt"}));
  // Called directly with streams of its own; the list of unused files is looked for in the output
  // of -v.
  std::ostringstream out, err;
  EXPECT_EQ(tyissue_main({"build", dir, "-v"}, std::cin, out, err), 0)
      << err.str();
  EXPECT_NE(out.str().find("not used: 2meat/draft.md\n"), std::string::npos)
      << out.str();
  // The overlays are listed in transparent.txt: their clear cells stay so.
  const std::vector<uint8_t> bytes = bytes_of(archive);
  tyar::layout a;
  ASSERT_EQ(tyar_tool::check_loadable(bytes, &a), "");
}

// Names with spaces (and the manifest's own escape) survive the cache's
// manifest: an unchanged issue is unchanged.
TEST_F(new_issue_test, names_with_spaces_keep_the_manifest_whole) {
  // Four backslashes here are two in the TOML file, and TOML reads those as one: the name holds a
  // real backslash followed by the letter n. Escaping that is undone carelessly would turn the
  // pair into a line break and split the manifest's line.
  write_text(file("4lunatic/section.toml"),
             read_text(file("4lunatic/section.toml")) +
                 "[[articles]]\ntitle = \"Spaced\"\nbyline = \"b\"\n"
                 "file = \"4lunatic/my soup.md\"\n"
                 "picture = \"4lunatic/my soup.tbm\"\n"
                 "[[articles]]\ntitle = \"Slashed\"\nbyline = \"b\"\n"
                 "file = \"4lunatic/back\\\\n.md\"\n"
                 "picture = \"4lunatic/back\\\\n.tbm\"\n");
  write_text(file("4lunatic/my soup.md"), "# Soup\n");
  // The same name written once, without the TOML layer: one backslash and an n.
  write_text(file("4lunatic/back\\n.md"), "# Back\n");
  const build_report first = build_issue(dir, {});
  ASSERT_TRUE(first.m_ok) << all_errors(first);
  EXPECT_TRUE(archive_holds(file("build/tessel.tya"), "4lunatic/my soup.tbm"));
  EXPECT_TRUE(archive_holds(file("build/tessel.tya"), "4lunatic/back\\n.tbm"));
  // This build has the manifest the first one wrote to go by. A name that came back changed would
  // show up as a changed resource or a preview written again.
  const build_report same = build_issue(dir, {});
  ASSERT_TRUE(same.m_ok) << all_errors(same);
  EXPECT_EQ(same.m_changed, std::vector<std::string>{});
  EXPECT_EQ(same.m_previews_written, 0u);
}

TEST_F(new_issue_test, the_generator_runs_when_its_folder_changes) {
  // The quit question comes from the generator now; each run counts itself.
  mkdir(file("art").c_str(), 0777);
  // The picture is moved, not copied: left in assets it would be a second source of
  // assets/quit.tbm, which is an error.
  rename(file("assets/quit.xb").c_str(), file("art/quit.xb").c_str());
  write_text(file("issue.toml"), "generator = [\"sh\", \"art/gen.sh\"]\n");
  // Each run adds a line to a file outside the issue, so the counting itself changes nothing the
  // build looks at. The script finds art/quit.xb by a relative path, from the issue folder, and
  // writes into the folder it is given as its first argument.
  write_text(
      file("art/gen.sh"),
      "echo run >> '" + tmp / "runs" +
          "'\n"
          "mkdir -p \"$1/assets\" && cp art/quit.xb \"$1/assets/quit.xb\"\n");
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  // Two builds but one run: nothing the generator depends on changed between them, and the second
  // build still packs its picture.
  EXPECT_EQ(read_text(tmp / "runs"), "run\n");
  EXPECT_TRUE(archive_holds(file("build/tessel.tya"), "assets/quit.tbm"));
  // Adds only a comment to the script. It does the same as before, but its bytes differ, and that
  // has to be enough to run it again.
  write_text(file("art/gen.sh"), read_text(file("art/gen.sh")) + "# again\n");
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  EXPECT_EQ(read_text(tmp / "runs"), "run\nrun\n");
  // It may read the issue's TOML sources, and the files issue.toml names.
  write_text(file("menu.toml"), read_text(file("menu.toml")) + "# edited\n");
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  EXPECT_EQ(read_text(tmp / "runs"), "run\nrun\nrun\n");
  // The file lies beside the issue folder, so the path in generator_inputs is taken from the issue
  // folder.
  write_text(tmp / "layout.h", "1");
  write_text(file("issue.toml"), "generator = [\"sh\", \"art/gen.sh\"]\n"
                                 "generator_inputs = [\"../layout.h\"]\n");
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  write_text(tmp / "layout.h", "2");
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  // Five runs: the first build, the edited script, the edited menu.toml, the new issue.toml and
  // the changed layout.h.
  EXPECT_EQ(read_text(tmp / "runs"), "run\nrun\nrun\nrun\nrun\n");
}

TEST_F(new_issue_test, watch_builds_again_after_a_save) {
  std::vector<build_report> reports;
  tyissue_tool::watch_options w;
  // Ends the watch after the third build, so the test needs no stop descriptor.
  w.m_builds_max = 3;
  // The callback gets each build's report and makes the next save itself: the first report leads
  // to a deleted article, the second to its return. A save made there, between two builds, must
  // not be missed.
  const size_t builds =
      tyissue_tool::watch_issue(dir, {}, w, [&](const build_report& r) {
        reports.push_back(r);
        if (reports.size() == 1)
          unlink(file("5drinks/start.md").c_str()); // breaks the build
        else if (reports.size() == 2)
          write_text(file("5drinks/start.md"), "# Back\n");
      });
  EXPECT_EQ(builds, 3u);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_TRUE(reports[0].m_ok);
  EXPECT_FALSE(reports[1].m_ok);
  EXPECT_NE(reports[1].summary().find("5drinks/section.toml:"),
            std::string::npos)
      << reports[1].summary();
  EXPECT_TRUE(reports[2].m_ok) << all_errors(reports[2]);
  // Only the article that came back is made. The failed build in between must not have cost the
  // other pictures their place in the cache.
  EXPECT_EQ(reports[2].m_made, 1u);
}

// An archive written inside the folder watched is the build's own change,
// not the editor's: it must not start another build, and another, ...
TEST_F(new_issue_test, watch_is_not_woken_by_its_own_archive) {
  // The archive in a watched folder (the default build folder, while the
  // build folder is elsewhere).
  build_options o;
  // The archive goes into the issue while the cache and the previews go elsewhere, so the archive
  // is the only thing the build writes inside the watched folder.
  o.m_archive = file("build/out.tya");
  o.m_build_dir = tmp / "elsewhere";
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  tyissue_tool::watch_options w;
  // No limit on builds is set, as a limit would hide the extra builds this test is after. A byte
  // written to the pipe ends the watch instead.
  w.m_stop_fd = stop[0];
  std::thread stopper;
  const size_t builds =
      tyissue_tool::watch_issue(dir, o, w, [&](const build_report& r) {
        EXPECT_TRUE(r.m_ok) << all_errors(r);
        // Started once, by the first report. If a second build came, assigning to a thread that is
        // still joinable would end the whole program instead of failing the test.
        if (!stopper.joinable())
          stopper = std::thread([&] {
            // A second and a half after the first build: time for a wrongly started second build
            // to show itself.
            usleep(1500 * 1000);
            EXPECT_EQ(write(stop[1], "x", 1), 1);
          });
      });
  // The thread writes to the pipe, so it is joined before either end is closed.
  stopper.join();
  close(stop[0]);
  close(stop[1]);
  EXPECT_EQ(builds, 1u);
  EXPECT_TRUE(archive_holds(file("build/out.tya"), "menu.cfg"));
}

// Runs the watch for at most builds_max builds; a guard stops it after
// guard_s seconds so that a watch that missed a change ends the test with
// too few builds rather than hanging it.
size_t watch_guarded(const std::string& dir, size_t builds_max, int guard_s,
                     const tyissue_tool::build_callback_t& on_build) {
  // Two pipes for two directions: the guard writes to stop to end the watch, and closing the write
  // end of cancel ends the guard.
  int stop[2], cancel[2];
  EXPECT_EQ(pipe(stop), 0);
  EXPECT_EQ(pipe(cancel), 0);
  std::thread guard([&] {
    pollfd p = {cancel[0], POLLIN, 0};
    // poll gives 0 only when the time runs out. When cancel's write end is closed it returns more
    // than 0 at once, and the guard leaves without writing.
    if (poll(&p, 1, guard_s * 1000) == 0) {
      EXPECT_EQ(write(stop[1], "x", 1), 1);
    }
  });
  tyissue_tool::watch_options w;
  w.m_builds_max = builds_max;
  w.m_stop_fd = stop[0];
  const size_t builds = tyissue_tool::watch_issue(dir, {}, w, on_build);
  // Has to come before the join, which would otherwise wait out the rest of guard_s although the
  // watch is over.
  close(cancel[1]);
  guard.join();
  // Closed only now, since until the join the guard may still be polling cancel[0] or writing to
  // stop[1].
  for (int fd : {stop[0], stop[1], cancel[0]})
    close(fd);
  return builds;
}

// A section folder, or the whole issue folder, removed and made again (a
// restore from a copy) is watched as the new folder it is.
TEST_F(new_issue_test, watch_follows_folders_removed_and_made_again) {
  namespace fs = std::filesystem;
  // The empty name stands for the issue folder itself, as file("") gives dir with a slash.
  for (const std::string gone : {"5drinks", ""}) {
    SCOPED_TRACE("removed: " + (gone.empty() ? "the issue folder" : gone));
    const std::string saved = tmp / "saved";
    // The second pass uses the same place for its copy, so the first pass's copy has to go.
    fs::remove_all(saved);
    fs::copy(file(gone), saved, fs::copy_options::recursive);
    std::vector<build_report> reports;
    const size_t builds = watch_guarded(dir, 3, 20, [&](const build_report& r) {
      reports.push_back(r);
      if (reports.size() == 1) {
        // Removed and copied back with the same contents, so it is the folder that is new and not
        // the files' text.
        fs::remove_all(file(gone));
        fs::copy(saved, file(gone), fs::copy_options::recursive);
      } else if (reports.size() == 2) {
        // The real trial: a save inside the folder made again. A watch still tied to the removed
        // folder would miss it, and the guard would end the test with two builds. The text carries
        // the folder's name so that the second pass, which starts from the first pass's article,
        // writes something different.
        write_text(file("5drinks/start.md"),
                   "# Restored, then edited: " + gone);
      }
    });
    EXPECT_EQ(builds, 3u);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[2].m_ok) << all_errors(reports[2]);
    EXPECT_GE(reports[2].m_made, 1u);
  }
}

// Saves in a steady stream, closer together than the quiet time a build
// waits for, still build while they go on.
TEST_F(new_issue_test, watch_builds_during_a_stream_of_saves) {
  // writing tells the writer to stop, and stream_over tells the callback that it has. Both are
  // atomic because the two threads share them.
  std::atomic<bool> writing{true}, stream_over{false};
  std::thread writer;
  std::vector<bool> during;
  // The guard waits 30 seconds, well over the 8 or so the saves take. A watch that held out for
  // quiet would still bring its second build, and the test would fail on the reason given at its
  // end and not on a missing report.
  watch_guarded(dir, 2, 30, [&](const build_report& r) {
    EXPECT_TRUE(r.m_ok) << all_errors(r);
    // Noted when the report arrives: true while saves are still being made. The first entry is
    // true in any case, as the writer has not started yet.
    during.push_back(!stream_over);
    if (!writer.joinable())
      writer = std::thread([&] {
        // Far longer than a build after the first save takes, but bounded.
        for (int i = 0; i < 400 && writing; i++) {
          write_text(file("5drinks/start.md"), "# Save " + std::to_string(i));
          // 20 ms between saves and at most 400 of them, so the stream lasts at least 8 seconds
          // unless it is stopped early.
          usleep(20 * 1000);
        }
        stream_over = true;
      });
  });
  // Cuts the stream short once the watch has ended, so a passing test need not sit through all 400
  // saves.
  writing = false;
  writer.join();
  ASSERT_EQ(during.size(), 2u);
  EXPECT_TRUE(during[1]) << "the second build waited for the saves to stop";
}

TEST_F(new_issue_test, command_lines_it_refuses_and_takes) {
  // The commands that succeed send their build folder outside the issue, which is what allows the
  // last line of the test to ask that no build folder was made inside it.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message; // in standard output or error
  } cases[] = {
      {{"build", dir, "-o", "-"}, 2, "written to a file, not standard output"},
      {{"build"}, 2, "build takes DIR"},
      {{"build", dir, "--name", "x"}, 2, "--name"},
      {{"watch", dir, "--builds", "0"}, 2, "--builds takes a number"},
      {{"build", tmp / "nowhere"}, 1, "nowhere: error: is not a folder"},
      {{"build", dir, "-o", tmp / "elsewhere.tya", "--build-dir", tmp / "b"},
       0,
       "built " + tmp / "elsewhere.tya"},
      {{"watch", dir, "--builds", "1", "--build-dir", tmp / "w"},
       0,
       "stopped watching " + dir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    const auto r = run_tool(tyissue_main, c.args);
    EXPECT_EQ(r.m_status, c.status) << r.m_err;
    // Both streams are joined because refusals and the messages of success do not go to the same
    // one.
    EXPECT_NE((r.m_out + r.m_err).find(c.message), std::string::npos)
        << r.m_out << r.m_err;
  }
  // -o moves the archive alone; the previews still go into the build folder.
  EXPECT_TRUE(exists(tmp / "b/preview/contact-sheet.png"));
  EXPECT_FALSE(exists(file("build")));
}

// The built tool, watching or serving, stops cleanly on SIGINT and on
// SIGTERM.
TEST_F(new_issue_test, watch_and_serve_stop_on_sigint_and_sigterm) {
  const std::string site = tmp / "site";
  mkdir(site.c_str(), 0755);
  for (const char* f : tyissue_tool::c_site_files)
    write_text(site + "/" + f, "\n");
  // Port 0 lets the system choose a free port, so the test cannot clash with a server that is
  // already running.
  const std::vector<std::vector<std::string>> commands = {
      {"watch", dir}, {"serve", dir, "--port", "0", "--site", site}};
  for (const std::vector<std::string>& command : commands)
    for (int sig : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(command[0] + " " + std::to_string(sig));
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      const pid_t child = fork();
      // The child's standard output goes into the pipe, so the parent can follow what it says; its
      // standard error stays the test's own.
      if (child == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        std::vector<char*> argv = {const_cast<char*>(TYISSUE_PATH)};
        for (const std::string& a : command)
          argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TYISSUE_PATH, argv.data());
        // Reached only when the tool could not be started. _exit skips the exit handlers the child
        // has inherited from the test program.
        _exit(127);
      }
      // The parent has to give up its copy of the write end, or the reads below would not see the
      // end of the output once the child is gone.
      close(fds[1]);
      std::string said;
      char c;
      const std::string built = " built " + dir + "/build/tessel.tya";
      // The signal is sent only after the first build is announced, when the tool is past its
      // start and at work. If the child ends early, read returns 0 and the loop stops instead of
      // hanging.
      while (said.find(built) == std::string::npos && read(fds[0], &c, 1) == 1)
        said += c;
      EXPECT_NE(said.find(built), std::string::npos) << said;
      kill(child, sig);
      // Reads on until the child closes its end, which collects the farewell and keeps the child
      // from blocking on a full pipe.
      while (read(fds[0], &c, 1) == 1)
        said += c;
      close(fds[0]);
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      // A process ended by the signal itself has not exited in this sense, so this tells a handled
      // signal from a deadly one.
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
      const std::string stopped =
          command[0] == "watch" ? "stopped watching " : "stopped serving ";
      EXPECT_NE(said.find(stopped + dir + "\n"), std::string::npos) << said;
    }
}

TEST_F(new_issue_test, check_takes_an_archive_or_a_folder) {
  // Some of the cases below need an archive that is already there, among them the one checked by
  // its path.
  ASSERT_TRUE(build_issue(dir, {}).m_ok);
  write_text(tmp / "junk.tya", "not an archive");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"check", file("build/tessel.tya")}, 0, "string pool: about"},
      {{"check", dir}, 0, "titles and bylines: about "},
      {{"check", tmp / "junk.tya"}, 1, "the reader cannot load the archive"},
      {{"check", tmp / "none.tya"}, 1, "none.tya"},
      {{"check", file("build/tessel.tya"), "--build-dir", "x"},
       2,
       "--build-dir belongs to a folder's check"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const auto r = run_tool(tyissue_main, c.args);
    EXPECT_EQ(r.m_status, c.status) << r.m_err;
    EXPECT_NE((r.m_out + r.m_err).find(c.message), std::string::npos)
        << r.m_out << r.m_err;
  }
  // A folder's check reports against the sources.
  unlink(file("6gallery/start.md").c_str());
  const auto r = run_tool(tyissue_main, {"check", dir});
  EXPECT_EQ(r.m_status, 1);
  EXPECT_NE(r.m_err.find(dir + "/6gallery/section.toml:"), std::string::npos)
      << r.m_err;
}

TEST(tyissue_readme, shows_the_help_and_every_fixed_resource) {
  const auto r = run_tool(tyissue_main, {"--help"});
  EXPECT_EQ(r.m_status, 0);
  // Compared with an empty list, so that a failure prints the lines the README lacks.
  EXPECT_EQ(tessel_test::help_lines_missing_from_readme(r.m_out),
            std::vector<std::string>{});
  const std::string readme = read_text(TESSEL_SOURCE_DIR "/README.md");
  const size_t start = readme.find("## Making an issue");
  ASSERT_NE(start, std::string::npos);
  // Runs from this heading to the next of its level. If it is the last one, find gives npos and
  // the length comes out far too large, which substr cuts to the end of the text.
  const std::string section =
      readme.substr(start, readme.find("\n## ", start + 1) - start);
  std::vector<std::string> names = {menu_config::c_menu_config_name};
  for (const char* p : menu_config::c_section_paths)
    names.push_back(p);
  // Searched for with backquotes on both sides, so a name that is only part of a longer one does
  // not count.
  for (const std::string& n : names)
    EXPECT_NE(section.find("`" + n + "`"), std::string::npos)
        << n << " is not in README's \"Making an issue\"";
  // Each fixed picture has its row, which states the picture's size rule.
  const std::string rising_rule =
      "at most " + std::to_string(menu_config::c_rising_picture_rows_max) +
      " rows";
  const std::string centred_rule = "up to " +
                                   std::to_string(text_screen_width) + " x " +
                                   std::to_string(text_screen_height);
  for (const menu_config::fixed_picture& f : menu_config::c_fixed_pictures) {
    // The line break and the bar tie the match to the start of a table row; a mention of the
    // picture elsewhere in the section does not count as its row.
    const size_t at = section.find("\n| `" + std::string(f.name) + "` |");
    if (at == std::string::npos) {
      ADD_FAILURE() << f.name << " has no row in README's \"Making an issue\"";
      // Goes on to the next picture, so one run names every row that is missing.
      continue;
    }
    // at is the line break before the row, so the search for the row's end starts one character
    // further on.
    const std::string row = section.substr(at, section.find('\n', at + 1) - at);
    // Both rules are put together from the reader's own constants, so a changed limit fails here
    // until the README follows. A picture with neither rule gets "", which is found in any row:
    // for it only the row itself is required.
    const std::string rule =
        f.size == menu_config::size_rule_rising    ? rising_rule
        : f.size == menu_config::size_rule_centred ? centred_rule
                                                   : "";
    EXPECT_NE(row.find(rule), std::string::npos) << row;
  }
}

} // namespace
