// The reader's command line: its options and errors, and which issue it
// opens (named, in the working folder, installed next to the reader), in a
// scratch folder holding an installation layout of its own.
#include "reader_cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/tool_cli.h"
#include "support/tool_run.h"
#include "tyar/tyar_archive.h"

namespace {

namespace fs = std::filesystem;

struct parsed {
  int m_status;
  bool m_run;
  reader_cli::options m_options;
  reader_cli::issue m_issue;
  std::string m_out, m_err;
};

// A scratch folder as the working folder, with a reader "installed" below
// it at prefix/bin/tessel (its bundled issue at prefix/share/tessel).
class reader_cli_test : public testing::Test {
protected:
  fs::path m_old_cwd, m_dir;
  std::string m_exe, m_bundled;

  void SetUp() override {
    m_old_cwd = fs::current_path();
    char dir[] = "/tmp/reader_cli_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    m_dir = dir;
    fs::create_directories(m_dir / "prefix/bin");
    fs::create_directories(m_dir / "prefix/share/tessel");
    fs::create_directories(m_dir / "work");
    m_exe = (m_dir / "prefix/bin/tessel").string();
    m_bundled = (m_dir / "prefix/share/tessel/tessel.tya").string();
    fs::current_path(m_dir / "work");
  }
  void TearDown() override {
    fs::current_path(m_old_cwd);
    fs::remove_all(m_dir);
  }

  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // A small archive that passes the loader's checks, told apart from
  // others by the one resource it holds.
  static std::string issue_bytes(const std::string& tag) {
    tyar_tool::bytes_t archive;
    std::string error;
    EXPECT_TRUE(tyar_tool::try_build(
        {{"tag", tyar_tool::bytes_t(tag.begin(), tag.end())}}, &archive,
        &error))
        << error;
    return std::string(archive.begin(), archive.end());
  }

  parsed parse(const std::vector<std::string>& args) {
    parsed p{};
    std::ostringstream out, err;
    p.m_status = reader_cli::parse(args, m_exe, out, err, &p.m_options,
                                   &p.m_issue, &p.m_run);
    p.m_out = out.str();
    p.m_err = err.str();
    return p;
  }

  // The bytes of the opened issue, read from its descriptor, which is
  // then closed.
  static std::string contents(const reader_cli::issue& issue) {
    std::string bytes;
    char buffer[256];
    for (ssize_t n; (n = read(issue.m_fd, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, (size_t)n);
    close(issue.m_fd);
    return bytes;
  }
};

// Which issue opens: the one named, even with a tessel.tya at hand; else
// the working folder's; else the installed one. What is found first is
// the one meant, so a bad tessel.tya in the folder is an error, not a
// reason to open the bundled issue.
TEST_F(reader_cli_test, opens_the_named_then_the_local_then_the_bundled_issue) {
  struct {
    const char* what;
    std::vector<std::string> args;
    bool local, bundled;
    const char* want_bytes;
  } cases[] = {
      {"named", {"../named.tya"}, true, true, "named"},
      {"named, after the options",
       {"--fullscreen", "../named.tya"},
       false,
       false,
       "named"},
      {"local before bundled", {}, true, true, "local"},
      {"bundled", {}, false, true, "bundled"},
  };
  write((m_dir / "named.tya").string(), issue_bytes("named"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove("tessel.tya");
    fs::remove(m_bundled);
    if (c.local)
      write("tessel.tya", issue_bytes("local"));
    if (c.bundled)
      write(m_bundled, issue_bytes("bundled"));
    parsed p = parse(c.args);
    ASSERT_EQ(p.m_status, 0) << p.m_err;
    ASSERT_TRUE(p.m_run);
    EXPECT_EQ(p.m_err, "");
    EXPECT_EQ(contents(p.m_issue), issue_bytes(c.want_bytes));
  }
}

// Nothing to open, or something that is no file: one line naming what was
// looked for and where, exit 1, nothing to run, and no wait on a FIFO.
TEST_F(reader_cli_test, refuses_what_is_not_an_issue_file) {
  ASSERT_EQ(mkfifo("fifo", 0600), 0);
  fs::create_directory("folder");
  const std::string here = fs::current_path().string();
  struct {
    const char* what;
    std::vector<std::string> args;
    const char* local_kind; // what tessel.tya in the folder is, "" none
    std::string want_err;
  } cases[] = {
      {"nothing anywhere",
       {},
       "",
       "tessel: no issue to open: no tessel.tya in " + here +
           ", and none installed at " + m_bundled +
           "; name one: tessel ISSUE.tya\n"},
      {"missing",
       {"gone.tya"},
       "",
       "tessel: gone.tya: cannot open: No such file or directory\n"},
      {"folder",
       {"folder"},
       "",
       "tessel: folder: is a folder, not an issue "
       "file\n"},
      {"FIFO",
       {"fifo"},
       "",
       "tessel: fifo: is a FIFO, not an issue file: the reader reads regular "
       "files only\n"},
      {"device",
       {"/dev/null"},
       "",
       "tessel: /dev/null: is a device, not an issue file\n"},
      {"a FIFO tessel.tya, with an issue installed",
       {},
       "fifo",
       "tessel: tessel.tya: is a FIFO, not an issue file: the reader reads "
       "regular files only\n"},
      {"a folder tessel.tya",
       {},
       "folder",
       "tessel: tessel.tya: is a folder, not an issue file\n"},
      {"a dangling link tessel.tya",
       {},
       "link",
       "tessel: tessel.tya: cannot open: No such file or directory\n"},
      {"a tessel.tya cut short, with an issue installed",
       {},
       "cut",
       "tessel: tessel.tya: not a complete Tessel issue (the file ends "
       "before its data: damaged or cut short)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("tessel.tya");
    fs::remove(m_bundled);
    const std::string kind = c.local_kind;
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo("tessel.tya", 0600), 0);
    }
    if (kind == "folder")
      fs::create_directory("tessel.tya");
    if (kind == "link")
      fs::create_symlink("nowhere.tya", "tessel.tya");
    if (kind == "cut") {
      const std::string whole = issue_bytes("local");
      write("tessel.tya", whole.substr(0, whole.size() - 1));
    }
    if (!kind.empty())
      write(m_bundled, issue_bytes("bundled"));
    parsed p = parse(c.args);
    EXPECT_EQ(p.m_status, 1);
    EXPECT_FALSE(p.m_run);
    EXPECT_EQ(p.m_err, c.want_err);
    EXPECT_EQ(p.m_out, "");
  }
}

// Without a path of its own the reader cannot look for an installed issue,
// and says only where it looked.
TEST_F(reader_cli_test, unknown_executable_looks_in_the_folder_only) {
  std::ostringstream out, err;
  reader_cli::options options;
  reader_cli::issue issue;
  bool run = true;
  EXPECT_EQ(reader_cli::parse({}, "", out, err, &options, &issue, &run), 1);
  EXPECT_FALSE(run);
  EXPECT_EQ(err.str(), "tessel: no issue to open: no tessel.tya in " +
                           fs::current_path().string() +
                           "; name one: tessel ISSUE.tya\n");
}

TEST_F(reader_cli_test, options_and_their_defaults) {
  write("tessel.tya", issue_bytes("local"));
  struct {
    std::vector<std::string> args;
    bool fullscreen;
    int width, height;
  } cases[] = {
      {{}, false, 0, 0},
      {{"--fullscreen"}, true, 0, 0},
      {{"--window", "1024x768"}, false, 1024, 768},
      {{"--window=800x600", "--fullscreen"}, true, 800, 600},
      {{"--window", "640x480", "--window", "320x240"}, false, 320, 240},
      {{"--", "tessel.tya"}, false, 0, 0},
  };
  for (const auto& c : cases) {
    parsed p = parse(c.args);
    ASSERT_EQ(p.m_status, 0) << p.m_err;
    ASSERT_TRUE(p.m_run);
    EXPECT_EQ(p.m_options.m_fullscreen, c.fullscreen);
    EXPECT_EQ(p.m_options.m_window_width, c.width);
    EXPECT_EQ(p.m_options.m_window_height, c.height);
    close(p.m_issue.m_fd);
  }
}

// Usage errors exit 2 with the tools' hint, before any issue is looked
// for; --help and --version answer even where no issue could be found.
TEST_F(reader_cli_test, usage_errors_help_and_version) {
  struct {
    std::vector<std::string> args;
    int status;
    std::string want_out, want_err;
  } cases[] = {
      {{"--bogus"},
       2,
       "",
       "tessel: unknown option --bogus\nTry 'tessel --help'.\n"},
      {{"a.tya", "b.tya"},
       2,
       "",
       "tessel: tessel takes [ISSUE.tya] (it reads one issue)\n"
       "Try 'tessel --help'.\n"},
      {{"--window"},
       2,
       "",
       "tessel: --window needs a value\nTry 'tessel --help'.\n"},
      {{"--window", "1000x700"},
       2,
       "",
       "tessel: --window 1000x700 is not 4:3 (1000x750 is, at that width)\n"
       "Try 'tessel --help'.\n"},
      {{"--version"},
       0,
       std::string("tessel (Tessel) ") + tool_cli::c_version + "\n",
       ""},
  };
  for (const auto& c : cases) {
    parsed p = parse(c.args);
    EXPECT_EQ(p.m_status, c.status);
    EXPECT_FALSE(p.m_run);
    EXPECT_EQ(p.m_out, c.want_out);
    EXPECT_EQ(p.m_err, c.want_err);
  }
  for (const char* help : {"--help", "-h"}) {
    parsed p = parse({help, "gone.tya"});
    EXPECT_EQ(p.m_status, 0);
    EXPECT_FALSE(p.m_run);
    EXPECT_EQ(p.m_out.rfind("usage: tessel [ISSUE.tya]", 0), 0u) << p.m_out;
    EXPECT_EQ(p.m_err, "");
    // The user's section of README shows the same text.
    EXPECT_EQ(tessel_test::help_lines_missing_from_readme(p.m_out),
              std::vector<std::string>{});
  }
}

TEST(window_size, whole_4_3_sizes_within_limits) {
  struct {
    const char* text;
    int width, height; // 0: refused
    const char* why;
  } cases[] = {
      {"1024x768", 1024, 768, ""},
      {"320x240", 320, 240, ""},
      {"7680x5760", 7680, 5760, ""},
      {"1000x700", 0, 0,
       "--window 1000x700 is not 4:3 (1000x750 is, at that "
       "width)"},
      {"316x237", 0, 0,
       "--window 316x237 is not between 320x240 and "
       "7680x5760"},
      {"8000x6000", 0, 0,
       "--window 8000x6000 is not between 320x240 and "
       "7680x5760"},
      {"0x0", 0, 0, "--window 0x0 is not between 320x240 and 7680x5760"},
      {"1024", 0, 0,
       "--window takes WIDTHxHEIGHT, such as 1024x768, not "
       "'1024'"},
      {"1024X768", 0, 0,
       "--window takes WIDTHxHEIGHT, such as 1024x768, not "
       "'1024X768'"},
      {"-1024x768", 0, 0,
       "--window takes WIDTHxHEIGHT, such as 1024x768, "
       "not '-1024x768'"},
      {"1024x", 0, 0,
       "--window takes WIDTHxHEIGHT, such as 1024x768, not "
       "'1024x'"},
      {"99999999999x1", 0, 0,
       "--window takes WIDTHxHEIGHT, such as "
       "1024x768, not '99999999999x1'"},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    std::string why;
    const bool ok = reader_cli::try_parse_window_size(c.text, &w, &h, &why);
    EXPECT_EQ(ok, c.width != 0) << c.text;
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(h, c.height) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

// A window asked for must fit the screen's usable area; the refusal names
// the largest 4:3 window that does. An unknown area refuses nothing.
TEST(window_size, fits_the_usable_screen_area) {
  struct {
    int width, height, usable_width, usable_height;
    const char* why; // "" when it fits
  } cases[] = {
      {7680, 5760, 1920, 1080,
       "--window 7680x5760 is larger than the screen's usable area, "
       "1920x1080: the largest 4:3 window that fits is 1440x1080"},
      {1440, 1080, 1920, 1080, ""},
      {1280, 960, 1366, 768,
       "--window 1280x960 is larger than the screen's usable area, "
       "1366x768: the largest 4:3 window that fits is 1024x768"},
      {1600, 1200, 1600, 1171,
       "--window 1600x1200 is larger than the screen's usable area, "
       "1600x1171: the largest 4:3 window that fits is 1560x1170"},
      {7680, 5760, 0, 0, ""},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(reader_cli::try_fit_window(c.width, c.height, c.usable_width,
                                         c.usable_height, &why),
              *c.why == 0);
    EXPECT_EQ(why, c.why);
  }
}

// Without DISPLAY or WAYLAND_DISPLAY the reader has no screen, unless
// SDL_VIDEODRIVER names a driver, which SDL then uses as asked.
TEST(display, needed_unless_a_video_driver_is_named) {
  struct {
    reader_cli::display_env env;
    bool found;
  } cases[] = {
      {{nullptr, nullptr, nullptr}, false},
      {{"", "", ""}, false},
      {{":0", nullptr, nullptr}, true},
      {{nullptr, "wayland-0", nullptr}, true},
      {{nullptr, nullptr, "kmsdrm"}, true},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(reader_cli::try_find_display(c.env, &why), c.found);
    EXPECT_EQ(why.rfind("no display to open a window on (DISPLAY and "
                        "WAYLAND_DISPLAY are not set)",
                        0) == 0,
              !c.found)
        << why;
  }
}

TEST(bundled_issue_path, share_folder_beside_the_executables_folder) {
  EXPECT_EQ(reader_cli::bundled_issue_path("/usr/bin/tessel"),
            "/usr/share/tessel/tessel.tya");
  EXPECT_EQ(reader_cli::bundled_issue_path("/opt/t/./bin/tessel"),
            "/opt/t/share/tessel/tessel.tya");
  EXPECT_EQ(reader_cli::bundled_issue_path(""), "");
}

} // namespace
