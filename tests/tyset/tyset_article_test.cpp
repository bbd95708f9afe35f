// One article through tyset's library call: the files it says it read are
// exactly those it read, and each fault comes back against its own file.
#include <gtest/gtest.h>

#include "picture/picture_test_util.h"
#include "tyset/article.h"
#include "tyset/theme.h"

namespace {

using picture_test::scratch_dir;

void write(const std::string& path, const std::string& text) {
  tool_io::write_file_atomic(path, picture_test::bytes_of(text));
}

tyset_tool::article_result typeset_file(const scratch_dir& dir,
                                        const std::string& markdown,
                                        const std::string& theme) {
  write(dir.file("a.md"), markdown);
  tyset_tool::article_source s;
  s.m_name = dir.file("a.md");
  s.m_read = [&] { return markdown; };
  s.m_dir = s.m_root = tyset_tool::dir_of(s.m_name);
  s.m_theme = theme;
  return tyset_tool::typeset_article(s);
}

TEST(tyset_article, lists_every_file_it_read_and_no_other) {
  scratch_dir dir;
  write(dir.file("ours.txt"), "<>");
  write(dir.file("theirs.txt"), "><");
  write(dir.file("t.toml"), "[page]\nhyphenate = true\nlanguage = \"en_US\"\n");
  const std::string patterns = tyset_tool::hyphenation_patterns_for("en_US");
  const tyset_tool::article_result r = typeset_file(
      dir, "# Hi\n\n![](ours.txt)\n\n![again](ours.txt)\n", dir.file("t.toml"));
  ASSERT_TRUE(r.m_ok) << r.m_fault.format() << r.m_findings.format();
  EXPECT_FALSE(r.m_tbm.empty());
  // The theme, the patterns it asks for, then the picture as written: the
  // picture shown twice is read once; theirs.txt, beside it, not at all.
  EXPECT_EQ(r.m_inputs, (std::vector<std::string>{dir.file("t.toml"), patterns,
                                                  dir.file("ours.txt")}));
}

TEST(tyset_article, each_fault_is_against_its_own_file) {
  scratch_dir dir;
  write(dir.file("bad.toml"), "[page]\nwidth = \"wide\"\n");
  const struct {
    const char* what;
    std::string markdown, theme;
    std::string fault_file, theme_file; // "" for none
    bool article_error;
  } cases[] = {
      {"a theme that cannot be read", "# Hi\n", dir.file("none.toml"),
       dir.file("none.toml"), "", false},
      {"a theme's bad value", "# Hi\n", dir.file("bad.toml"), "",
       dir.file("bad.toml"), false},
      {"a picture that is not there", "# Hi\n\n![](gone.txt)\n", "", "", "",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const tyset_tool::article_result r = typeset_file(dir, c.markdown, c.theme);
    EXPECT_FALSE(r.m_ok);
    EXPECT_EQ(r.m_fault.m_items.empty() ? "" : r.m_fault.m_file, c.fault_file);
    EXPECT_EQ(r.m_theme_findings.m_items.empty() ? ""
                                                 : r.m_theme_findings.m_file,
              c.theme_file);
    EXPECT_EQ(r.m_findings.has_errors(), c.article_error)
        << r.m_findings.format();
    if (c.article_error) {
      // Its line, and the file it tried, among what it read.
      EXPECT_EQ(r.m_findings.m_items[0].m_line, 3);
      EXPECT_EQ(r.m_inputs, std::vector<std::string>{dir.file("gone.txt")});
    }
  }
}

} // namespace
