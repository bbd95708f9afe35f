#include "tyar/tyar_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/tool_text.h"
#include "resource_manager.h"
#include "support/tool_run.h"
#include "tyar/tyar_cli.h"

namespace {

namespace fs = std::filesystem;
using tyar_tool::bytes_t;

bytes_t bytes_of(const std::string& s) { return bytes_t(s.begin(), s.end()); }

// The generator's sequence is fixed by the C++ standard, so the same size and seed give the same
// bytes in each run. The cast keeps the low eight bits of each number.
bytes_t random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  bytes_t b(n);
  for (auto& c : b)
    c = (unsigned char)gen();
  return b;
}

// Makes one shell word of any text by putting it in single quotes. A single quote inside closes
// the word, adds an escaped quote and opens it again: a'b becomes 'a'\''b'.
std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// What a run of the tool left behind. By the tests here, status 0 is success, possibly with
// warnings in err, 1 is a failure or a damaged archive and 2 is a usage error; shell() adds -1 for
// a command that did not exit normally.
struct run_result {
  int status;
  std::string out, err;
};

class tyar_tool_test : public testing::Test {
public:
  void SetUp() override {
    std::string tmpl = testing::TempDir() + "tyar-tool-XXXXXX";
    // mkdtemp creates the folder and writes its final name over the X's in place, so it needs a
    // writable buffer and tmpl holds the real path afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    m_dir = tmpl;
    // The tool runs in-process on names relative to the test's folder.
    m_old_dir = fs::current_path();
    fs::current_path(m_dir);
  }
  void TearDown() override {
    // This runs after each test, including those that never set the reader up and the budget test
    // that has already torn it down, so teardown has to bear being called with nothing loaded.
    resource_manager::teardown();
    // The current directory belongs to the whole process. It must be put back before the folder is
    // deleted, or the next test would start in a folder that no longer exists.
    fs::current_path(m_old_dir);
    fs::remove_all(m_dir);
  }

  fs::path at(const std::string& rel) const { return m_dir / rel; }

  // Creates missing parent folders and replaces an existing file. Empty content still creates the
  // file, which the sample tree uses for assets/empty. The stream is closed on return, so the
  // bytes are in place before the tool runs.
  void write(const std::string& rel, const bytes_t& b) {
    fs::create_directories(at(rel).parent_path());
    std::ofstream f(at(rel), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
  }
  // A file that cannot be opened reads as empty rather than failing, so a comparison with
  // non-empty content also proves that the file exists.
  bytes_t read(const std::string& rel) const {
    std::ifstream f(at(rel), std::ios::binary);
    return bytes_t(std::istreambuf_iterator<char>(f), {});
  }

  // Runs tyar's entry point in the test's folder.
  run_result tyar(const std::vector<std::string>& args,
                  const std::string& input = "") {
    tessel_test::tool_result r = tessel_test::run_tool(tyar_main, args, input);
    return {r.m_status, r.m_out, r.m_err};
  }

  // Runs a shell command line in the test's folder, "TYAR" standing for
  // the built tool. A run that hangs, say on a FIFO, is stopped and fails
  // with status 124 instead of stalling the test.
  run_result shell(const std::string& line) {
    std::string cmd = "cd " + quote(m_dir.string()) + " && (";
    for (size_t i = 0; i < line.size(); ++i)
      if (line.compare(i, 4, "TYAR") == 0) {
        // The replacement is made wherever the four letters occur, even inside a word. "TYAR list
        // -" becomes "timeout 30 '<path>' list -"; the loop's own increment skips the fourth
        // letter.
        cmd += "timeout 30 " + quote(TYAR_PATH);
        i += 3;
      } else {
        cmd += line[i];
      }
    // The parentheses make the redirections cover the whole line, so both sides of a pipe are
    // captured. A redirection inside the line still wins for its own command, as with /dev/full
    // below.
    cmd += ") >.out 2>.err";
    int status = system(cmd.c_str());
    run_result r;
    // system() returns a wait status, not an exit code. For a pipeline the shell passes on the
    // status of its last command.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    bytes_t out = read(".out"), err = read(".err");
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    // Both captures lie in the test's folder, where expect_folder would count them as leftovers.
    fs::remove(at(".out"));
    fs::remove(at(".err"));
    return r;
  }

  // Every file below rel, by its '/'-separated name relative to rel.
  std::map<std::string, bytes_t> tree(const std::string& rel) const {
    // Folders do not show up in the result, so an empty one makes no difference to a comparison.
    // The keys are relative to rel, while read() wants names relative to the test's folder, hence
    // the two conversions. A missing rel makes the iterator throw.
    std::map<std::string, bytes_t> files;
    for (const auto& e : fs::recursive_directory_iterator(at(rel)))
      if (e.is_regular_file())
        files[e.path().lexically_relative(at(rel)).generic_string()] =
            read(e.path().lexically_relative(m_dir).string());
    return files;
  }

  // Creates a tree of files below "tree" and returns it.
  std::map<std::string, bytes_t> sample_tree() {
    // The set covers the edges: an empty resource, one of the largest size allowed (65535 bytes),
    // names in subfolders, and two names chosen to have the same hash.
    std::map<std::string, bytes_t> files = {
        {"menu.cfg", bytes_of("CFmn menu")},
        {"0about/submenu.cfg", bytes_of("CFsm about")},
        {"assets/intro.tbm", random_bytes(5000, 1)},
        {"assets/empty", {}},
        {"max.bin", random_bytes(65535, 2)},
        {"art/abc.tbm", bytes_of("collides A")},
        {"art/b`d.tbm", bytes_of("collides B")},
    };
    // The pictures have sizes 100 to 139 and seeds 10 to 49, so no two are alike and a mixed-up
    // entry shows as wrong bytes. With the seven files above they make 47 resources, a number the
    // verify test relies on.
    for (int i = 0; i < 40; i++)
      files["gallery/pic" + std::to_string(i) + ".tbm"] =
          random_bytes(100 + i, 10 + i);
    for (const auto& [name, bytes] : files)
      write("tree/" + name, bytes);
    return files;
  }

  // Packs "one" and "two" into `name`; its bytes and their layout.
  void two_resources(const std::string& name, bytes_t* b, tyar::layout* a) {
    write("tree/one", bytes_of("first"));
    write("tree/two", bytes_of("second"));
    ASSERT_EQ(tyar({"create", name, "-C", "tree", "."}).status, 0);
    *b = read(name);
    ASSERT_EQ(tyar_tool::check_loadable(*b, a), "");
  }

  // Nothing but the listed entries is left in the test folder.
  void expect_folder(const std::vector<std::string>& names) {
    // Looks at the top level only, but hidden names count too, so a forgotten temporary file is
    // found. Both lists are sorted because a directory is read in no particular order.
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(m_dir))
      found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    std::vector<std::string> want = names;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(found, want);
  }

  fs::path m_dir;
  fs::path m_old_dir;
};

TEST_F(tyar_tool_test, a_packed_tree_loads_in_the_reader_byte_for_byte) {
  auto files = sample_tree();
  // Guards the test data: if the two names stopped colliding, the lookups below would no longer
  // show that the reader tells entries with equal hashes apart by name.
  ASSERT_EQ(fletcher16_str("art/abc.tbm"), fletcher16_str("art/b`d.tbm"));
  run_result r = tyar({"create", "out.tya", "-C", "tree", "."});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::string path = at("out.tya").string();
  // Whatever the reader prints while loading is caught and dropped to keep the test output
  // readable.
  testing::internal::CaptureStderr();
  resource_manager::setup(imstring(path.c_str()));
  testing::internal::GetCapturedStderr();
  for (const auto& [name, bytes] : files) {
    immutable data;
    segsize_t size =
        resource_manager::fetch_data(imstring(name.c_str()), &data);
    ASSERT_TRUE(data) << name;
    const unsigned char* p = static_cast<const unsigned char*>(data.data());
    EXPECT_EQ(bytes_t(p, p + size), bytes) << name;
  }
  immutable data;
  // Two near misses must not be found: a stored name short of its last letter, and a name with the
  // -C folder in front, which create must not store.
  EXPECT_EQ(resource_manager::fetch_data(imstring("menu.cf"), &data),
            SEGSIZE_INVALID);
  EXPECT_EQ(resource_manager::fetch_data(imstring("tree/menu.cfg"), &data),
            SEGSIZE_INVALID);
  // Neither miss may leave anything in data.
  EXPECT_FALSE(data);

  // Room to spare in the bins, and no window larger than needed.
  uint16_t bins = resource_manager::archive_hash_bin_count;
  // The bin count has to be a power of two, since bin numbers are wrapped by masking with bins -
  // 1. For 47 files, at least twice as many bins means 94 or more, so 128 is the smallest count
  // that will do.
  EXPECT_EQ(bins & (bins - 1), 0);
  EXPECT_GE(bins, 2 * files.size());
  std::vector<uint16_t> hashes;
  for (const auto& f : files)
    hashes.push_back(fletcher16_str(f.first.c_str()));
  std::vector<uint16_t> placed;
  // The archive's window is compared with what place() finds for the same hashes, so create may
  // not store a wider one, which would only make lookups probe more bins.
  EXPECT_EQ(resource_manager::archive_hash_neighbor_count,
            tyar_tool::place(hashes, bins, &placed));
  // The two colliding names start at the same bin and cannot share it, so a window of 1 is
  // impossible for this tree.
  EXPECT_GE(resource_manager::archive_hash_neighbor_count, 2);
}

TEST_F(tyar_tool_test, place_finds_the_smallest_window) {
  // Hashes given by their start bins (the hash with its bytes swapped).
  auto place = [](std::vector<uint16_t> starts, uint16_t bins) {
    // Swapping the bytes twice gives the first value back, so the same function turns a wanted
    // start bin into a hash that has it: 5 becomes 0x0500, and start_bin of that is 5 again.
    for (auto& s : starts)
      s = tyar::start_bin(s);
    std::vector<uint16_t> placed;
    uint16_t window = tyar_tool::place(starts, bins, &placed);
    std::vector<bool> seen(starts.size());
    for (uint16_t b = 0; b < bins; b++) {
      if (placed[b] == tyar::empty_bin)
        continue;
      // An entry may sit in one bin only; the count after the loop then proves that none was left
      // out.
      EXPECT_FALSE(seen[placed[b]]);
      seen[placed[b]] = true;
      // The distance is taken forwards and round the end of the table. An entry that starts at 7
      // and sits in bin 0 of 8 gives (0 - 7) & 7 = 1, which fits a window of 2.
      uint16_t distance =
          (uint16_t)((b - tyar::start_bin(starts[placed[b]])) & (bins - 1));
      EXPECT_LT(distance, window);
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), (long)starts.size());
    return window;
  };
  // Even with no entries the window is 1, not 0.
  EXPECT_EQ(place({}, 1), 1);
  EXPECT_EQ(place({0, 1, 2, 3}, 8), 1);
  // Three entries with one start bin need bins 5, 6 and 7, the last at distance 2.
  EXPECT_EQ(place({5, 5, 5}, 8), 3);
  EXPECT_EQ(place({7, 7}, 8), 2); // wraps to bin 0
  // A window of 2 would let starts 0 and 1 reach only bins 0 to 2, three places for four entries.
  EXPECT_EQ(place({0, 0, 1, 1}, 8), 3);
  // First come first served would need 3: the entry of bin 1 moves on.
  EXPECT_EQ(place({0, 1, 0}, 8), 2);
  // The extreme case: all bins are filled from one start, so the window is the whole table.
  EXPECT_EQ(place({1, 1, 1, 1, 1, 1, 1, 1}, 8), 8);
}

TEST_F(tyar_tool_test, the_same_inputs_give_the_same_bytes) {
  sample_tree();
  ASSERT_EQ(tyar({"create", "a.tya", "-C", "tree", "."}).status, 0);
  // Other order, other times, other spelling of the same paths.
  fs::last_write_time(at("tree/menu.cfg"),
                      fs::file_time_type::clock::now() - std::chrono::hours(5));
  // These arguments cover the same 47 files as "." does. Equal bytes mean that entries are put in
  // an order of their own, that file times are not stored, and that "./" and trailing slashes are
  // dropped from names.
  ASSERT_EQ(tyar({"create", "b.tya", "-C", "tree/", "menu.cfg", "gallery/",
                  "./max.bin", "art", "assets", "0about"})
                .status,
            0);
  EXPECT_EQ(read("a.tya"), read("b.tya"));
}

TEST_F(tyar_tool_test, every_resource_ends_before_the_end_of_the_data_area) {
  write("tree/x", bytes_of("x"));
  ASSERT_EQ(tyar({"create", "out.tya", "-C", "tree", "x"}).status, 0);
  bytes_t b = read("out.tya");
  tyar::layout a;
  ASSERT_EQ(tyar_tool::check_loadable(b, &a), "");
  // The comparison is strict: at least one byte of the data area must follow the last resource.
  // The budget test further down counts this byte too.
  EXPECT_LT(a.toc[0].file_offset + a.toc[0].file_size, a.data_size);
  EXPECT_EQ(a.data_offset + a.data_size, b.size());
  // The alignment to 16 holds for the position in the whole file, not just within the data area.
  EXPECT_EQ((a.data_offset + a.toc[0].file_offset) % 16, 0u);
}

TEST_F(tyar_tool_test, list_shows_size_offset_and_name) {
  write("tree/b", bytes_of("bbb"));
  write("tree/a/c", bytes_of("cc"));
  ASSERT_EQ(tyar({"create", "out.tya", "-C", "tree", "."}).status, 0);
  tyar::layout a;
  bytes_t b = read("out.tya");
  ASSERT_EQ(tyar_tool::check_loadable(b, &a), "");
  char want[200];
  // Entries are stored by name, so a/c is entry 0 although b was written first. The offset shown
  // counts from the start of the file, which is why data_offset is added.
  snprintf(want, sizeof want, "%8u %8u  a/c\n%8u %8u  b\n", 2u,
           a.data_offset + a.toc[0].file_offset, 3u,
           a.data_offset + a.toc[1].file_offset);
  run_result r = tyar({"list", "out.tya"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, want);
  r = tyar({"list", "-l", "out.tya"});
  EXPECT_EQ(r.status, 0);
  // Two resources give four bins, in line with the rule of at least two bins for each resource.
  EXPECT_NE(r.out.find("hash: 4 bins, neighbour count " +
                       std::to_string(a.hash_neighbor_count) + "\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  a/c\n"), std::string::npos);
}

TEST_F(tyar_tool_test, verify_accepts_what_create_makes) {
  sample_tree();
  ASSERT_EQ(tyar({"create", "out.tya", "-C", "tree", "."}).status, 0);
  run_result r = tyar({"verify", "out.tya"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "out.tya: ok, 47 resources, " +
                       std::to_string(fs::file_size(at("out.tya"))) +
                       " bytes\n");
}

TEST_F(tyar_tool_test, verify_finds_damage) {
  write("tree/one", bytes_of("first"));
  write("tree/two", bytes_of("second"));
  ASSERT_EQ(tyar({"create", "good.tya", "-C", "tree", "."}).status, 0);
  const bytes_t good = read("good.tya");
  tyar::layout a;
  ASSERT_EQ(tyar_tool::check_loadable(good, &a), "");
  // Entry 0 is "one", since entries are sorted by name.
  const uint32_t first_data = a.data_offset + a.toc[0].file_offset;
  // The layout holds the bins as a pointer into the archive block. The difference is their byte
  // offset, which is equally valid in the damaged copies.
  const uint32_t hash_offset =
      (uint32_t)((const unsigned char*)a.hash - a.block);
  const uint16_t bins = a.hash_bin_count;

  // Each case damages its own copy of the good archive and names the finding that verify must
  // report. The message is looked for anywhere in the error output, so further findings do not
  // matter. The last byte of the file can serve as padding because no resource reaches the end of
  // the data area.
  struct {
    const char* what;
    std::function<void(bytes_t*)> damage;
    const char* message;
  } cases[] = {
      {"resource byte", [&](bytes_t* b) { (*b)[first_data] ^= 1; },
       "entry 0: 'one' check value"},
      {"closing entry", [&](bytes_t* b) { (*b)[72 + 32 + 4] ^= 1; },
       "table of contents check value"},
      {"archive byte in the padding",
       [&](bytes_t* b) { (*b)[b->size() - 1] ^= 1; }, "archive check value"},
      {"header", [&](bytes_t* b) { (*b)[60] ^= 1; }, "header check value"},
      {"bin moved out of the window",
       [&](bytes_t* b) {
         // Finds the bin that holds entry 0. The loop needs no bound, because a loadable archive
         // has each entry in some bin.
         uint16_t from = 0;
         while (a.hash[from].toc_index != 0)
           from++;
         // Probes 0 to hash_neighbor_count - 1 are the ones a lookup makes, so this probe is the
         // first bin beyond the window.
         uint16_t to = tyar::probe_bin(fletcher16_str("one"),
                                       a.hash_neighbor_count, bins);
         // A bin is four bytes and is swapped whole. Entry 0 therefore stays in the table, intact
         // but where a lookup of its name no longer gets to.
         for (int i = 0; i < 4; i++)
           std::swap((*b)[hash_offset + 4 * from + i],
                     (*b)[hash_offset + 4 * to + i]);
       },
       "entry 0: 'one' is not reachable through the hash bins"},
      {"not an archive", [](bytes_t* b) { (*b)[0] = 'X'; }, "bad header magic"},
      {"cut short", [](bytes_t* b) { b->resize(71); },
       "smaller than the 72-byte TYAR header"},
      {"too large to load", [](bytes_t* b) { b->resize(1048576); },
       "1048576 bytes, above the 1048575 bytes the reader can load"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bytes_t b = good;
    c.damage(&b);
    write("bad.tya", b);
    run_result r = tyar({"verify", "bad.tya"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string("tyar: bad.tya: ") + c.message),
              std::string::npos)
        << r.err;
  }
}

TEST_F(tyar_tool_test, create_refuses_what_the_reader_could_not_load) {
  struct {
    const char* what;
    std::function<void(tyar_tool_test*)> make;
    std::vector<std::string> paths;
    const char* message;
  } cases[] = {
      {"a resource over 65535 bytes",
       [](tyar_tool_test* t) { t->write("tree/big", bytes_t(65536, 1)); },
       {"big"},
       "tyar: tree/big: 65536 bytes, more than the 65535 bytes allowed"},
      {"duplicate names",
       [](tyar_tool_test* t) { t->write("tree/a", bytes_of("a")); },
       {"a", "./a"},
       "tyar: out.tya: 'a': duplicate name"},
      {"above the memory budget",
       [](tyar_tool_test* t) {
         // Seven times 60000 is 420000 bytes: above the budget of 393216 but well below 1 MB, so
         // the budget message is the one that must appear.
         for (int i = 0; i < 7; i++)
           t->write("tree/f" + std::to_string(i), bytes_t(60000, 1));
       },
       {"."},
       "above the reader's memory budget of 393216 bytes"},
      {"above 1 MB",
       [](tyar_tool_test* t) {
         // Seventeen times 65535 is 1114095 bytes, beyond the 1048575 that the reader can ever
         // load, though each resource alone is within its limit.
         for (int i = 0; i < 17; i++)
           t->write("tree/f" + std::to_string(i), bytes_t(65535, 1));
       },
       {"."},
       "above 1 MB (1048575 bytes), which the reader can never load"},
      {"names beyond 64 KB",
       [](tyar_tool_test* t) {
         // Starting at 1000 gives each number four digits, so each name has 224 characters. 300 of
         // them make 67200 bytes of names, over the limit of 65535, while the data is only 300
         // bytes.
         for (int i = 0; i < 300; i++)
           t->write("tree/" + std::to_string(1000 + i) + std::string(220, 'n'),
                    bytes_of("x"));
       },
       {"."},
       "beyond the 65535 bytes (64 KB)"},
      {"a path outside the root",
       [](tyar_tool_test* t) { t->write("outside", bytes_of("o")); },
       {"../outside"},
       "tyar: ../outside: lies outside the -C folder"},
      {"an absolute path",
       [](tyar_tool_test* t) { t->write("tree/a", bytes_of("a")); },
       {"/etc/hostname"},
       "tyar: /etc/hostname: lies outside the -C folder"},
      {"a missing path",
       [](tyar_tool_test*) {},
       {"nothing"},
       "tyar: tree/nothing:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one test folder, so what the case before wrote has to go first. The empty
    // tree folder is then made anew, so that the missing-path case fails on the path and not on
    // the -C folder.
    fs::remove_all(at("tree"));
    fs::remove_all(at("outside"));
    fs::create_directory(at("tree"));
    c.make(this);
    std::vector<std::string> args = {"create", "out.tya", "-C", "tree"};
    args.insert(args.end(), c.paths.begin(), c.paths.end());
    run_result r = tyar(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("out.tya")));
    // A refusal must not leave a partly written file either, under any name that contains
    // ".out.tya".
    for (const auto& e : fs::directory_iterator(m_dir))
      EXPECT_EQ(e.path().filename().string().find(".out.tya"),
                std::string::npos);
  }
}

TEST_F(tyar_tool_test, an_archive_of_exactly_the_memory_budget_loads) {
  // Five full resources and a sixth that brings the file to the budget:
  // the header, TOC and bins do not depend on the sizes.
  std::vector<tyar_tool::resource> resources;
  for (char c = 'a'; c <= 'f'; c++)
    resources.push_back({std::string(1, c), bytes_t(65535, (unsigned char)c)});
  // The first build is made with one byte in the last resource, only to learn data_offset, which
  // the final size depends on.
  resources.back().bytes.resize(1);
  bytes_t b;
  std::string error;
  ASSERT_TRUE(tyar_tool::try_build(resources, &b, &error)) << error;
  tyar::layout a;
  ASSERT_EQ(tyar_tool::check_loadable(b, &a), "");
  // Each full resource of 65535 bytes takes 65536 with its alignment, and the final 1 is the byte
  // that must follow the last resource. As the budget is 6 * 65536, last comes to 65535 -
  // data_offset, which is within the limit for one resource.
  const uint32_t last =
      tyar_tool::reader_memory_budget - a.data_offset - 5 * 65536 - 1;
  resources.back().bytes.assign(last, 'f');
  ASSERT_TRUE(tyar_tool::try_build(resources, &b, &error)) << error;
  EXPECT_EQ(b.size(), tyar_tool::reader_memory_budget);

  write("budget.tya", b);
  std::string path = at("budget.tya").string();
  testing::internal::CaptureStderr();
  resource_manager::setup(imstring(path.c_str()));
  testing::internal::GetCapturedStderr();
  immutable data;
  EXPECT_EQ(resource_manager::fetch_data(imstring("f"), &data), last);
  resource_manager::teardown();

  // One byte more must tip it over, which shows that the limit is exact on both sides.
  resources.back().bytes.push_back('f');
  EXPECT_FALSE(tyar_tool::try_build(resources, &b, &error));
  EXPECT_NE(error.find("above the reader's memory budget of 393216 bytes"),
            std::string::npos)
      << error;
}

TEST_F(tyar_tool_test, create_keeps_an_old_archive_when_refusing) {
  write("tree/a", bytes_of("a"));
  ASSERT_EQ(tyar({"create", "out.tya", "-C", "tree", "a"}).status, 0);
  bytes_t before = read("out.tya");
  // The new file is over the 65535-byte limit, so the second create fails after a good archive
  // already exists under that name.
  write("tree/big", bytes_t(70000, 0));
  EXPECT_EQ(tyar({"create", "out.tya", "-C", "tree", "."}).status, 1);
  EXPECT_EQ(read("out.tya"), before);
  expect_folder({"out.tya", "tree"});
}

TEST_F(tyar_tool_test, create_skips_the_archive_itself) {
  write("tree/a", bytes_of("a"));
  ASSERT_EQ(tyar({"create", "tree/out.tya", "-C", "tree", "."}).status, 0);
  // Only now does the tree contain the archive, so only this run meets it. Skipping it is a
  // warning and leaves the status at 0.
  run_result r = tyar({"create", "tree/out.tya", "-C", "tree", "."});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("is the archive itself, not packed"), std::string::npos);
  EXPECT_EQ(tyar({"list", "tree/out.tya"}).out.find("out.tya"),
            std::string::npos);
}

TEST_F(tyar_tool_test, extract_writes_the_tree_back) {
  auto files = sample_tree();
  ASSERT_EQ(tyar({"create", "out.tya", "-C", "tree", "."}).status, 0);
  fs::create_directory(at("all"));
  run_result r = tyar({"extract", "out.tya", "-C", "all"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tree("all"), files);

  fs::create_directory(at("some"));
  ASSERT_EQ(
      tyar({"extract", "out.tya", "menu.cfg", "art/b`d.tbm", "-C", "some"})
          .status,
      0);
  std::map<std::string, bytes_t> some = {{"menu.cfg", files["menu.cfg"]},
                                         {"art/b`d.tbm", files["art/b`d.tbm"]}};
  EXPECT_EQ(tree("some"), some);

  // An existing file is replaced whole.
  write("some/menu.cfg", bytes_of("older and longer content"));
  ASSERT_EQ(tyar({"extract", "out.tya", "menu.cfg", "-C", "some"}).status, 0);
  EXPECT_EQ(read("some/menu.cfg"), files["menu.cfg"]);

  // A missing name is reported; the others are still written, into a
  // -C folder made for them.
  r = tyar({"extract", "out.tya", "menu.cfg", "no/such", "-C", "new/dir"});
  // Even though the rest was extracted, one missing name makes the whole run fail with 1.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tyar: out.tya: 'no/such' is not in the archive\n");
  EXPECT_EQ(read("new/dir/menu.cfg"), files["menu.cfg"]);
}

TEST_F(tyar_tool_test, extract_takes_folder_names_as_tar_does) {
  auto files = sample_tree();
  ASSERT_EQ(tyar({"create", "out.tya", "-C", "tree", "."}).status, 0);
  // A folder name picks all that lies below it, with or without the slash. A slash after a plain
  // file name is accepted, and a file named both directly and through its folder is no error.
  struct {
    std::vector<std::string> names;
    std::vector<std::string> want;
  } cases[] = {
      {{"art"}, {"art/abc.tbm", "art/b`d.tbm"}},
      {{"art/"}, {"art/abc.tbm", "art/b`d.tbm"}},
      {{"assets", "menu.cfg"},
       {"assets/empty", "assets/intro.tbm", "menu.cfg"}},
      {{"menu.cfg/"}, {"menu.cfg"}},
      {{"art", "art/abc.tbm"}, {"art/abc.tbm", "art/b`d.tbm"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names[0]);
    // The target is removed before each case, so that files picked by an earlier case cannot hide
    // a missing one.
    fs::remove_all(at("x"));
    std::vector<std::string> args = {"extract", "out.tya", "-C", "x"};
    args.insert(args.end(), c.names.begin(), c.names.end());
    run_result r = tyar(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, bytes_t> want;
    for (const std::string& n : c.want)
      want[n] = files[n];
    EXPECT_EQ(tree("x"), want);
  }
  // A prefix that is not a whole folder name picks nothing.
  run_result r = tyar({"extract", "out.tya", "-C", "y", "ar"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tyar: out.tya: 'ar' is not in the archive\n");
}

TEST_F(tyar_tool_test, extract_writes_no_damaged_entry) {
  bytes_t b;
  tyar::layout a;
  ASSERT_NO_FATAL_FAILURE(two_resources("good.tya", &b, &a));
  b[a.data_offset + a.toc[0].file_offset] ^= 1; // "first" becomes "girst"
  write("bad.tya", b);

  run_result r = tyar({"extract", "bad.tya", "-C", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tyar: bad.tya: 'one' is damaged (check value"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(at("out/one")));
  EXPECT_EQ(read("out/two"), bytes_of("second")); // the others go on

  r = tyar({"extract", "bad.tya", "-C", "forced", "--no-check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "tyar: forced/one: warning: written although damaged\n");
  EXPECT_EQ(read("forced/one"), bytes_of("girst"));
}

TEST_F(tyar_tool_test, a_failed_entry_does_not_stop_the_others) {
  write("tree/a", bytes_of("a"));
  write("tree/b", bytes_of("b"));
  write("tree/c", bytes_of("c"));
  ASSERT_EQ(tyar({"create", "out.tya", "-C", "tree", "."}).status, 0);
  // A folder with the name of entry b stands in the way, between two entries that can be written.
  fs::create_directories(at("target/b"));
  run_result r = tyar({"extract", "out.tya", "-C", "target", "-v"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tyar: target/b: exists and is a folder\n");
  // With -v a name is printed only for a resource that was really written, so b is absent.
  EXPECT_EQ(r.out, "a\nc\n");
  EXPECT_EQ(read("target/a"), bytes_of("a"));
  EXPECT_EQ(read("target/c"), bytes_of("c"));
}

TEST_F(tyar_tool_test, a_double_dash_ends_the_options) {
  write("-v", bytes_of("dash"));
  run_result r = tyar({"create", "out.tya", "--", "-v"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ""); // -v was a file, not the option
  r = tyar({"extract", "out.tya", "-C", "x", "--", "-v"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("x/-v"), bytes_of("dash"));
}

TEST_F(tyar_tool_test, verbose_names_what_is_packed_and_listed) {
  write("tree/b", bytes_of("b"));
  write("tree/a/x", bytes_of("x"));
  run_result r = tyar({"create", "-v", "out.tya", "-C", "tree", "."});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a/x\nb\n");
  EXPECT_EQ(tyar({"list", "-v", "out.tya"}).out,
            tyar({"list", "-l", "out.tya"}).out);
}

TEST_F(tyar_tool_test, create_skips_symbolic_links_unless_asked) {
  write("secret", bytes_of("outside"));
  write("tree/real", bytes_of("inside"));
  write("tree/sub/deep", bytes_of("deep"));
  // The links cover five kinds: to a file outside the packed folder, to a file inside it, upwards
  // to a folder being packed, to a sibling folder, and to nothing.
  fs::create_symlink(at("secret"), at("tree/leak"));
  fs::create_symlink("real", at("tree/alias"));
  fs::create_symlink("..", at("tree/sub/up")); // a loop once followed
  fs::create_directory_symlink("sub", at("tree/subalias"));
  fs::create_symlink("nothing", at("tree/dangling"));

  run_result r = tyar({"create", "plain.tya", "-C", "tree", "."});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* link : {"tree/leak", "tree/alias", "tree/sub/up",
                           "tree/subalias", "tree/dangling"})
    EXPECT_NE(r.err.find(std::string("tyar: ") + link +
                         ": warning: is a symbolic link, not followed"),
              std::string::npos)
        << link << "\n"
        << r.err;
  r = tyar({"list", "plain.tya"});
  EXPECT_EQ(r.out.find("leak"), std::string::npos) << r.out;
  // Searching for "alias" rules out both the alias file and the subalias folder.
  EXPECT_EQ(r.out.find("alias"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  real\n"), std::string::npos) << r.out;

  r = tyar({"create", "follow.tya", "-C", "tree", "-L", "."});
  EXPECT_EQ(r.status, 0) << r.err;
  // With -L the links inside the tree are followed, and the other three kinds are skipped with a
  // warning and status 0. The upward link is reported twice, because sub is entered once under its
  // own name and once as subalias.
  EXPECT_EQ(r.err,
            "tyar: tree/dangling: warning: is a symbolic link to nothing, "
            "skipped\n"
            "tyar: tree/leak: warning: is a symbolic link to a place outside "
            "the folder, not followed\n"
            "tyar: tree/sub/up: warning: leads back into a folder being "
            "packed, not followed\n"
            "tyar: tree/subalias/up: warning: leads back into a folder being "
            "packed, not followed\n");
  fs::create_directory(at("out"));
  ASSERT_EQ(tyar({"extract", "follow.tya", "-C", "out"}).status, 0);
  std::map<std::string, bytes_t> want = {{"alias", bytes_of("inside")},
                                         {"real", bytes_of("inside")},
                                         {"sub/deep", bytes_of("deep")},
                                         {"subalias/deep", bytes_of("deep")}};
  EXPECT_EQ(tree("out"), want);
}

TEST_F(tyar_tool_test, folders_given_with_minus_C_must_exist_for_create) {
  write("a", bytes_of("a"));
  run_result r = tyar({"create", "out.tya", "-C", "nowhere", "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tyar: nowhere: no such folder (given with -C)\n");
  // Here "a" exists but is a file, which gets a message different from that of a missing folder.
  r = tyar({"create", "out.tya", "-C", "a", "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tyar: a: not a folder (given with -C)\n");
  // Without -C a missing path is named as it was typed.
  r = tyar({"create", "out.tya", "nothing"});
  EXPECT_EQ(r.err, "tyar: nothing: No such file or directory\n");
}

TEST_F(tyar_tool_test, a_dash_is_the_archive_on_a_stream) {
  write("tree/a", bytes_of("alpha"));
  write("tree/b/c", bytes_of("gamma"));
  run_result made = tyar({"create", "-", "-C", "tree", "."});
  ASSERT_EQ(made.status, 0) << made.err;
  // The captured output is the archive itself. Its zero bytes survive because std::string keeps a
  // length, and bytes_of copies by that length.
  write("file.tya", bytes_of(made.out));
  EXPECT_EQ(tyar({"list", "-"}, made.out).out, tyar({"list", "file.tya"}).out);
  run_result r = tyar({"verify", "-"}, made.out);
  EXPECT_EQ(r.status, 0) << r.err;
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(r.out.rfind("standard input: ok, 2 resources", 0), 0u) << r.out;
  r = tyar({"extract", "-", "-C", "out"}, made.out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("out/b/c"), bytes_of("gamma"));
  r = tyar({"list", "-"}, "junk");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("tyar: standard input: not a loadable archive", 0), 0u)
      << r.err;
  expect_folder({"file.tya", "out", "tree"}); // and no file named "-"
}

// An archive whose entry names are patched after writing, to make names
// the writer refuses.
bytes_t archive_with_names(const std::vector<std::string>& names) {
  std::vector<tyar_tool::resource> resources;
  for (size_t i = 0; i < names.size(); i++)
    resources.push_back(
        {"p/" + std::to_string(i) + std::string(names[i].size() - 3, 'x'),
         bytes_of("evil")});
  bytes_t b;
  std::string error;
  EXPECT_TRUE(tyar_tool::try_build(resources, &b, &error)) << error;
  tyar::layout a;
  EXPECT_EQ(tyar_tool::check_loadable(b, &a), "");
  for (uint16_t i = 0; i < a.toc_entry_count; i++) {
    std::string stored = tyar::entry_name(a, i);
    // Entries are stored in name order, so the digit at position 2 of the stored name tells which
    // wanted name belongs to this entry.
    size_t which = (size_t)std::stoul(stored.substr(2, 1));
    // name_offset counts from the start of the table of contents, not of the file. Only bytes are
    // overwritten and b is not resized, so the layout's pointers into it stay valid while the loop
    // reads on.
    memcpy(&b[a.toc_offset + a.toc[i].name_offset], names[which].data(),
           names[which].size());
  }
  return b;
}

TEST_F(tyar_tool_test, extract_never_writes_outside_the_target) {
  fs::create_directory(at("target"));
  // The absolute name points into the test's own folder, as do the two that climb out of target. A
  // file written through any of them would show up in expect_folder.
  std::string absolute = (m_dir / "absolute").string();
  for (const std::string& name :
       {std::string("../escaped"), std::string("a/../../up"), absolute,
        std::string("a//b"), std::string("./dot")}) {
    SCOPED_TRACE(name);
    write("bad.tya", archive_with_names({"fine", name}));
    run_result r = tyar({"extract", "bad.tya", "-C", "target"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("refusing to extract '" + name + "'"),
              std::string::npos)
        << r.err;
    expect_folder({"bad.tya", "target"});
    // The harmless entry "fine" must be absent as well: names are checked for the whole archive
    // before the first file is created.
    EXPECT_TRUE(fs::is_empty(at("target"))); // refused before writing
  }
}

// An archive holding `name`, sound in every other respect: packed under a
// safe name of the same length and hash, renamed, its check values made
// again.
bytes_t sound_archive_named(const std::string& name) {
  const uint16_t want = fletcher16_str(name.c_str());
  std::string safe = name;
  // Printable characters but '/': 94 of them, so four reach every hash.
  for (uint64_t n = 0;
       !tyar_tool::is_safe_name(safe) || fletcher16_str(safe.c_str()) != want;
       n++) {
    EXPECT_LT(n, 100000000u) << "no name of that hash";
    if (n >= 100000000u)
      break;
    for (size_t i = 0, k = n; i < safe.size(); i++, k /= 94)
      safe[i] = (char)(k % 94 < 15 ? ' ' + k % 94 : '0' + k % 94 - 15);
  }
  bytes_t b;
  std::string error;
  EXPECT_TRUE(tyar_tool::try_build(
      {{"fine", bytes_of("1")}, {safe, bytes_of("evil")}}, &b, &error))
      << error;
  tyar::layout a;
  EXPECT_EQ(tyar_tool::check_loadable(b, &a), "");
  for (uint16_t i = 0; i < a.toc_entry_count; i++)
    if (tyar::entry_name(a, i) == safe)
      memcpy(&b[a.toc_offset + a.toc[i].name_offset], name.data(), name.size());
  tyar::archive_header_t h;
  memcpy(&h, b.data(), sizeof h);
  h.toc_check_value = tyar_tool::crc32_of(&b[h.toc_offset], h.toc_size);
  h.archive_check_value = h.header_check_value = 0;
  h.header_check_value =
      tyar_tool::crc32_of(reinterpret_cast<const unsigned char*>(&h), sizeof h);
  memcpy(b.data(), &h, sizeof h);
  h.archive_check_value = tyar_tool::crc32_of(b.data(), b.size());
  memcpy(b.data(), &h, sizeof h);
  return b;
}

// verify passes only what extract writes.
TEST_F(tyar_tool_test, verify_refuses_the_names_extract_refuses) {
  for (const std::string& name :
       {std::string("../up"), std::string("a//b"), std::string("./dot"),
        std::string("/abs"), std::string("o\x1bn")}) {
    SCOPED_TRACE(tool_text::escaped_controls(name));
    write("bad.tya", sound_archive_named(name));
    EXPECT_EQ(tyar({"list", "bad.tya"}).status, 0); // the rest is sound
    EXPECT_EQ(tyar({"extract", "bad.tya", "-C", "x"}).status, 1);
    const run_result r = tyar({"verify", "bad.tya"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("extract refuses the name '" +
                         tool_text::escaped_controls(name) + "'"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  }
}

// The reader ignores the check values, so a writer may record none: such
// an archive is not damaged, and says so.
TEST_F(tyar_tool_test, check_values_all_zero_are_not_recorded) {
  bytes_t b;
  tyar::layout a;
  ASSERT_NO_FATAL_FAILURE(two_resources("a.tya", &b, &a));
  for (size_t at : {offsetof(tyar::archive_header_t, archive_check_value),
                    offsetof(tyar::archive_header_t, header_check_value),
                    offsetof(tyar::archive_header_t, toc_check_value),
                    offsetof(tyar::archive_header_t, hash_bins_check_value)})
    memset(&b[at], 0, 4);
  for (uint16_t i = 0; i < a.toc_entry_count; i++)
    memset(&b[a.toc_offset + i * sizeof(tyar::toc_entry_t) +
              offsetof(tyar::toc_entry_t, file_check_value)],
           0, 4);
  write("zero.tya", b);
  run_result r = tyar({"list", "zero.tya"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("DAMAGED"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("one  check value not recorded\n"), std::string::npos)
      << r.out;
  r = tyar({"verify", "zero.tya"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("ok, 2 resources"), std::string::npos);
  EXPECT_NE(r.out.find("(check values not recorded)"), std::string::npos);
  r = tyar({"extract", "zero.tya", "-O"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "firstsecond");
  // One value left is a record: the others then show the damage.
  b[offsetof(tyar::archive_header_t, toc_check_value)] = 1;
  write("zero.tya", b);
  EXPECT_EQ(tyar({"list", "zero.tya"}).status, 1);
  EXPECT_EQ(tyar({"verify", "zero.tya"}).status, 1);
}

// add through a link writes the archive the link names, and the link
// stays a link.
TEST_F(tyar_tool_test, add_writes_through_a_link) {
  write("src/one", bytes_of("first"));
  write("src/two", bytes_of("second"));
  fs::create_directory(at("store"));
  ASSERT_EQ(tyar({"create", "store/a.tya", "-C", "src", "one"}).status, 0);
  fs::create_symlink("store/a.tya", at("link.tya"));
  fs::create_symlink("../link.tya", at("store/chain.tya"));
  run_result r = tyar({"add", "store/chain.tya", "-C", "src", "two"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(at("link.tya")));
  EXPECT_TRUE(fs::is_symlink(at("store/chain.tya")));
  EXPECT_EQ(tyar({"extract", "store/a.tya", "-O"}).out, "firstsecond");
  expect_folder({"link.tya", "src", "store"});
  // A link to nothing yet: the new archive is made where it points.
  fs::create_symlink("store/new.tya", at("later.tya"));
  ASSERT_EQ(tyar({"add", "later.tya", "-C", "src", "one"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(at("later.tya")));
  EXPECT_EQ(tyar({"extract", "store/new.tya", "-O"}).out, "first");
  fs::create_symlink("loop.tya", at("loop.tya"));
  r = tyar({"add", "loop.tya", "-C", "src", "one"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("loop.tya"), std::string::npos) << r.err;
}

TEST_F(tyar_tool_test, extract_does_not_follow_a_link_out_of_the_target) {
  fs::create_directory(at("target"));
  fs::create_directory(at("elsewhere"));
  // The link lies inside the target and has the name of the folder that entry sub/file needs, so a
  // plain open of target/sub/file would write into elsewhere.
  fs::create_directory_symlink(at("elsewhere"), at("target/sub"));
  write("tree/sub/file", bytes_of("data"));
  ASSERT_EQ(tyar({"create", "out.tya", "-C", "tree", "."}).status, 0);
  run_result r = tyar({"extract", "out.tya", "-C", "target"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("is a symbolic link; not extracting through it"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_empty(at("elsewhere")));
}

TEST_F(tyar_tool_test, commands_refuse_a_broken_archive) {
  write("junk.tya", bytes_of("not an archive at all"));
  for (const char* command : {"list", "extract", "verify"}) {
    SCOPED_TRACE(command);
    run_result r = tyar({command, "junk.tya"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tyar: junk.tya: "), std::string::npos);
  }
  run_result r = tyar({"list", "missing.tya"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "tyar: missing.tya: cannot open: No such file or directory\n");
}

// Renaming over a FIFO or a folder would replace it, and opening a FIFO to
// read waits for a writer: all are refused at once and left as they were.
TEST_F(tyar_tool_test, fifos_and_folders_are_refused_and_left_alone) {
  write("tree/a", bytes_of("a"));
  ASSERT_EQ(tyar({"create", "out.tya", "-C", "tree", "a"}).status, 0);
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0666), 0);
  fs::create_directory(at("folder"));
  fs::create_directory(at("target"));
  // This FIFO has the name of the archive's only entry, so the last case below meets it as an
  // output file.
  ASSERT_EQ(mkfifo(at("target/a").c_str(), 0666), 0);
  struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"list", "pipe"}, "tyar: pipe: not a regular file\n"},
      {{"verify", "pipe"}, "tyar: pipe: not a regular file\n"},
      {{"extract", "pipe", "-C", "target"}, "tyar: pipe: not a regular file\n"},
      {{"create", "pipe", "-C", "tree", "a"},
       "tyar: pipe: is not a regular file; give a file name\n"},
      {{"create", "folder", "-C", "tree", "a"},
       "tyar: folder: is a folder, not a file name\n"},
      {{"create", "folder/", "-C", "tree", "a"},
       "tyar: folder/: is a folder, not a file name\n"},
      {{"create", "new.tya", "pipe"}, "tyar: pipe: not a regular file\n"},
      {{"extract", "out.tya", "-C", "target"},
       "tyar: target/a: is not a regular file; give a file name\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    run_result r = tyar(c.args);
    EXPECT_EQ(r.status, 1); // 124 if it hung
    EXPECT_EQ(r.err, c.message);
  }
  // The type must still be FIFO: a rename over it would have left a regular file under the same
  // name.
  EXPECT_EQ(fs::status(at("pipe")).type(), fs::file_type::fifo);
  EXPECT_EQ(fs::status(at("target/a")).type(), fs::file_type::fifo);
  EXPECT_TRUE(fs::is_empty(at("folder")));
  expect_folder({"out.tya", "pipe", "folder", "target", "tree"});
  std::vector<std::string> in_target;
  for (const auto& e : fs::directory_iterator(at("target")))
    in_target.push_back(e.path().filename().string());
  // Nothing but the FIFO may be in the target, so no temporary file was left beside it.
  EXPECT_EQ(in_target, std::vector<std::string>{"a"});
}

TEST_F(tyar_tool_test, a_tree_holding_a_fifo_is_refused) {
  write("tree/a", bytes_of("a"));
  ASSERT_EQ(mkfifo(at("tree/pipe").c_str(), 0666), 0);
  // Unlike a symbolic link, which is skipped with a warning, a FIFO in the tree makes create fail
  // as a whole, although tree/a could have been packed.
  run_result r = tyar({"create", "out.tya", "-C", "tree", "."});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tyar: tree/pipe: not a regular file\n");
  expect_folder({"tree"});
}

// Through the built tool: a full disk under standard output, and archives
// through pipes both ways.
TEST_F(tyar_tool_test, the_tool_reports_a_full_output_and_reads_pipes) {
  write("tree/a", bytes_of("a"));
  ASSERT_EQ(tyar({"create", "out.tya", "-C", "tree", "a"}).status, 0);
  for (const char* command : {"list", "verify"}) {
    SCOPED_TRACE(command);
    // Each write to /dev/full fails as if the disk were full. The output may be buffered, so the
    // tool has to notice a failure that comes as late as the final flush.
    run_result r =
        shell(std::string("TYAR ") + command + " out.tya >/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tyar: cannot write to standard output\n");
  }
  // The status is that of the list command at the end of the pipe. A failed create would show
  // there too, as list would get no loadable archive.
  run_result r = shell("TYAR create - -C tree a | TYAR list -");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, tyar({"list", "out.tya"}).out);
}

TEST_F(tyar_tool_test, usage_errors) {
  // The cases are no command, a missing archive name, an unknown command, create without paths, an
  // option that belongs to another command (twice) and an unknown option.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{},
                                             {"list"},
                                             {"pack", "x.tya"},
                                             {"create", "x.tya"},
                                             {"create", "-l", "x.tya", "a"},
                                             {"verify", "-C", "d", "x.tya"},
                                             {"list", "x.tya", "--bogus"}}) {
    run_result r = tyar(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("\nTry 'tyar --help'.\n"), std::string::npos) << r.err;
  }
  run_result r = tyar({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: tyar create", 0), 0u);
  // Ties the help text to the readme: a help line that the readme lacks is returned and shown in
  // the failure.
  EXPECT_EQ(tessel_test::help_lines_missing_from_readme(r.out),
            std::vector<std::string>{});
  for (const char* command : {"create", "list", "extract", "verify"})
    EXPECT_EQ(tyar({command, "-h"}).out, r.out);
}

} // namespace

// What tar users expect: streams, adding, marks for damage, duplicate
// names refused and control bytes escaped.
TEST_F(tyar_tool_test, tar_habits_stream_add_mark_and_escape) {
  // The length is given because the literal contains zero bytes, at the first of which the string
  // would otherwise end.
  bytes_t tbm =
      bytes_of(std::string("TBMa\x08\0\0\0\x01\0\x01\0\x00\x01X\x07", 16));
  tbm.push_back(0x1A);
  // A SAUCE record of 128 bytes in fixed-width fields: the title is padded to 35 characters (4 +
  // 31) and the author to 20 (3 + 17). It follows the 0x1A byte at the end of the file, and
  // --credits takes "Dawn by Ada" from it.
  std::string rec = "SAUCE00" + std::string("Dawn") + std::string(31, ' ') +
                    "Ada" + std::string(17, ' ') + std::string(20, ' ') +
                    std::string(8, ' ') + std::string(4, '\0') +
                    std::string(10, '\0') + std::string(1, '\0') +
                    std::string(1, '\0') + std::string(22, '\0');
  tbm.insert(tbm.end(), rec.begin(), rec.end());
  write("src/one", bytes_of("first"));
  write("src/two", bytes_of("second"));
  write("src/pic.tbm", tbm);
  ASSERT_EQ(tyar({"create", "a.tya", "-C", "src", "."}).status, 0);

  // -O: the named resources on standard output, one after the other.
  run_result r = tyar({"extract", "a.tya", "two", "one", "-O"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The names were given as two, one, but the output follows the archive's order.
  EXPECT_EQ(r.out, "firstsecond");
  r = tyar({"list", "a.tya", "--credits"});
  EXPECT_NE(r.out.find("pic.tbm  Dawn by Ada\n"), std::string::npos) << r.out;

  // add replaces one and adds three, keeping the rest.
  write("more/one", bytes_of("FIRST"));
  write("more/three", bytes_of("third"));
  r = tyar({"add", "a.tya", "-C", "more", "one", "three"});
  ASSERT_EQ(r.status, 0) << r.err;
  // In the archive's order, which is the names'.
  EXPECT_EQ(tyar({"extract", "a.tya", "-O"}).out,
            "FIRST" + std::string(tbm.begin(), tbm.end()) + "thirdsecond");
  EXPECT_EQ(tyar({"verify", "a.tya"}).status, 0);
  // add on an archive that does not exist yet creates it. A stream cannot be added to, so "-" is a
  // usage error below.
  ASSERT_EQ(tyar({"add", "new.tya", "-C", "more", "three"}).status, 0);
  EXPECT_EQ(tyar({"extract", "new.tya", "-O"}).out, "third");
  EXPECT_EQ(tyar({"add", "-", "x"}).status, 2);

  // A damaged resource is marked, and list exits 1.
  bytes_t a = read("a.tya");
  auto hit = std::search(a.begin(), a.end(), std::begin("second"),
                         std::end("second") - 1);
  ASSERT_NE(hit, a.end());
  *hit = 'S';
  write("d.tya", a);
  r = tyar({"list", "d.tya"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("two  DAMAGED\n"), std::string::npos) << r.out;

  // Names patched to a duplicate, and to one holding ESC.
  for (auto [patched, what] :
       {std::pair{std::string("one"), std::string("'one'")},
        std::pair{std::string("o\x1bn"), std::string("'o\\x1bn'")}}) {
    SCOPED_TRACE(what);
    write("src2/one", bytes_of("1"));
    write("src2/two", bytes_of("2"));
    ASSERT_EQ(tyar({"create", "p.tya", "-C", "src2", "one", "two"}).status, 0);
    bytes_t b = read("p.tya");
    auto name =
        std::search(b.begin(), b.end(), std::begin("two"), std::end("two"));
    ASSERT_NE(name, b.end());
    // The replacement has three characters like "two", so the terminator and the offsets stay as
    // they are.
    std::copy(patched.begin(), patched.end(), name);
    write("p.tya", b);
    fs::remove_all(at("x"));
    r = tyar({"extract", "p.tya", "-C", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(what), std::string::npos) << r.err;
    // A raw ESC from an archive could control the user's terminal, so neither the error output nor
    // the listing may contain one; it is shown as \x1b.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(tyar({"list", "p.tya"}).out.find('\x1b'), std::string::npos);
  }
  // The duplicate with --keep-first: the one the reader's lookup finds.
  bytes_t b = read("p.tya");
  auto name =
      std::search(b.begin(), b.end(), std::begin("o\x1bn"), std::end("o\x1bn"));
  std::copy_n("one", 3, name);
  write("p.tya", b);
  r = tyar({"extract", "p.tya", "--keep-first", "-O"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Both resources are one byte long, so a single byte of output means that just one of the two
  // was written.
  EXPECT_EQ(r.out.size(), 1u);
}
