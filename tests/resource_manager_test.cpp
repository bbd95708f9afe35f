/*
 * Builds small archives in memory, writes them to a temporary folder and has the resource manager
 * load them, then looks names up or expects a stop with a given message. The fixture builder
 * produces a consistent archive; the failure tests damage a copy of it in one place, so the
 * message shows which check fired. The manager keeps its archive in namespace-wide state, so one
 * load has to be torn down before the next. Header faults stop the load itself, while faults in
 * entries and bins pass it and stop the lookup.
 */
#include "resource_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/death.h"
#include "tessel.h"

namespace {

namespace rm = resource_manager;
typedef std::vector<unsigned char> bytes_t;

bytes_t bytes_of(const std::string& s) { return bytes_t(s.begin(), s.end()); }

// A hand-built archive: header, TOC with its names, bins, data area. Each
// entry goes into the bin `bin_offset` after its start bin, or the next
// free one after that.
struct fixture_entry {
  std::string name;
  bytes_t data;
  unsigned bin_offset = 0;
};

struct fixture_archive {
  // Has to be a power of two, because build() wraps bin numbers with bin_count - 1, and at least
  // the number of entries, or the search for a free bin never ends.
  uint16_t bin_count = 8;
  // Goes into the header as it is. build() doesn't check that an entry lies within the window,
  // which lets a test place one outside it.
  uint16_t window = 2;
  std::vector<fixture_entry> entries;
  // The lookup wants at least one byte of the data area left after a resource, so with 0 here the
  // last entry would stop it.
  uint32_t data_padding = 1; // bytes after the last resource

  bytes_t build() const {
    uint32_t n = (uint32_t)entries.size();
    // The TOC has one closing entry more than there are resources. Its name offset marks where the
    // last name ends. For two_entries() that is 3 * 16 + 9 + 17 = 74 bytes.
    uint32_t toc_size = (n + 1) * 16;
    for (const auto& e : entries)
      toc_size += (uint32_t)e.name.size() + 1;
    // The TOC follows the 72 header bytes directly. With two_entries() the bins start at 72 + 74 =
    // 146, the data at 146 + 32 = 178, and the file has 178 + 15 + 1 = 194 bytes.
    uint32_t hash_offset = 72 + toc_size;
    uint32_t data_offset = hash_offset + 4u * bin_count;
    uint32_t used = 0;
    for (const auto& e : entries)
      used += (uint32_t)e.data.size();
    bytes_t b(data_offset + used + data_padding, 0);

    tyar::archive_header_t h = {};
    memcpy(h.header_magic, tyar::header_magic_v0, 12);
    h.data_offset = data_offset;
    h.data_size = used + data_padding;
    h.toc_entry_count = (uint16_t)n;
    h.toc_offset = 72;
    h.toc_size = toc_size;
    h.hash_bin_count = bin_count;
    h.hash_neighbor_count = window;
    h.hash_bins_offset = hash_offset;
    h.hash_bins_size = 4u * bin_count;
    memcpy(b.data(), &h, sizeof h);

    // Names count from the start of the TOC and files from the start of the data area, so the two
    // offsets run separately.
    uint32_t name_offset = (n + 1) * 16, file_offset = 0;
    // Runs once past the last resource to write the closing entry, which gets a name offset and
    // zeros elsewhere.
    for (uint32_t i = 0; i <= n; i++) {
      tyar::toc_entry_t t = {};
      t.name_offset = (uint16_t)name_offset;
      if (i < n) {
        const fixture_entry& e = entries[i];
        t.name_size = (uint16_t)e.name.size();
        t.file_offset = file_offset;
        t.file_size = (uint32_t)e.data.size();
        memcpy(&b[72 + name_offset], e.name.c_str(), e.name.size() + 1);
        // An empty vector may hand out a null pointer, which memcpy must not get even for zero
        // bytes.
        if (!e.data.empty())
          memcpy(&b[data_offset + file_offset], e.data.data(), e.data.size());
        name_offset += t.name_size + 1;
        file_offset += t.file_size;
      }
      memcpy(&b[72 + 16 * i], &t, sizeof t);
    }
    // A bin left at zero would point to TOC entry 0, so all bins are marked empty before any is
    // filled.
    for (uint32_t bin = 0; bin < bin_count; bin++) {
      tyar::hash_entry_fletcher16_t e = {0, tyar::empty_bin};
      memcpy(&b[hash_offset + 4 * bin], &e, sizeof e);
    }
    // An occupied bin pushes the entry on to the next one.
    std::vector<bool> used_bin(bin_count, false);
    for (uint32_t i = 0; i < n; i++) {
      uint16_t hash = fletcher16_str(entries[i].name.c_str());
      // May run past the last bin; the mask brings it back. Start bin 7 with offset 1 gives 8, and
      // 8 & 7 is bin 0.
      unsigned bin = tyar::start_bin(hash) + entries[i].bin_offset;
      while (used_bin[bin & (bin_count - 1u)])
        bin++;
      bin &= bin_count - 1u;
      used_bin[bin] = true;
      tyar::hash_entry_fletcher16_t e = {hash, (uint16_t)i};
      memcpy(&b[hash_offset + 4 * bin], &e, sizeof e);
    }
    return b;
  }
};

// Copies the header out, since a byte vector promises no alignment for the struct. Changes to the
// copy reach the archive through set_header().
tyar::archive_header_t header_of(const bytes_t& b) {
  tyar::archive_header_t h;
  memcpy(&h, b.data(), sizeof h);
  return h;
}
void set_header(bytes_t* b, const tyar::archive_header_t& h) {
  memcpy(b->data(), &h, sizeof h);
}
// An index equal to the entry count gives the closing entry. The TOC is found through the header
// in b, so a patched toc_offset moves this too.
tyar::toc_entry_t entry_of(const bytes_t& b, unsigned i) {
  tyar::toc_entry_t e;
  memcpy(&e, &b[header_of(b).toc_offset + 16 * i], sizeof e);
  return e;
}
void set_entry(bytes_t* b, unsigned i, const tyar::toc_entry_t& e) {
  memcpy(&(*b)[header_of(*b).toc_offset + 16 * i], &e, sizeof e);
}

// Two names whose Fletcher-16 hashes are equal: (+1, -2, +1) on three
// consecutive bytes changes neither sum.
const char c_collide_a[] = "art/abc.tbm";
// The bytes 61 62 63 become 62 60 64. The plain sum changes by 1 - 2 + 1 = 0, and the running sum,
// which weights them k + 2, k + 1 and k, by (k + 2) - 2(k + 1) + k = 0.
const char c_collide_b[] = "art/b`d.tbm";

// Gives each test a folder with one archive path in it, which write() overwrites, and unloads the
// manager afterwards so that no archive reaches the next test.
class resource_manager_test : public testing::Test {
protected:
  // A death test's child runs SetUp again and dies before TearDown: it
  // takes over its parent's folder (through the environment it inherits)
  // instead of leaving one of its own behind.
  void SetUp() override {
    if (const char* dir = getenv(c_dir_variable)) {
      m_dir = dir;
    } else {
      // mkdtemp replaces the six X in place, so it needs a buffer it can write to.
      std::string tmpl = testing::TempDir() + "tyar-rm-XXXXXX";
      ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
      m_dir = tmpl;
      // Set after the folder exists, and not in a child that took the folder over, so that
      // TearDown removes it just in the process that made it.
      m_owner = true;
      setenv(c_dir_variable, m_dir.c_str(), 1);
    }
    m_path = m_dir + "/fixture.tya";
  }
  void TearDown() override {
    rm::teardown();
    if (m_owner) {
      unsetenv(c_dir_variable);
      std::filesystem::remove_all(m_dir);
    }
  }

  // The stream closes on return, which flushes it, so the file is complete before setup() opens
  // it. Truncating keeps the tail of a longer earlier archive out.
  void write(const bytes_t& b) {
    std::ofstream f(m_path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
  }
  // Writes the archive and loads it; the loader's log goes to *out_log.
  void load(const bytes_t& b, std::string* out_log = nullptr) {
    write(b);
    testing::internal::CaptureStderr();
    rm::setup(imstring(m_path.c_str()));
    std::string log = testing::internal::GetCapturedStderr();
    if (out_log)
      *out_log = log;
  }
  // Loads without capturing, for death tests.
  void load_raw(const bytes_t& b) {
    write(b);
    rm::setup(imstring(m_path.c_str()));
  }
  segsize_t fetch(const char* name, immutable* out) {
    return rm::fetch_data(imstring(name), out);
  }
  // Loads b; looking the name up then stops on the check.
  void expect_lookup_stops(const bytes_t& b, const char* name,
                           const char* check) {
    // Loading happens outside the expectation, so a stop during setup can't pass for a stop in the
    // lookup.
    load(b);
    immutable data;
    EXPECT_ASSERTION(fetch(name, &data), check);
    // Callers use this in loops, and the next load needs the manager empty.
    rm::teardown();
  }
  // Tells a miss by the null handle, because the size a miss returns is also a possible resource
  // size. A miss and a resource without bytes both come back empty.
  bytes_t fetched(const char* name) {
    immutable data;
    segsize_t size = fetch(name, &data);
    if (!data)
      return {};
    const unsigned char* p = static_cast<const unsigned char*>(data.data());
    return bytes_t(p, p + size);
  }

  static constexpr const char* c_dir_variable = "TESSEL_RM_TEST_DIR";
  std::string m_dir, m_path;
  bool m_owner = false;
};

// The second entry sits one bin past its start, so finding it takes a step. If the first entry
// already holds that bin it moves to two past, still inside the window of 4.
fixture_archive two_entries() {
  fixture_archive a;
  a.window = 4;
  a.entries = {{"menu.cfg", bytes_of("MENU"), 0},
               {"assets/intro.tbm", bytes_of("intro bytes"), 1}};
  return a;
}

TEST_F(resource_manager_test, loads_and_finds_every_entry) {
  std::string log;
  load(two_entries().build(), &log);
  EXPECT_NE(rm::archive_seg, 0u);
  EXPECT_EQ(rm::archive_toc_entry_count, 2);
  EXPECT_EQ(fetched("menu.cfg"), bytes_of("MENU"));
  EXPECT_EQ(fetched("assets/intro.tbm"), bytes_of("intro bytes"));
  immutable data;
  // The beginning of a stored name is not a match.
  EXPECT_EQ(fetch("assets/intro", &data), SEGSIZE_INVALID);
  EXPECT_FALSE(data);
  EXPECT_EQ(fetch("", &data), SEGSIZE_INVALID);
}

TEST_F(resource_manager_test, logs_allocation_and_reads_in_pieces_of_32k) {
  fixture_archive a = two_entries();
  // Takes the file above 32768 bytes, so that loading needs a second read.
  a.entries.push_back({"big", bytes_t(40000, 0x5A), 0});
  bytes_t b = a.build();
  std::string log;
  load(b, &log);
  // Rounds up to pages of 16 bytes. The archive has 198 + 40015 + 1 = 40214 bytes, hence 2514
  // pages, and the second read is 40214 - 32768 = 7446 bytes.
  uint32_t pages = ((uint32_t)b.size() + 15) / 16;
  char line[200];
  snprintf(line, sizeof line,
           "RESOURCE_MANAGER: allocated %u pages into %04X\n", pages,
           rm::archive_seg);
  std::string want = line;
  // The expected addresses can be formed only after the load, once archive_seg is known.
  const unsigned char* block =
      static_cast<const unsigned char*>(MK_FP(rm::archive_seg, 0));
  snprintf(line, sizeof line, "RESOURCE_MANAGER: reading 32768 bytes into %p\n",
           (const void*)block);
  want += line;
  snprintf(line, sizeof line, "RESOURCE_MANAGER: reading %u bytes into %p\n",
           (unsigned)b.size() - 32768, (const void*)(block + 32768));
  want += line;
  EXPECT_EQ(log, want);
  EXPECT_EQ(rm::archive_size, b.size());
  EXPECT_EQ(fetched("big"), bytes_t(40000, 0x5A));
}

TEST_F(resource_manager_test, teardown_frees_the_block_and_clears_the_state) {
  // The reference is taken before the load, so the test doesn't depend on how much memory the
  // simulation offers.
  uint32_t avail = sim::allocmem_avail;
  load(two_entries().build());
  EXPECT_LT(sim::allocmem_avail, avail);
  rm::teardown_exiting();
  EXPECT_EQ(sim::allocmem_avail, avail);
  EXPECT_EQ(rm::archive_seg, 0u);
  EXPECT_EQ(rm::archive_size, 0u);
  EXPECT_EQ(rm::archive_toc, nullptr);
  EXPECT_EQ(rm::archive_hash, nullptr);
  rm::teardown(); // nothing loaded: nothing to do
  EXPECT_EQ(sim::allocmem_avail, avail);
}

TEST_F(resource_manager_test, names_with_equal_hashes_in_neighbouring_bins) {
  ASSERT_EQ(fletcher16_str(c_collide_a), fletcher16_str(c_collide_b));
  fixture_archive a;
  a.window = 2;
  // Both names start at the same bin, and B lies one further on. Looking up B meets A's equal hash
  // first, so the names have to be compared and the search has to go on.
  a.entries = {{c_collide_a, bytes_of("A"), 0},
               {c_collide_b, bytes_of("B"), 1}};
  load(a.build());
  EXPECT_EQ(fetched(c_collide_a), bytes_of("A"));
  EXPECT_EQ(fetched(c_collide_b), bytes_of("B"));
}

TEST_F(resource_manager_test, a_name_outside_its_window_is_not_found) {
  fixture_archive a;
  a.window = 2;
  // A window of 2 covers the start bin and the next one: offset 1 is inside, offset 2 outside.
  // "near" is placed first, so "far" can't push it out, and a collision would move "far" only
  // further away.
  a.entries = {{"near", bytes_of("N"), 1}, {"far", bytes_of("F"), 2}};
  load(a.build());
  EXPECT_EQ(fetched("near"), bytes_of("N"));
  immutable data;
  EXPECT_EQ(fetch("far", &data), SEGSIZE_INVALID);
  EXPECT_FALSE(data);
}

TEST_F(resource_manager_test, empty_bins_inside_the_window_do_not_end_it) {
  fixture_archive a;
  a.window = 4;
  // Offset 3 is the last bin of a window of 4, with the three bins before it empty.
  a.entries = {{"late", bytes_of("L"), 3}};
  load(a.build());
  EXPECT_EQ(fetched("late"), bytes_of("L"));
}

TEST_F(resource_manager_test, the_window_wraps_around_the_bins) {
  // A name whose start bin is the last one, stored one bin further on.
  std::string name;
  // Tries n0, n1 and so on until a name starts at bin 7. The mask 7 belongs to the fixture's
  // default of 8 bins.
  for (int i = 0; name.empty(); i++) {
    std::string n = "n" + std::to_string(i);
    if ((tyar::start_bin(fletcher16_str(n.c_str())) & 7) == 7)
      name = n;
  }
  fixture_archive a;
  a.entries = {{name, bytes_of("W"), 1}};
  bytes_t b = a.build();
  tyar::archive_header_t h = header_of(b);
  tyar::hash_entry_fletcher16_t first;
  memcpy(&first, &b[h.hash_bins_offset], sizeof first);
  // Makes sure the entry really went from bin 7 around to bin 0; otherwise the lookup below would
  // prove nothing about wrapping.
  EXPECT_EQ(first.toc_index, 0);
  load(b);
  EXPECT_EQ(fetched(name.c_str()), bytes_of("W"));
}

TEST_F(resource_manager_test, a_miss_leaves_a_full_handle_alone) {
  load(two_entries().build());
  immutable data;
  ASSERT_EQ(fetch("menu.cfg", &data), 4);
  const void* before = data.data();
  // The handle keeps its old contents on a miss, so a caller who reuses one can't tell a miss by
  // it and has to look at the size.
  EXPECT_EQ(fetch("nothing.here", &data), SEGSIZE_INVALID);
  EXPECT_EQ(data.data(), before);
}

TEST_F(resource_manager_test, a_resource_of_65535_bytes) {
  fixture_archive a;
  a.entries = {{"max", bytes_t(65535, 1), 0}};
  load(a.build());
  immutable data;
  // The largest size equals SEGSIZE_INVALID, so here the handle tells success from a miss,
  // provided it was empty before the call.
  EXPECT_EQ(fetch("max", &data), 65535);
  EXPECT_TRUE(data); // unlike a miss, which returns the same size
}

TEST_F(resource_manager_test, regions_may_end_exactly_at_the_end_of_the_file) {
  // The data area ends at the end of the file by construction; the TOC is
  // stretched to it and the bins moved into the data area's last bytes.
  fixture_archive a = two_entries();
  // Makes room for all 32 bytes of bins behind the last resource, so that moving them there
  // overwrites no data.
  a.data_padding = 4u * a.bin_count;
  bytes_t b = a.build();
  tyar::archive_header_t h = header_of(b);
  uint32_t size = (uint32_t)b.size();
  ASSERT_EQ(h.data_offset + h.data_size, size);
  memmove(&b[size - h.hash_bins_size], &b[h.hash_bins_offset],
          h.hash_bins_size);
  h.hash_bins_offset = size - h.hash_bins_size;
  // With a file of 225 bytes the bins now start at 193 and the TOC claims 225 - 72 = 153 bytes.
  // The regions overlap, which the load accepts: it holds them against the file size, not against
  // each other.
  h.toc_size = size - h.toc_offset;
  set_header(&b, h);
  load(b);
  EXPECT_EQ(fetched("menu.cfg"), bytes_of("MENU"));
  EXPECT_EQ(fetched("assets/intro.tbm"), bytes_of("intro bytes"));
}

TEST_F(resource_manager_test, fetch_tbm_builds_images) {
  bytes_t image = {'T', 'B', 'M', 'a', 10, 0,   0, 0,   2,
                   0,   1,   0,   0,   1,  'a', 7, 'b', 7};
  fixture_archive a;
  a.entries = {{"good.tbm", image, 0}, {"bad.tbm", bytes_of("TBMb"), 0}};
  load(a.build());
  tbm t = rm::fetch_tbm(imstring("good.tbm"));
  ASSERT_TRUE(t.valid());
  EXPECT_EQ(t.width(), 2);
  EXPECT_FALSE(rm::fetch_tbm(imstring("missing.tbm")).valid());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(rm::fetch_tbm(imstring("bad.tbm")).valid());
  // Searching backwards from position 0 can match only there, so this asks whether the log begins
  // with "TBM: ".
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("TBM: ", 0), 0u);
}

// ---- load failures -------------------------------------------------------

TEST_F(resource_manager_test, a_missing_file_fails_while_opening) {
  EXPECT_DEATH(rm::setup(imstring((m_dir + "/none.tya").c_str())),
               "fatal error: error during opening archive \\(1\\), archive "
               "'.*/none.tya'\n\r\n$");
}

TEST_F(resource_manager_test, a_null_name_means_data_tya) {
  std::filesystem::path cwd = std::filesystem::current_path();
  // The default name is relative, so the test moves into its own folder, which holds no data.tya
  // until the rename below.
  ASSERT_EQ(chdir(m_dir.c_str()), 0);
  EXPECT_DEATH(rm::setup(imstring()),
               "fatal error: error during opening archive \\(1\\), archive "
               "'data.tya'\n\r\n$");
  write(two_entries().build());
  std::filesystem::rename(m_path, m_dir + "/data.tya");
  testing::internal::CaptureStderr();
  rm::setup(imstring());
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(fetched("menu.cfg"), bytes_of("MENU"));
  std::filesystem::current_path(cwd);
}

TEST_F(resource_manager_test, above_1_mb_fails_before_allocating) {
  bytes_t b(1048576, 0);
  // The anchor at the start shows that no allocation was logged before the error. 4294967295 has
  // the bits of -1 in 32 bits.
  EXPECT_DEATH(load_raw(b), "^fatal error: error during allocating archive "
                            "data \\(4294967295\\), archive '.*'\n\r\n$");
}

TEST_F(resource_manager_test, above_the_memory_budget_fails_allocating) {
  // One byte less passes the size check and still rounds up to 65536 pages. The log line appears
  // although the allocation then fails.
  bytes_t b(1048575, 0);
  EXPECT_DEATH(load_raw(b),
               "^RESOURCE_MANAGER: allocated 65536 pages into 6000\n"
               "fatal error: error during allocating archive data "
               "\\(4294967295\\), archive '.*'\n\r\n$");
}

TEST_F(resource_manager_test, a_read_without_progress_is_a_read_error) {
  // sysfs reports 4096 bytes for this file but reads only a few, then 0.
  const char* path = "/sys/devices/system/cpu/online";
  FILE* f = fopen(path, "rb");
  if (!f)
    GTEST_SKIP() << path << " not available";
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fclose(f);
  if (size != 4096)
    GTEST_SKIP() << path << " does not report 4096 bytes";
  // The second read asks for whatever the first left over, so its size varies with the machine. It
  // returns 0 bytes, which ends the load instead of repeating forever.
  EXPECT_DEATH(rm::setup(imstring(path)),
               "RESOURCE_MANAGER: reading 4096 bytes into 0x[0-9a-f]+\n"
               "RESOURCE_MANAGER: reading [0-9]+ bytes into 0x[0-9a-f]+\n"
               "fatal error: error during reading archive \\(4294967295\\), "
               "archive '/sys/devices/system/cpu/online'\n\r\n$");
}

// ---- validation ----------------------------------------------------------

TEST_F(resource_manager_test, header_size_71_and_72) {
  bytes_t b = two_entries().build();
  b.resize(71);
  EXPECT_ASSERTION(load_raw(b), "!\"archive: smaller than TYAR header\"");
  b.resize(72);
  // At 72 bytes the size check passes. The damaged magic then stops the next check, which proves
  // that the first was passed.
  b[4] = 'X';
  EXPECT_ASSERTION(load_raw(b), "!\"archive: bad header magic\"");
  EXPECT_ASSERTION(load_raw({}), "!\"archive: smaller than TYAR header\"");
}

// The lambdas in the tables convert to this only without captures, so the file size comes in as an
// argument.
typedef void (*header_patch_t)(tyar::archive_header_t*, uint32_t size);
struct header_fault {
  header_patch_t patch;
  const char* check;
};

// One fault per check, in the order of the checks. Each stops validation on
// its check alone and together with the faults of every later check.
const header_fault c_header_faults[] = {
    {[](tyar::archive_header_t* h, uint32_t) { h->header_magic[4] = 'X'; },
     "!\"archive: bad header magic\""},
    {[](tyar::archive_header_t* h, uint32_t s) {
       // One byte more than fits. With the 194-byte fixture that is 194 - 72 + 1 = 123.
       h->toc_size = s - h->toc_offset + 1;
     },
     "!\"archive: TOC not within file\""},
    {[](tyar::archive_header_t* h, uint32_t) {
       // 32 bytes hold the two entries but not the closing one, which needs 48.
       h->toc_size = 16u * h->toc_entry_count;
     },
     "!\"archive: TOC not big enough for entries\""},
    {[](tyar::archive_header_t* h, uint32_t s) {
       h->hash_bins_size = s - h->hash_bins_offset + 1;
     },
     "!\"archive: hash not within file\""},
    // 7 bins' worth of bytes: one more than the 8 bins of the fixture and
    // the 6 of the next fault have.
    {[](tyar::archive_header_t* h, uint32_t) { h->hash_bins_size = 28; },
     "!\"archive: hash size doesn't match bin count\""},
    {[](tyar::archive_header_t* h, uint32_t) {
       // Count and size agree, 6 * 4 = 24, so the size check passes and the bin count alone is at
       // fault.
       h->hash_bin_count = 6;
       h->hash_bins_size = 24;
     },
     "!\"archive: hash bin count not a power of two\""},
    {[](tyar::archive_header_t* h, uint32_t s) {
       h->data_size = s - h->data_offset + 1;
     },
     "!\"archive: data area not within file\""},
};

// More faults of the same checks, each tested alone.
const header_fault c_more_header_faults[] = {
    {[](tyar::archive_header_t* h, uint32_t s) { h->toc_offset = s + 1; },
     "!\"archive: TOC not within file\""},
    {[](tyar::archive_header_t* h, uint32_t) {
       // Sizes agree at zero too. The usual test n & (n - 1) gives 0 for zero, so zero has to be
       // refused separately.
       h->hash_bin_count = 0;
       h->hash_bins_size = 0;
     },
     "!\"archive: hash bin count not a power of two\""},
    {[](tyar::archive_header_t* h, uint32_t) {
       // Added in 32 bits the two give 1, which would look like an end inside the file. A check
       // that sums offset and size would miss this.
       h->data_offset = 0xFFFFFFFF;
       h->data_size = 2;
     },
     "!\"archive: data area not within file\""},
};

TEST_F(resource_manager_test, validation_checks_each_region_in_order) {
  const bytes_t good = two_entries().build();
  const uint32_t size = (uint32_t)good.size();
  auto expect_stops = [&](const std::vector<header_patch_t>& patches,
                          const char* check) {
    bytes_t b = good;
    tyar::archive_header_t h = header_of(b);
    for (header_patch_t p : patches)
      p(&h, size);
    set_header(&b, h);
    EXPECT_ASSERTION(load_raw(b), check);
  };
  const size_t n = sizeof c_header_faults / sizeof c_header_faults[0];
  for (size_t first = 0; first < n; first++) {
    SCOPED_TRACE(c_header_faults[first].check);
    expect_stops({c_header_faults[first].patch}, c_header_faults[first].check);
    std::vector<header_patch_t> with_later;
    // Applies the faults from last to first, so the earliest one has the final word where several
    // write hash_bins_size. Starting at 4, the size ends at 28 against 6 bins, not at 24.
    for (size_t i = n; i-- > first;)
      with_later.push_back(c_header_faults[i].patch);
    expect_stops(with_later, c_header_faults[first].check);
  }
  for (const header_fault& f : c_more_header_faults) {
    SCOPED_TRACE(f.check);
    expect_stops({f.patch}, f.check);
  }
}

TEST_F(resource_manager_test, validating_nothing_loaded_stops) {
  // TearDown of the test before has unloaded everything, so archive_seg is 0 here.
  EXPECT_ASSERTION(rm::validate_archive(), "archive_seg");
}

// ---- inconsistent entries met by a lookup ---------------------------------

// Each fault alone stops the lookup on its check; together with the faults
// of every later check too, so the checks run in this order.
TEST_F(resource_manager_test, inconsistent_entries_stop_the_lookup) {
  fixture_archive a;
  a.entries = {{"only", bytes_of("1"), 0}};
  a.data_padding = 70000; // room for a resource above 65535 bytes
  const bytes_t good = a.build();
  struct {
    void (*patch)(bytes_t*);
    const char* check;
  } steps[] = {
      {[](bytes_t* b) {
         tyar::archive_header_t h = header_of(*b);
         // Turns the bin of entry 0 to index 1. With one resource that is the closing entry, the
         // first index out of range; empty bins stay as they are.
         for (uint32_t i = 0; i < h.hash_bin_count; i++) {
           tyar::hash_entry_fletcher16_t e;
           memcpy(&e, &(*b)[h.hash_bins_offset + 4 * i], 4);
           if (e.toc_index == 0)
             e.toc_index = 1;
           memcpy(&(*b)[h.hash_bins_offset + 4 * i], &e, 4);
         }
       },
       "archive_hash[bin].toc_index < archive_toc_entry_count"},
      {[](bytes_t* b) {
         tyar::toc_entry_t end = entry_of(*b, 1);
         // The name starts at 32 and the closing offset is 37. Setting that to 32 leaves no bytes
         // for the name.
         end.name_offset = entry_of(*b, 0).name_offset;
         set_entry(b, 1, end);
       },
       "(entry + 1)->name_offset > entry->name_offset"},
      {[](bytes_t* b) {
         tyar::toc_entry_t e = entry_of(*b, 0);
         // A size of 5 fills the whole gap of 37 - 32 = 5 bytes and leaves none for the NUL.
         e.name_size += 1;
         set_entry(b, 0, e);
       },
       "(entry + 1)->name_offset - entry->name_offset > entry->name_size"},
      {[](bytes_t* b) {
         tyar::toc_entry_t e = entry_of(*b, 0);
         (*b)[header_of(*b).toc_offset + e.name_offset + e.name_size] = 'X';
       },
       "!\"archive: name not within TOC\""},
      {[](bytes_t* b) {
         tyar::toc_entry_t e = entry_of(*b, 0);
         // Equal to the size of the data area is the first offset outside it.
         e.file_offset = header_of(*b).data_size;
         set_entry(b, 0, e);
       },
       "entry->file_offset < archive_data_size"},
      {[](bytes_t* b) {
         // Ends exactly at the end of the data area.
         tyar::toc_entry_t e = entry_of(*b, 0);
         e.file_size = header_of(*b).data_size;
         set_entry(b, 0, e);
       },
       "archive_data_size - entry->file_offset > entry->file_size"},
      {[](bytes_t* b) {
         tyar::toc_entry_t e = entry_of(*b, 0);
         // The data area has 70001 bytes, so the resource fits there and just the limit of 65535
         // is broken.
         e.file_size = 65536;
         set_entry(b, 0, e);
       },
       "entry->file_size <= SEGSIZE_INVALID"},
  };
  const size_t n = sizeof steps / sizeof steps[0];
  for (size_t first = 0; first < n; first++) {
    SCOPED_TRACE(steps[first].check);
    bytes_t alone = good, with_later = good;
    steps[first].patch(&alone);
    expect_lookup_stops(alone, "only", steps[first].check);
    // Backwards again: the NUL fault finds its byte through name_size and has to run before the
    // fault that raises it, and the larger file_size has to overwrite 65536.
    for (size_t i = n; i-- > first;)
      steps[i].patch(&with_later);
    expect_lookup_stops(with_later, "only", steps[first].check);
  }
}

TEST_F(resource_manager_test, a_name_must_lie_in_the_toc_with_its_nul) {
  fixture_archive a;
  a.entries = {{"only", bytes_of("1"), 0}};
  const bytes_t good = a.build();
  struct {
    const char* what;
    void (*patch)(bytes_t*);
  } cases[] = {
      {"closing offset and name beyond the TOC region",
       [](bytes_t* b) {
         tyar::toc_entry_t e = entry_of(*b, 0), end = entry_of(*b, 1);
         // The TOC has 2 * 16 + 5 = 37 bytes, so the name starts right behind it. The closing
         // offset of 137 keeps the two earlier checks on name offsets satisfied.
         e.name_offset = (uint16_t)(header_of(*b).toc_size);
         end.name_offset = (uint16_t)(e.name_offset + 100);
         set_entry(b, 0, e);
         set_entry(b, 1, end);
       }},
      {"NUL replaced: the name would run on",
       [](bytes_t* b) {
         tyar::archive_header_t h = header_of(*b);
         tyar::toc_entry_t e = entry_of(*b, 0);
         (*b)[h.toc_offset + e.name_offset + e.name_size] = 'X';
       }},
      {"NUL one past the region",
       [](bytes_t* b) {
         tyar::archive_header_t h = header_of(*b);
         // The NUL at offset 36 now lies just outside a TOC of 36 bytes. Both 16-byte entries
         // still fit, so the load succeeds and the lookup is what stops.
         h.toc_size -= 1;
         set_header(b, h);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bytes_t b = good;
    c.patch(&b);
    expect_lookup_stops(b, "only", "!\"archive: name not within TOC\"");
  }
}

} // namespace
