// The built reader on what a reader may be handed instead of an issue (a
// download cut short, an empty or text file, random bytes, a folder, a
// file of /proc, a damaged or oversized archive) and without a display:
// each run is refused in one line naming the file, exit 1, before any
// window. The reader runs on a display that does not exist, so that a
// window attempted would end in SDL's line and status 0 instead; its own
// alarm and CPU limit end a reader that hangs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "child_run.h"
#include "memory.h"
#include "support/fixture_magazine.h"
#include "tyar.h"

namespace fs = std::filesystem;
using namespace tessel_hostile;

namespace {

// A refusal takes a few milliseconds; these only end a reader that hangs.
const child_setting c_no_window = {
    {"DISPLAY=:4242", "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY"}, 30, 2, -1, ""};

typedef tyar_tool::bytes_t bytes_t;

class hostile_reader : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "hostile_reader.XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  std::string file(const std::string& name, const bytes_t& bytes) {
    const std::string path = m_dir + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               (std::streamsize)bytes.size());
    return path;
  }

  child_result run_reader(const std::vector<std::string>& args,
                          const child_setting& setting) {
    std::vector<std::string> argv = {TESSEL_READER};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, m_dir + "/err.txt", setting);
  }

  std::string m_dir;
};

// The archive with one header field replaced.
bytes_t with_field(bytes_t archive, size_t offset, uint32_t value) {
  memcpy(archive.data() + offset, &value, sizeof value);
  return archive;
}

TEST_F(hostile_reader, files_that_are_no_loadable_issue_are_refused) {
  const bytes_t good = tessel_test::fixture_archive();
  const auto cut = [&](size_t n) {
    return bytes_t(good.begin(), good.begin() + (long)n);
  };
  const auto padded = [&](size_t n) {
    bytes_t b = good;
    b.resize(n, 0);
    return b;
  };
  bytes_t text;
  for (int i = 0; i < 40; i++)
    for (const char* c = "drwxr-xr-x 2 reader reader 4096 spring/\n"; *c; c++)
      text.push_back((unsigned char)*c);
  bytes_t random(4096);
  uint32_t x = 12345;
  for (unsigned char& b : random)
    b = (unsigned char)((x = x * 1103515245u + 12345u) >> 24);
  const char* c_cut_short = "not a complete Tessel issue (the file ends ";
  const char* c_no_issue =
      "not a Tessel issue (it does not begin as an issue file does)";
  const char* c_too_large = "too large for a Tessel issue (";
  struct {
    const char* what;
    bytes_t bytes; // the file's content, unless path is given
    std::string path;
    std::string said;
  } cases[] = {
      {"cut after 1 byte", cut(1), "", std::string(c_cut_short) + "within"},
      {"cut within the header", cut(71), "",
       std::string(c_cut_short) + "within its header: damaged or cut short)"},
      {"cut after the header", cut(72), "", c_cut_short},
      {"cut in half", cut(good.size() / 2), "", c_cut_short},
      {"short of its last byte", cut(good.size() - 1), "",
       std::string(c_cut_short) + "before its data: damaged or cut short)"},
      {"empty", {}, "", "an empty file, not a Tessel issue"},
      {"a folder's listing", text, "", c_no_issue},
      {"random bytes", random, "", c_no_issue},
      {"a folder", {}, m_dir, "is a folder, not an issue file"},
      {"a file of /proc",
       {},
       "/proc/self/status",
       "not an issue file (its size cannot be told: "},
      {"its table of contents beyond its end",
       with_field(good, offsetof(tyar::archive_header_t, toc_offset),
                  (uint32_t)good.size() + 16),
       "", "(the file ends before its table of contents: damaged or cut"},
      {"more entries than its table holds",
       with_field(good, offsetof(tyar::archive_header_t, toc_entry_count),
                  0xFFFF),
       "",
       "a damaged Tessel issue (table of contents too small for its entries "
       "and the closing entry)"},
      {"over the memory budget", padded(sim::dos_memory_budget + 1), "",
       std::string(c_too_large) + "393217 bytes: the reader holds at most "
                                  "393216)"},
      {"over 1 MB", padded(tyar::archive_size_max + 1), "", c_too_large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = c.path.empty() ? file("t.tya", c.bytes) : c.path;
    const child_result r = run_reader({path}, c_no_window);
    EXPECT_EQ(r.m_status, 1) << r.m_err;
    EXPECT_EQ(r.m_err.rfind("tessel: " + path + ": ", 0), 0u) << r.m_err;
    EXPECT_NE(r.m_err.find(c.said), std::string::npos) << r.m_err;
    EXPECT_EQ(r.m_err.find('\n'), r.m_err.size() - 1)
        << "not one line: " << r.m_err;
  }
}

// An ssh session without X: no DISPLAY, no WAYLAND_DISPLAY. The reader
// says so rather than run unseen on SDL's offscreen driver; a driver named
// in SDL_VIDEODRIVER is SDL's to use, and x11 without a display fails in
// SDL's own line.
TEST_F(hostile_reader, without_a_display_the_reader_says_so) {
  const std::string issue = m_dir + "/issue.tya";
  std::string error;
  ASSERT_TRUE(tessel_test::try_write_fixture_archive(issue, &error)) << error;
  struct {
    const char* what;
    std::vector<std::string> env;
    int status;
    const char* said;
  } cases[] = {
      {"nothing set",
       {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
       1,
       "tessel: no display to open a window on (DISPLAY and WAYLAND_DISPLAY "
       "are not set): "},
      {"both empty",
       {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER"},
       1,
       "tessel: no display to open a window on ("},
      {"x11 asked for",
       {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11",
        "ASAN_OPTIONS=detect_leaks=0"},
       0,
       "TESSEL: SDL initialisation failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    child_setting setting = c_no_window;
    setting.m_env = c.env;
    for (const auto& args :
         {std::vector<std::string>{issue}, {issue, "--window", "640x480"}}) {
      const child_result r = run_reader(args, setting);
      EXPECT_EQ(r.m_status, c.status) << r.m_err;
      EXPECT_EQ(r.m_err.rfind(c.said, 0), 0u) << r.m_err;
      EXPECT_EQ(r.m_err.find('\n'), r.m_err.size() - 1)
          << "not one line: " << r.m_err;
    }
  }
}

} // namespace
