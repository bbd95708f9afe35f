// The built tools on the hostile sources an editor may be sent: each run
// exits 1 naming the file, stays under 100 MB of resident memory and
// writes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "child_run.h"

namespace fs = std::filesystem;
using namespace tessel_hostile;

namespace {

const long c_rss_max_kb = 100 * 1024;

// A hostile source: m_head, m_count times m_unit, then m_tail.
struct source {
  const char *m_what, *m_head, *m_unit;
  size_t m_count;
  const char* m_tail;
};

class hostile_tools : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "hostile.XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Writes head, n times unit, then tail: written as it goes, since the
  // memory this process holds when it forks counts in the child's peak.
  std::string file(const std::string& name, const std::string& head,
                   const std::string& unit = "", size_t n = 0,
                   const std::string& tail = "") {
    const std::string path = m_dir + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream f(path, std::ios::binary);
    f << head;
    std::string chunk;
    for (size_t i = 0; i < n; ++i) {
      chunk += unit;
      if (chunk.size() >= 65536 || i + 1 == n) {
        f << chunk;
        chunk.clear();
      }
    }
    f << tail;
    return path;
  }
  std::string file(const std::string& name, const source& s) {
    return file(name, s.m_head, s.m_unit, s.m_count, s.m_tail);
  }

  // Runs the tool on a hostile input and checks the outcome.
  void expect_refused(const std::string& what,
                      const std::vector<std::string>& argv,
                      const std::string& named, const std::string& output) {
    SCOPED_TRACE(what);
    const child_result r = run(argv, m_dir + "/err.txt");
    EXPECT_EQ(r.m_status, 1) << r.m_err;
    EXPECT_NE(r.m_err.find(named), std::string::npos) << r.m_err;
    EXPECT_LT(r.m_max_rss_kb, c_rss_max_kb);
    EXPECT_FALSE(fs::exists(output));
    std::printf("%-44s exit %d, %6ld KB resident at most\n", what.c_str(),
                r.m_status, r.m_max_rss_kb);
  }

  std::string m_dir;
};

TEST_F(hostile_tools, tycfg_compile) {
  const std::string out = m_dir + "/out.cfg";
  const source cases[] = {
      {"deep dotted key (80 KB)", "", "k.", 40000, "k = 1\n"},
      {"deep table header", "[", "a.", 40000, "a]\n"},
      {"deep arrays", "title = ", "[", 80000, "\n"},
      {"deep inline tables", "title = ", "{a = ", 20000, "\n"},
      {"2 MB source", "title = \"", "x", 2 << 20, "\"\n"},
      {"60 MB array of ones", "a = [", "1,", 30 << 20, "]\n"},
      {"1 MB array of ones", "a = [", "1,", 500000, "]\n"},
      // The most values: parsed, then refused for what it holds.
      {"65536 values", "a = [", "1,", 65535, "]\n"},
  };
  for (const auto& c : cases) {
    const std::string in = file("in.toml", c);
    expect_refused(std::string("tycfg compile: ") + c.m_what,
                   {TYCFG_PATH, "compile", in, out}, in, out);
  }
}

TEST_F(hostile_tools, tyset_render) {
  const std::string md = file("issue/sec/a.md", "# fine\n");
  const std::string out = m_dir + "/issue/sec/out.tbm";
  const source themes[] = {
      {"deep theme tables", "[", "a.", 40000, "a]\n"},
      {"deep theme arrays", "[page]\nwidth = ", "[", 80000, "\n"},
      {"60 MB theme", "# ", "x", 60 << 20, "\n"},
  };
  for (const auto& c : themes) {
    const std::string theme = file("theme.toml", c);
    expect_refused(std::string("tyset render: ") + c.m_what,
                   {TYSET_PATH, "render", md, out, "--theme", theme}, theme,
                   out);
  }
  fs::create_symlink("/etc/passwd", m_dir + "/issue/sec/passwd.txt");
  for (const char* src :
       {"/etc/passwd", "../../../../../../etc/passwd", "passwd.txt"}) {
    file("issue/sec/a.md", std::string("# T\n\n![c](") + src + ")\n");
    expect_refused(std::string("tyset render: picture ") + src,
                   {TYSET_PATH, "render", md, out, "--root", m_dir + "/issue"},
                   md + ":3:6: picture " + src, out);
  }
}

TEST_F(hostile_tools, typreview_key_script) {
  const std::string archive = file("tessel.tya", "");
  const std::string keys = file("keys.txt", "100000000 close\n");
  const std::string out = m_dir + "/preview";
  expect_refused("typreview: a time of 100000000 ms",
                 {TYPREVIEW_PATH, archive, out, "--keys", keys},
                 keys + ": line 1: 100000000 ms is past", out);
}

} // namespace
