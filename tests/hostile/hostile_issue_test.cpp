// The built tyissue on issue folders an attacker or a careless editor
// makes: links out of the folder and in loops, build folders and archives
// named over the sources, generators that never stop, FIFOs, huge files
// nothing uses, names with control bytes, builds of one folder at once.
// Each build is a child with its own alarm and CPU limit, so a hang ends
// it rather than the test: exit status, messages, memory, what is left.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "child_run.h"

namespace fs = std::filesystem;
using namespace tessel_hostile;

namespace {

// 102400 KB, or 307200 KB under a sanitizer. The plain bound is half the size of the unused 200 MB
// file made below, so a build that loaded that file whole would exceed it.
const long c_rss_max_kb = rss_bound_kb(100 * 1024);
// By position: no environment changes, an alarm after 120 s, 60 s of CPU time, standard error to
// the file given to run, and standard output discarded.
const child_setting c_limited = {{}, 120, 60, -1, ""};

// Each test gets a scratch folder of its own with a fresh issue in "i", made by the built tool
// itself. Logs and other helper files lie beside "i", so they are not among its sources.
class hostile_issue : public testing::Test {
protected:
  void SetUp() override {
    std::string pattern = testing::TempDir() + "hostile-issue.XXXXXX";
    // mkdtemp replaces the X's in the string itself, so the pattern holds the real folder name
    // afterwards.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    m_dir = pattern;
    const child_result r = run(
        {TYISSUE_PATH, "new", path("i"), "--name", "Hostile"}, path("new.err"));
    ASSERT_EQ(r.m_status, 0) << r.m_err;
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Joined as plain text, because the tests look for these exact spellings in the tool's messages.
  std::string path(const std::string& name) const { return m_dir + "/" + name; }
  // Creates the parent folders and replaces a file that is already there.
  void write(const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  // tyissue with these arguments, as a limited child.
  child_result tyissue(const std::vector<std::string>& args,
                       const child_setting& setting = c_limited) {
    std::vector<std::string> argv = {TYISSUE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // Each run truncates err.txt, so the result holds this run's messages only. A child ended by
    // its alarm shows as 128 + 14 = 142, which is why a hang fails the tests that expect status 0,
    // 1 or 2.
    const child_result r = run(argv, path("err.txt"), setting);
    EXPECT_LT(r.m_max_rss_kb, c_rss_max_kb) << r.m_err;
    std::printf("tyissue %-40s exit %d, %6ld KB resident at most\n",
                args.empty() ? "" : args[0].c_str(), r.m_status,
                r.m_max_rss_kb);
    return r;
  }

  // Every file below the scratch folder with its bytes.
  std::map<std::string, std::string> snapshot(const std::string& under) const {
    // Keyed by full path, so comparing two snapshots finds added, removed and changed files.
    // Folders and FIFOs are left out, and linked folders are not entered.
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(path(under)))
      if (e.is_regular_file())
        out[e.path().string()] = read(fs::relative(e.path(), m_dir).string());
    return out;
  }

  std::string m_dir;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(hostile_issue, links_leading_out_of_the_folder_are_refused) {
  fs::create_symlink("/etc/passwd", path("i/0about/passwd.txt"));
  fs::create_symlink("/etc", path("i/x"));
  // A link that stays inside is a source like any other.
  fs::create_symlink("start.md", path("i/0about/alias.md"));
  // One build has to report both links, so it may not stop at the first error.
  const child_result r = tyissue({"build", path("i")});
  EXPECT_EQ(r.m_status, 1) << r.m_err;
  EXPECT_TRUE(has(r.m_err, path("i/0about/passwd.txt") +
                               ": error: is a link leading outside the "
                               "issue's folder (to /etc/passwd)"))
      << r.m_err;
  EXPECT_TRUE(has(r.m_err, path("i/x") + ": error: is a link leading outside"))
      << r.m_err;
  EXPECT_FALSE(has(r.m_err, "alias.md")) << r.m_err;
  EXPECT_FALSE(fs::exists(path("i/build/tessel.tya")));
}

TEST_F(hostile_issue, link_loops_are_walked_once) {
  // Both links lead back to the folder they lie in, so a walk that followed them would double its
  // paths at every level: l1/l1, l1/l2, l2/l1 and so on. The third link reaches the same folder
  // from one level down, as a relative target is resolved from the link's own folder.
  fs::create_symlink(".", path("i/l1"));
  fs::create_symlink(".", path("i/l2"));
  fs::create_symlink("..", path("i/0about/up"));
  const child_result r = tyissue({"build", path("i")});
  EXPECT_EQ(r.m_status, 0) << r.m_err;
  for (const char* link : {"i/l1", "i/l2", "i/0about/up"})
    EXPECT_TRUE(has(r.m_err, path(link) +
                                 ": warning: is a link to the folder " +
                                 path("i") + ", walked already"))
        << link << "\n"
        << r.m_err;
}

TEST_F(hostile_issue, build_folder_and_archive_never_take_a_source) {
  // Taken before the refused commands and compared after all of them, so a write by any of them
  // shows.
  const auto before = snapshot("i");
  struct paths_case {
    const char* m_what;
    std::vector<std::string> m_args;
    std::string m_named;
  };
  const paths_case cases[] = {
      {"the build folder is the issue's",
       {"build", path("i"), "--build-dir", path("i")},
       "the build folder " + path("i") + " is or holds the issue's folder " +
           path("i")},
      {"the build folder holds the issue's",
       {"build", path("i"), "--build-dir", m_dir},
       "the build folder " + m_dir + " is or holds the issue's folder " +
           path("i")},
      {"the build folder is a section's",
       {"build", path("i"), "--build-dir", path("i/0about")},
       "the build folder " + path("i/0about") + " holds sources of the issue " +
           path("i") + " (" + path("i/0about/section.toml") + ")"},
      {"the archive is an article",
       {"build", path("i"), "-o", path("i/0about/start.md")},
       "the archive " + path("i/0about/start.md") +
           " would lie among the sources in " + path("i")},
      {"the archive lies among the sources",
       {"watch", path("i"), "-o", path("i/0about/new.tya")},
       "the archive " + path("i/0about/new.tya") +
           " would lie among the sources in " + path("i")},
  };
  for (const paths_case& c : cases) {
    SCOPED_TRACE(c.m_what);
    // The watch case must be refused at the start as well: a watch that began would run until its
    // alarm and not exit with 2.
    const child_result r = tyissue(c.m_args);
    // Status 2 marks refused arguments, while errors in the sources end a build with 1.
    EXPECT_EQ(r.m_status, 2) << r.m_err;
    EXPECT_TRUE(has(r.m_err, c.m_named)) << r.m_err;
  }
  EXPECT_EQ(snapshot("i"), before);
  // Naming a script in art makes that folder the generator's, and a build folder inside it is then
  // refused for that reason.
  write("i/art/gen.sh", "true\n");
  write("i/issue.toml", "generator = [\"sh\", \"art/gen.sh\"]\n");
  const child_result in_generator =
      tyissue({"build", path("i"), "--build-dir", path("i/art/build")});
  EXPECT_EQ(in_generator.m_status, 2);
  EXPECT_TRUE(has(in_generator.m_err,
                  "the build folder " + path("i/art/build") +
                      " lies in the generator's folder " + path("i/art")))
      << in_generator.m_err;
  // The generator and its setting go away again, so that the builds below run on the plain issue.
  fs::remove_all(path("i/art"));
  fs::remove(path("i/issue.toml"));

  // A build folder of the editor's: the build's own files come and go,
  // the editor's stay.
  write("b/preview/holiday.png", "the editor's own");
  write("b/cache/obj/notes.txt", "the editor's own");
  ASSERT_EQ(tyissue({"build", path("i"), "--build-dir", path("b")}).m_status,
            0);
  // The second build starts with the first one's files in place, so it also covers what a build
  // removes or replaces in a used folder.
  ASSERT_EQ(tyissue({"build", path("i"), "--build-dir", path("b")}).m_status,
            0);
  EXPECT_EQ(read("b/preview/holiday.png"), "the editor's own");
  EXPECT_EQ(read("b/cache/obj/notes.txt"), "the editor's own");
}

TEST_F(hostile_issue, a_generator_is_bounded) {
  struct generator_case {
    const char* m_what;
    std::string m_issue_toml;
    std::string m_said;
  };
  // The three cases differ in what outlasts the limit: endless output, a silent command, and a
  // background child whose shell has already exited. The last must still be stopped, and what the
  // shell printed must still be reported.
  const generator_case cases[] = {
      {"talks for ever", "generator = [\"yes\"]\ngenerator_timeout = 3\n",
       "the generator 'yes' ran past its time limit of 3 s and was stopped; "
       "it said (the end):\n"},
      {"sleeps",
       "generator = [\"sh\", \"-c\", \"sleep 100\"]\ngenerator_timeout = 1\n",
       "the generator 'sh -c sleep 100' ran past its time limit of 1 s"},
      {"leaves a child behind",
       "generator = [\"sh\", \"-c\", \"sleep 100 & echo left\"]\n"
       "generator_timeout = 1\n",
       "the generator 'sh -c sleep 100 & echo left' ran past its time limit "
       "of 1 s and was stopped; it said:\nleft"},
  };
  for (const generator_case& c : cases) {
    SCOPED_TRACE(c.m_what);
    write("i/issue.toml", c.m_issue_toml);
    const child_result r = tyissue({"build", path("i")});
    EXPECT_EQ(r.m_status, 1) << r.m_err;
    EXPECT_TRUE(has(r.m_err, path("i/issue.toml") + ": error: " + c.m_said))
        << r.m_err.substr(0, 3000);
    // The endless output of yes must be cut to its tail, or the message would grow with the run
    // time.
    EXPECT_LT(r.m_err.size(), 4000u);
  }
  write("i/issue.toml", "generator_timeout = 0\n");
  EXPECT_TRUE(has(tyissue({"build", path("i")}).m_err,
                  "generator_timeout is the seconds the generator may run, "
                  "from 1 to 86400"));

  // A check reads what is there: it never runs the generator.
  write("i/issue.toml",
        "generator = [\"sh\", \"-c\", \"touch " + path("ran") + "\"]\n");
  // The generator leaves a trace, the file "ran" beside the issue, so whether it ran can be told
  // from the file system and not only from messages.
  const child_result checked = tyissue({"check", path("i")});
  EXPECT_EQ(checked.m_status, 1);
  EXPECT_TRUE(has(checked.m_err,
                  "the generator has not run: check never runs the command "
                  "'sh -c touch " +
                      path("ran") + "'; tyissue build runs it first"))
      << checked.m_err;
  EXPECT_FALSE(fs::exists(path("ran")));
  EXPECT_EQ(tyissue({"build", path("i")}).m_status, 0);
  EXPECT_TRUE(fs::exists(path("ran")));
  // Removed so that a run by the next check would show. That check now passes, since the build
  // before it ran the generator.
  fs::remove(path("ran"));
  EXPECT_EQ(tyissue({"check", path("i")}).m_status, 0);
  EXPECT_FALSE(fs::exists(path("ran")));
}

TEST_F(hostile_issue, files_nothing_uses_do_not_matter) {
  // A FIFO the build would use is refused, not waited on or passed over.
  const struct {
    const char *m_file, *m_said;
  } fifos[] = {
      {"i/transparent.txt", ": error: is a FIFO, not a list of pictures"},
      {"i/2meat/theme.toml", ": error: is a FIFO, not a file"},
      {"i/0about/start.md", ": error: is a FIFO, not a file; the issue uses "
                            "'0about/start.tbm', which it would give"},
  };
  for (const auto& f : fifos) {
    SCOPED_TRACE(f.m_file);
    // The real file waits outside the issue while a FIFO takes its name, and is put back at the
    // end of the pass, so each case changes one file only.
    fs::rename(path(f.m_file), path("saved"));
    // Opening a FIFO for reading normally blocks until a writer comes, and none does here. A build
    // that opened it that way would end by its alarm and not with status 1.
    ASSERT_EQ(mkfifo(path(f.m_file).c_str(), 0600), 0);
    const child_result fifo = tyissue({"build", path("i")});
    EXPECT_EQ(fifo.m_status, 1);
    EXPECT_TRUE(has(fifo.m_err, path(f.m_file) + f.m_said)) << fifo.m_err;
    // The picture a refused source would give must not be reported as an orphan on top of the real
    // error.
    EXPECT_FALSE(has(fifo.m_err, "made by no source")) << fifo.m_err;
    fs::remove(path(f.m_file));
    fs::rename(path("saved"), path(f.m_file));
  }
  // 200 MB (sparse) of an unrelated file, a FIFO and notes nobody lists.
  { std::ofstream big(path("i/0about/big.bin"), std::ios::binary); }
  // Extends the empty file to 209715200 bytes without writing them, so the test itself stays
  // quick.
  fs::resize_file(path("i/0about/big.bin"), 200u << 20);
  ASSERT_EQ(mkfifo(path("i/0about/pipe.ans").c_str(), 0600), 0);
  write("i/notes.txt", "\xe2\x80\x9cquotes\xe2\x80\x9d and \x01\n");
  const child_result r = tyissue({"build", path("i"), "-v"});
  EXPECT_EQ(r.m_status, 0) << r.m_err;
  // Even with -v, none of the unused files may cause a message on standard error.
  EXPECT_EQ(r.m_err, "");
}

TEST_F(hostile_issue, a_folder_without_menu_toml_is_refused_at_once) {
  write("notes/a.txt", "plain notes\n");
  write("notes/b.bin", std::string(4000, '\x01'));
  const child_result r = tyissue({"build", path("notes")});
  EXPECT_EQ(r.m_status, 1);
  // Compared whole, so that no complaint about the two files inside can slip in beside the one
  // error.
  EXPECT_EQ(r.m_err, path("notes") +
                         ": error: not an issue folder: no menu.toml; make one "
                         "with tyissue new DIR\ntyissue: the build failed with "
                         "1 error; no archive was written\n");
  EXPECT_FALSE(fs::exists(path("notes/build")));
}

TEST_F(hostile_issue, control_bytes_in_names_reach_no_terminal) {
  // The name holds terminal sequences that set the window title and clear the screen. As a link
  // out of the folder it is sure to be named in an error message.
  const std::string name = "i/0about/\x1b]0;owned\x07\x1b[2J.txt";
  fs::create_symlink("/etc/hostname", path(name));
  const child_result r = tyissue({"build", path("i")});
  EXPECT_EQ(r.m_status, 1);
  // Each control byte comes out as four printable characters, such as \x1b for the byte 27.
  EXPECT_TRUE(has(r.m_err, "0about/\\x1b]0;owned\\x07\\x1b[2J.txt: error:"))
      << r.m_err;
  // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be negative
  // and fail the comparison.
  for (char c : r.m_err)
    EXPECT_TRUE(c == '\n' || (unsigned char)c >= 0x20) << (int)c;
}

// Builds of one folder at once take turns: each succeeds, and the archive
// is whole.
TEST_F(hostile_issue, builds_of_one_folder_at_once) {
  const int c_builds = 6;
  std::vector<pid_t> pids;
  for (int i = 0; i < c_builds; i++) {
    const pid_t pid = fork();
    if (pid == 0) {
      // Each build writes to an error file of its own, as a shared one would be truncated by the
      // others.
      const child_result r =
          run({TYISSUE_PATH, "build", path("i"), "-q"},
              path("err" + std::to_string(i) + ".txt"), c_limited);
      // _exit leaves the forked copy of the test at once. Returning would run TearDown in the
      // child and delete the folder under the other builds.
      _exit(r.m_status == 0 && r.m_err.empty() ? 0 : 1);
    }
    pids.push_back(pid);
  }
  // Waits for every build before the error files and the archive are read.
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < c_builds; i++)
    EXPECT_EQ(read("err" + std::to_string(i) + ".txt"), "");
  EXPECT_EQ(
      run({TYAR_PATH, "verify", path("i/build/tessel.tya")}, path("verify.txt"))
          .m_status,
      0)
      << read("verify.txt");
  // The dot after the name matters: tessel.tya itself may stay, but no temporary neighbour such as
  // tessel.tya.1 may be left.
  for (const auto& e : fs::directory_iterator(path("i/build")))
    EXPECT_EQ(e.path().filename().string().find("tessel.tya."),
              std::string::npos)
        << e.path();
}

// A build longer than a second shows its progress on a terminal, on one
// line rewritten in place and cleared at the end; elsewhere, nothing.
TEST_F(hostile_issue, a_long_build_shows_its_progress_on_a_terminal) {
  const std::vector<std::string> commands[] = {
      {"build", path("i")}, {"watch", path("i"), "--builds", "1"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    // The sleep takes the build past one second. The trailing TOML comment differs by command, so
    // the second command does not find the issue.toml of the first.
    write("i/issue.toml",
          "generator = [\"sh\", \"-c\", \"sleep 1.2\"]\n# " + command[0]);
    int master = -1, terminal = -1;
    // The child gets the terminal end as its standard error, and the test reads what was shown
    // from the master end.
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    child_setting on_terminal = c_limited;
    on_terminal.m_err_fd = terminal;
    std::vector<std::string> argv = {TYISSUE_PATH};
    argv.insert(argv.end(), command.begin(), command.end());
    const child_result r = run(argv, path("err.txt"), on_terminal);
    // While this descriptor is open, the reads below would block once the output is drained
    // instead of ending the loop.
    close(terminal);
    // What it wrote waits in the terminal: the reads end once it is read.
    std::string shown;
    char buf[4096];
    // The global read has to be named with ::, since the fixture's own read hides it.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
      shown.append(buf, (size_t)n);
    close(master);
    EXPECT_EQ(r.m_status, 0) << shown;
    EXPECT_TRUE(has(shown, "\r\x1b[Ktyissue: articles 1 of ")) << shown;
    EXPECT_FALSE(has(shown, "reading the sources")) << shown;
    // A newline would leave old progress on the screen: each update returns to the line's start
    // with \r and clears it with \x1b[K.
    EXPECT_FALSE(has(shown, "\n")) << shown;
    // Guards the substr below, whose start would wrap around for a shorter text.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K") << shown;
  }

  // The counterpart: a build just as long, with standard error in a file and -q given, writes
  // nothing.
  write("i/issue.toml", "generator = [\"sh\", \"-c\", \"sleep 1.1\"]\n");
  const child_result r = tyissue({"build", path("i"), "-q"});
  EXPECT_EQ(r.m_status, 0);
  EXPECT_EQ(r.m_err, "");
}

} // namespace
