// Tessel as a user installs it: `cmake --install` into a scratch prefix and
// the Debian package unpacked into a scratch root give the same layout (the
// reader and every tool, manual pages that man renders without a warning,
// a desktop entry that desktop-file-validate accepts, the MIME type, the
// icon, the completions, the licence and the bundled issue), and the
// installed reader, started in its share folder under Xvfb, shows the
// bundled issue's first screen exactly as the headless host does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "headless_host.h"
#include "reader_env.h"
#include "support/fixture_magazine.h"
#include "tessel.h"
#include "window_harness.h"

using namespace tessel_window;

namespace {

// The commands installed: the reader, then the tools.
std::vector<std::string> commands() {
  std::vector<std::string> out = {"tessel"};
  std::stringstream tools(TESSEL_TOOLS);
  for (std::string t; tools >> t;)
    out.push_back(t);
  return out;
}

// Runs a shell command; its standard output and error, and whether it
// exited with status 0.
bool run(const std::string& command, std::string* output) {
  output->clear();
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p)
    return false;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
    output->append(buffer, n);
  const int status = pclose(p);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

bool on_path(const char* program) {
  std::string out;
  return run(std::string("command -v ") + program, &out);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool is_executable_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & S_IXOTH);
}

// A tool's page made from its --help: every form of its usage in the
// synopsis, none spilt into the description, no paragraph cut in two.
void expect_tool_page(const std::string& program, const std::string& name,
                      const std::string& page) {
  std::string help;
  ASSERT_TRUE(run(quoted(program) + " --help", &help));
  const size_t synopsis = page.find("SYNOPSIS"),
               description = page.find("DESCRIPTION");
  ASSERT_LT(synopsis, description) << page;
  std::istringstream in(help);
  std::string line;
  for (bool first = true; std::getline(in, line) && (first || line[0] == ' ');
       first = false) {
    const size_t at = line.find(name + " ");
    if (at == std::string::npos)
      continue; // a long form carried on to the next line
    const std::string form =
        line.substr(at, line.find(' ', at + name.size() + 1) - at);
    // man justifies lines with extra spaces between words.
    std::string shown;
    for (size_t i = synopsis; i < description; i++)
      if (page[i] != ' ' || shown.empty() || shown.back() != ' ')
        shown += page[i];
    EXPECT_NE(shown.find(form), std::string::npos)
        << form << " is not in the synopsis:\n"
        << page;
  }
  EXPECT_EQ(page.find("or:"), std::string::npos) << page;
  // A paragraph cut in two leaves a line of the description that starts
  // with a lower-case word or a bracket after a blank line.
  std::istringstream body(page.substr(description));
  std::string previous = "x";
  while (std::getline(body, line)) {
    const size_t text = line.find_first_not_of(' ');
    if (previous.empty() && text != std::string::npos && text >= 14)
      ADD_FAILURE() << "a paragraph of " << name
                    << "'s page goes on after a blank line: " << line;
    previous = text == std::string::npos ? "" : line;
  }
}

// Everything the installation holds below prefix.
void expect_layout(const std::string& prefix) {
  const std::string share = prefix + "/share";
  std::string out;
  for (const std::string& c : commands()) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(is_executable_file(prefix + "/bin/" + c));
    const std::string page = share + "/man/man1/" + c + ".1.gz";
    EXPECT_TRUE(run(
        "MANWIDTH=80 man --warnings -l " + quoted(page) + " >/dev/null", &out));
    EXPECT_EQ(out, "") << page;
    EXPECT_TRUE(run("MANWIDTH=80 man -l " + quoted(page), &out)) << out;
    EXPECT_NE(out.find("NAME"), std::string::npos) << out;
    if (c != "tessel")
      expect_tool_page(prefix + "/bin/" + c, c, out);
    const size_t see_also = out.find("SEE ALSO");
    ASSERT_NE(see_also, std::string::npos) << out;
    for (const std::string& other : commands()) {
      if (other != c) {
        EXPECT_NE(out.find(other + "(1)", see_also), std::string::npos)
            << c << "'s page does not refer to " << other;
      }
    }
    const std::string completion = share + "/bash-completion/completions/" + c;
    EXPECT_TRUE(run("bash -n " + quoted(completion), &out)) << out;
    EXPECT_NE(read_file(completion).find("complete -o filenames -F"),
              std::string::npos);
  }
  // The reader's page lists the keys of every screen.
  ASSERT_TRUE(run(
      "MANWIDTH=200 man -l " + quoted(share + "/man/man1/tessel.1.gz"), &out));
  for (const char* key :
       {"Title and cover", "Menu card", "Section list", "Article viewer",
        "Leaving the magazine?", "Goodbye picture", "Page Down", "Escape, Left",
        "Ctrl+Q", "Alt+X", "--mute", "MUSIC"})
    EXPECT_NE(out.find(key), std::string::npos) << key;

  const std::string desktop = share + "/applications/tessel.desktop";
  EXPECT_TRUE(run("desktop-file-validate " + quoted(desktop), &out)) << out;
  EXPECT_EQ(out, "");
  EXPECT_NE(read_file(desktop).find("MimeType=application/x-tessel-issue;"),
            std::string::npos);
  EXPECT_NE(read_file(share + "/mime/packages/tessel.xml")
                .find("<mime-type type=\"application/x-tessel-issue\">"),
            std::string::npos);
  EXPECT_EQ(read_file(share + "/pixmaps/tessel.png").substr(0, 8),
            "\x89PNG\r\n\x1a\n");
  EXPECT_NE(read_file(share + "/doc/tessel/copyright").find("MIT License"),
            std::string::npos);
  EXPECT_TRUE(
      run("gzip -t " + quoted(share + "/doc/tessel/changelog.gz"), &out))
      << out;

  const std::string issue = read_file(share + "/tessel/tessel.tya");
  EXPECT_FALSE(issue.empty());
  EXPECT_EQ(issue, read_file(TESSEL_ISSUE)) << "not the issue the build made";

  // What an editor's new issue refers to is there: the example theme.
  EXPECT_EQ(read_file(share + "/tessel/examples/theme.toml"),
            read_file(std::string(TESSEL_SOURCE_DIR) +
                      "/tools/tyset/examples/theme.toml"));
  // tyissue serve finds the installed web reader, never the checkout's.
  const std::string site = std::string(TESSEL_SOURCE_DIR) + "/build/web-site";
  if (read_file(site + "/index.html").empty()) {
    std::cout << "the web reader is not built (scripts/build-web): its "
                 "installation is not checked\n";
    return;
  }
  EXPECT_EQ(read_file(share + "/tessel/web/index.html"),
            read_file(site + "/index.html"));
  EXPECT_EQ(read_file(share + "/tessel/web/tessel.tya"), "");
}

// The bundled issue's first screen at rest, the intro's logo, as the
// headless host shows it from the same folder.
std::vector<termel_t> headless_first_screen(const std::string& folder) {
  headless_host::session s;
  s.capture_at(3000);
  s.set_time_limit(3500);
  {
    tessel_test::working_folder inside(folder);
    s.run(tessel_main);
  }
  if (s.captures().empty())
    return {};
  return std::vector<termel_t>(s.captures()[0].cells.begin(),
                               s.captures()[0].cells.end());
}

// The installed reader shows that screen, then ends with status 0 when its
// window is closed: started in its share folder, in an empty folder (where
// it finds the issue installed beside it) and in another folder with the
// issue's path as its argument.
void expect_reader_shows_first_screen(const std::string& prefix,
                                      const std::string& name) {
  const std::string folder = prefix + "/share/tessel";
  const std::vector<termel_t> expected = headless_first_screen(folder);
  ASSERT_EQ(expected.size(), 80u * 25u);

  const std::string empty = make_scratch_dir("installed_empty");
  const std::string other = make_scratch_dir("installed_other");
  const struct {
    const char* how;
    std::string folder;
    std::vector<std::string> args;
  } launches[] = {
      {"in its share folder", folder, {}},
      {"in an empty folder", empty, {}},
      {"with the issue's path", other, {folder + "/tessel.tya"}},
  };
  for (const auto& launch : launches) {
    SCOPED_TRACE(launch.how);
    reader_session session;
    std::string error;
    ASSERT_TRUE(session.try_start(prefix + "/bin/tessel", launch.folder,
                                  c_reader_env, &error, launch.args))
        << error;
    const unsigned long window =
        session.wait_for_window("Tessel", c_start_timeout_s);
    ASSERT_NE(window, 0u) << name << ": no window " << session.reader_end()
                          << "\n"
                          << session.reader_log();
    rgb_image image;
    std::string why;
    EXPECT_TRUE(session.wait_for_picture(
        window,
        [&](const rgb_image& i) {
          return picture_shows_cells(i, expected.data(), &why);
        },
        c_start_timeout_s, &image))
        << name << ": " << why << "\n"
        << session.reader_log();
    ASSERT_TRUE(session.try_request_close(window));
    int status = -1;
    ASSERT_TRUE(session.try_wait_exit(c_start_timeout_s, &status));
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << session.reader_log();
  }
}

TEST(install, cmake_install_puts_everything_in_place_and_the_reader_runs) {
  const std::string prefix = make_scratch_dir("install_prefix");
  std::string out;
  ASSERT_TRUE(run(quoted(TESSEL_CMAKE) + " --install " +
                      quoted(TESSEL_BINARY_DIR) + " --prefix " + quoted(prefix),
                  &out))
      << out;
  ASSERT_NO_FATAL_FAILURE(expect_layout(prefix));
  expect_reader_shows_first_screen(prefix, "cmake --install");
}

// The package is what a Debian user installs: made by CPack where its
// tools are (dpkg-deb, dpkg-shlibdeps), unpacked into a scratch root.
TEST(install, the_debian_package_holds_the_same_and_lintian_finds_no_error) {
  if (TESSEL_SANITIZED)
    GTEST_SKIP() << "a package is made from an unsanitized build";
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
    if (!on_path(tool))
      GTEST_SKIP() << tool << " is not installed: no package to check";
  const std::string dir = make_scratch_dir("package");
  std::string out;
  ASSERT_TRUE(run("cd " + quoted(TESSEL_BINARY_DIR) + " && " +
                      quoted(TESSEL_CPACK) + " -G DEB -B " + quoted(dir),
                  &out))
      << out;
  const std::string deb = dir + "/tessel_" TESSEL_VERSION "_amd64.deb";
  ASSERT_TRUE(run("dpkg-deb -f " + quoted(deb) + " Package Depends", &out))
      << out;
  EXPECT_NE(out.find("Package: tessel"), std::string::npos) << out;
  // The runtime libraries, as dpkg-shlibdeps found them.
  for (const char* library : {"libsdl2-2.0-0", "libpng16-16", "zlib1g"})
    EXPECT_NE(out.find(library), std::string::npos) << library << "\n" << out;
  const std::string root = dir + "/root";
  ASSERT_TRUE(run("dpkg -x " + quoted(deb) + " " + quoted(root), &out)) << out;
  ASSERT_NO_FATAL_FAILURE(expect_layout(root + "/usr"));
  if (on_path("lintian")) {
    EXPECT_TRUE(run("lintian --fail-on error " + quoted(deb), &out)) << out;
  } else {
    printf("lintian is not installed: the package is not linted\n");
  }
  expect_reader_shows_first_screen(root + "/usr", "the package");
}

} // namespace
