// The article cache of a build: an article is made again when, and only
// when, a file it read changed (its text, its theme, a picture it
// embeds), never for a neighbour in its folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tyar.h"
#include "tyar/tyar_archive.h"
#include "tyissue/issue_build.h"
#include "tyissue_test_util.h"

namespace {

using namespace tyissue_test;
using tyissue_tool::build_issue;
using tyissue_tool::build_report;

std::string all_errors(const build_report& r) {
  std::string s;
  for (const std::string& e : r.m_errors)
    s += e + "\n";
  return s;
}

struct article_cache_test : testing::Test {
  scratch_dir tmp;
  const std::string dir = tmp / "issue";
  std::string file(const std::string& rel) const { return dir + "/" + rel; }

  // Two articles in one folder, each embedding a picture of its own, and
  // a file that nothing reads.
  void SetUp() override {
    tyissue_tool::new_issue(dir, "Test Issue");
    write_text(file("1thought/start.md"),
               "# Start\n\nSee:\n\n![Ours](art/ours.txt)\n");
    write_text(file("1thought/other.md"),
               "# Other\n\nSee:\n\n![Theirs](./art/../art/theirs.txt)\n");
    mkdir(file("1thought/art").c_str(), 0777);
    write_text(file("1thought/art/ours.txt"), "OURS\r\n");
    write_text(file("1thought/art/theirs.txt"), "THEIRS\r\n");
    write_text(file("1thought/notes.rst"), "the editor's notes\n");
    // The section lists both.
    write_text(file("1thought/section.toml"),
               read_text(file("1thought/section.toml")) +
                   "[[articles]]\ntitle = \"Other\"\nbyline = \"b\"\n"
                   "file = \"1thought/other.md\"\n"
                   "picture = \"1thought/other.tbm\"\n");
  }
};

TEST_F(article_cache_test,
       an_article_is_made_again_exactly_when_its_inputs_change) {
  const build_report first = build_issue(dir, {});
  ASSERT_TRUE(first.m_ok) << all_errors(first);
  // The embedded pictures are the articles' inputs, not resources.
  tyar::layout a;
  const std::string text = read_text(file("build/tessel.tya"));
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  ASSERT_EQ(tyar_tool::check_loadable(bytes, &a), "");
  for (const char* name :
       {"1thought/art/ours.tbm", "1thought/art/theirs.tbm"}) {
    uint16_t index = tyar::empty_bin;
    EXPECT_TRUE(tyar::find(a, name, &index) != tyar::fault_none ||
                index == tyar::empty_bin)
        << name;
  }

  const struct {
    const char* what;
    std::function<void()> change;
    size_t made;
    std::vector<std::string> changed;
  } cases[] = {
      {"a file nothing reads",
       [&] { write_text(file("1thought/notes.rst"), "more notes\n"); },
       0,
       {}},
      {"another article's picture",
       [&] { write_text(file("1thought/art/theirs.txt"), "THEIRS, NEW\r\n"); },
       1,
       {"1thought/other.tbm"}},
      {"the article's own picture",
       [&] { write_text(file("1thought/art/ours.txt"), "OURS, NEW\r\n"); },
       1,
       {"1thought/start.tbm"}},
      {"the article's text",
       [&] {
         write_text(file("1thought/start.md"),
                    "# Start again\n\n![Ours](art/ours.txt)\n");
       },
       1,
       {"1thought/start.tbm"}},
      {"another section's theme",
       [&] {
         std::string t = read_text(file("2meat/theme.toml"));
         write_text(file("2meat/theme.toml"), t + "\n[text]\nfg = \"cyan\"\n");
       },
       1,
       {"2meat/start.tbm"}},
      {"the theme of both",
       [&] {
         std::string t = read_text(file("1thought/theme.toml"));
         write_text(file("1thought/theme.toml"),
                    t + "\n[text]\nfg = \"cyan\"\n");
       },
       2,
       {"1thought/other.tbm", "1thought/start.tbm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    const build_report r = build_issue(dir, {});
    ASSERT_TRUE(r.m_ok) << all_errors(r);
    EXPECT_EQ(r.m_made, c.made);
    std::vector<std::string> changed = r.m_changed;
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(changed, c.changed);
  }

  // What the cache gave is what a fresh build makes.
  tyissue_tool::build_options fresh;
  fresh.m_build_dir = tmp / "fresh";
  fresh.m_previews = false;
  ASSERT_TRUE(build_issue(dir, fresh).m_ok);
  EXPECT_TRUE(read_text(file("build/tessel.tya")) ==
              read_text(tmp / "fresh/tessel.tya"));
}

// A fault in a theme is told once, against the theme's line.
TEST_F(article_cache_test, a_theme_s_fault_is_one_error_at_its_line) {
  write_text(file("1thought/theme.toml"), "[text]\nfg = \"pink\"\n");
  const build_report r = build_issue(dir, {});
  EXPECT_FALSE(r.m_ok);
  const std::string errors = all_errors(r);
  EXPECT_NE(errors.find(file("1thought/theme.toml") + ":2:"), std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("error: error:"), std::string::npos) << errors;
}

} // namespace
