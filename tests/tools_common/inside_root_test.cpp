// The check that a file an input names lies inside a root folder: names
// written to climb out, and links that lead out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/inside_root.h"

namespace fs = std::filesystem;

namespace {

// root/ holds top.txt, sec/own.txt, sec/in-link (to ../top.txt),
// sec/out-link (to a file beside root), sec/out-dir (to the folder beside
// root) and sec/loop (to itself); outside.txt lies beside root.
class inside_root_test : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "inside_root.XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    m_dir = pattern;
    m_root = m_dir + "/root";
    fs::create_directories(m_root + "/sec");
    std::ofstream(m_root + "/top.txt") << "t";
    std::ofstream(m_root + "/sec/own.txt") << "o";
    std::ofstream(m_dir + "/outside.txt") << "x";
    fs::create_symlink("../top.txt", m_root + "/sec/in-link");
    fs::create_symlink(m_dir + "/outside.txt", m_root + "/sec/out-link");
    fs::create_symlink(m_dir, m_root + "/sec/out-dir");
    fs::create_symlink("loop", m_root + "/sec/loop");
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Resolves name as written in an article of root/sec, inside root or
  // inside root/sub.
  bool resolve(const std::string& sub, const std::string& name,
               std::string* path, std::string* error) {
    return tool_paths::try_resolve_inside_root(
        sub.empty() ? m_root : m_root + "/" + sub, m_root + "/sec", name, path,
        error);
  }

  std::string m_dir, m_root;
};

TEST_F(inside_root_test, resolves_names_that_stay_inside) {
  const struct {
    const char* m_root;
    const char* m_name;
    const char* m_path; // below m_root's folder
  } cases[] = {
      {"sec", "own.txt", "sec/own.txt"},
      {"sec", "./own.txt", "sec/./own.txt"},
      {"sec", "missing.txt", "sec/missing.txt"},
      {"sec", "in-link/../own.txt", "sec/in-link/../own.txt"},
      {"", "../top.txt", "sec/../top.txt"},
      {"", "in-link", "sec/in-link"},
      {"", "../sec/../sec/own.txt", "sec/../sec/../sec/own.txt"},
      // Out and back in: the file itself is inside.
      {"", "out-dir/root/top.txt", "sec/out-dir/root/top.txt"},
      // A link that leads nowhere is left for reading to report.
      {"sec", "loop", "sec/loop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.m_root) + " " + c.m_name);
    std::string path, error;
    EXPECT_TRUE(resolve(c.m_root, c.m_name, &path, &error)) << error;
    EXPECT_EQ(path, m_root + "/" + c.m_path);
  }
}

TEST_F(inside_root_test, refuses_names_that_lead_out) {
  const struct {
    const char* m_root;
    std::string m_name;
    std::string m_error;
  } cases[] = {
      {"sec", "/etc/passwd", "is an absolute path"},
      {"", "/etc/passwd", "is an absolute path"},
      {"sec", "../top.txt", "climbs out of"},
      {"sec", "../../../../../../etc/passwd", "climbs out of"},
      {"", "../../outside.txt", "climbs out of"},
      {"", "../../root/top.txt", "climbs out of"},
      {"sec", "../missing.txt", "climbs out of"},
      {"sec", "in-link", "leads out of"},
      {"", "out-link", "leads out of"},
      {"", "out-dir/outside.txt", "leads out of"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.m_root) + " " + c.m_name);
    std::string path, error;
    EXPECT_FALSE(resolve(c.m_root, c.m_name, &path, &error));
    EXPECT_EQ(error.rfind(c.m_error, 0), 0u) << error;
  }
}

TEST_F(inside_root_test, refuses_an_article_outside_its_root) {
  std::string path, error;
  EXPECT_FALSE(tool_paths::try_resolve_inside_root(
      m_root + "/sec", m_dir, "outside.txt", &path, &error));
  EXPECT_NE(error.find("outside " + m_root + "/sec"), std::string::npos)
      << error;
}

} // namespace
