// The file-system helpers: walks that stay inside their root and end, the
// real path of an output not made yet, and errors that give the reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/tool_error.h"
#include "common/tool_fs.h"

namespace fs = std::filesystem;

namespace {

class tool_fs_test : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "tool_fs.XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    m_dir = fs::canonical(pattern).string();
  }
  void TearDown() override { fs::remove_all(m_dir); }
  std::string at(const std::string& rel) const { return m_dir + "/" + rel; }
  void touch(const std::string& rel) {
    fs::create_directories(fs::path(at(rel)).parent_path());
    std::ofstream(at(rel)) << rel;
  }
  std::string m_dir;
};

TEST_F(tool_fs_test, a_walk_stays_inside_and_ends) {
  touch("r/a/one.txt");
  touch("r/two.md");
  touch("outside.txt");
  fs::create_symlink(".", at("r/loop"));
  fs::create_symlink("..", at("r/a/up"));
  fs::create_symlink("a", at("r/alias"));
  // Before the folder it links to, which is still listed by its own name.
  fs::create_symlink("a", at("r/0alias"));
  fs::create_symlink("../outside.txt", at("r/out.txt"));
  fs::create_symlink("/etc", at("r/etc"));
  fs::create_symlink("two.md", at("r/same.md"));
  ASSERT_EQ(mkfifo(at("r/a/pipe").c_str(), 0600), 0);
  const tool_fs::tree_listing t = tool_fs::list_tree(at("r"));
  EXPECT_EQ(t.m_files,
            (std::vector<std::string>{"a/one.txt", "same.md", "two.md"}));
  EXPECT_EQ(t.m_outside, (std::map<std::string, std::string>{
                             {"etc", "/etc"}, {"out.txt", at("outside.txt")}}));
  EXPECT_EQ(
      t.m_loops,
      (std::map<std::string, std::string>{
          {"0alias", "a"}, {"a/up", "."}, {"alias", "a"}, {"loop", "."}}));
  EXPECT_EQ(t.m_special,
            (std::map<std::string, std::string>{{"a/pipe", "a FIFO"}}));
  // A folder skipped by its real path.
  EXPECT_EQ(tool_fs::files_below(at("r"), {at("r/a")}),
            (std::vector<std::string>{"same.md", "two.md"}));
}

TEST_F(tool_fs_test, paths_not_made_yet_and_within) {
  touch("r/x.md");
  fs::create_symlink("r", at("link"));
  EXPECT_EQ(tool_fs::real_or_planned(at("link/new/a.tya")), at("r/new/a.tya"));
  EXPECT_EQ(tool_fs::real_or_planned(at("link/x.md")), at("r/x.md"));
  EXPECT_EQ(tool_fs::real_or_planned(at("r/")), at("r"));
  EXPECT_TRUE(tool_fs::is_within(at("r/x.md"), at("r")));
  EXPECT_TRUE(tool_fs::is_within(at("r"), at("r")));
  EXPECT_FALSE(tool_fs::is_within(at("rr"), at("r")));
  EXPECT_TRUE(tool_fs::is_within(at("r"), "/"));
}

// The reason mkdir gives is the one reported, not that of a later look.
TEST(tool_fs, a_folder_that_cannot_be_made_says_why) {
  // sysfs makes no folders (EPERM), as a read-only mount makes none.
  const std::string probe = "/sys/tessel-probe";
  errno = 0;
  if (mkdir(probe.c_str(), 0777) == 0 || errno == ENOENT) {
    rmdir(probe.c_str());
    GTEST_SKIP() << "no sysfs that refuses a folder at " << probe;
  }
  const std::string why = strerror(errno);
  try {
    tool_fs::make_dirs(probe + "/build");
    FAIL() << "made";
  } catch (const tool_cli::tool_error& e) {
    EXPECT_EQ(e.file(), probe);
    EXPECT_EQ(std::string(e.what()), "cannot make the folder: " + why);
    EXPECT_NE(why, strerror(ENOENT));
  }
}

} // namespace
