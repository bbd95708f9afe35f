// An issue's music: the module issue.toml names, packed as the reader's
// music resource after the reader's own check, listed with its credits,
// and counted against the reader's memory budget.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "picture/sauce.h"
#include "support/tool_run.h"
#include "support/tracker_fixture.h"
#include "tracker_module.h"
#include "tyar/tyar_archive.h"
#include "tyar/tyar_cli.h"
#include "tyissue/issue_build.h"
#include "tyissue/issue_products.h"
#include "tyissue/tyissue_cli.h"
#include "tyissue_test_util.h"

namespace {

using namespace tyissue_test;
using tessel_test::run_tool;
using tessel_test::small_module;

// A module with its SAUCE credits, as an editor's tracker saves it.
std::string credited_module(size_t padding = 0) {
  // The padding makes the module larger, for the case that must exceed a resource's size. The
  // SAUCE record goes on after the module's own bytes, so cutting the result short loses the
  // credits first.
  std::vector<uint8_t> b = small_module("tune", padding);
  tool_picture::sauce_record s;
  s.m_present = true;
  s.m_title = "Small Tune";
  s.m_author = "Ada";
  s.m_data_type = 4; // audio
  tool_picture::append_sauce(s, &b);
  return std::string(b.begin(), b.end());
}

// Each test gets a new issue in a scratch folder of its own. The order of the members matters: dir
// is initialised from tmp, so tmp must be declared first.
struct music_test : testing::Test {
  scratch_dir tmp;
  const std::string dir = tmp / "issue";
  void SetUp() override { tyissue_tool::new_issue(dir, "Test Issue"); }
  std::string file(const std::string& rel) const { return dir + "/" + rel; }
};

// Three builds run in the same folder, each with issue.toml written anew: music from the folder,
// music from the generator, then none. Each build replaces the archive that the next check reads.
TEST_F(music_test, the_module_is_packed_listed_with_its_credits_and_counted) {
  const std::string module = credited_module();
  write_text(file("music.mod"), module);
  write_text(file("issue.toml"), "music = \"music.mod\"\n");
  const auto built = run_tool(tyissue_main, {"build", dir, "-v"});
  ASSERT_EQ(built.m_status, 0) << built.m_err;
  const std::string archive = file("build/tessel.tya");
  const auto listed = run_tool(tyar_main, {"list", archive, "--credits"});
  // The space before the name and the line end after the credits pin the end of the whole entry,
  // so a longer resource name or extra text after the author would not match.
  EXPECT_NE(listed.m_out.find(std::string(" ") +
                              tracker_module::c_music_resource +
                              "  Small Tune by Ada\n"),
            std::string::npos)
      << listed.m_out;
  const auto extracted =
      run_tool(tyar_main, {"extract", archive, "assets/music", "-O"});
  // The module must come back byte for byte, its SAUCE record included: packing may not strip or
  // rewrite it.
  EXPECT_EQ(extracted.m_out, module);
  // The module's size is checked exactly and counts its SAUCE record. The issue's total is left
  // open, since it depends on everything else a new issue holds.
  EXPECT_TRUE(std::regex_search(
      built.m_out,
      std::regex("the music: a MOD module of " + std::to_string(module.size()) +
                 " bytes; the whole issue takes [0-9]+ of the reader's 393216 "
                 "bytes of memory\n")))
      << built.m_out;

  // From the generator's output, when the folder has none of that name.
  unlink(file("music.mod").c_str());
  mkdir(file("art").c_str(), 0777);
  // The module is kept under another name, so tune.mod exists only where the script puts it, in
  // the output folder it is given as $1. The script's relative path counts on being run in the
  // issue's folder.
  write_text(file("art/tune.bin"), module);
  write_text(file("art/gen.sh"), "cp art/tune.bin \"$1/tune.mod\"\n");
  write_text(file("issue.toml"), "generator = [\"sh\", \"art/gen.sh\"]\n"
                                 "music = \"tune.mod\"\n");
  const tyissue_tool::build_report r = tyissue_tool::build_issue(dir, {});
  ASSERT_TRUE(r.m_ok) << (r.m_errors.empty() ? "" : r.m_errors[0]);
  EXPECT_EQ(
      run_tool(tyar_main, {"extract", archive, "assets/music", "-O"}).m_out,
      module);

  // An issue without music has none.
  write_text(file("issue.toml"), "");
  // The same folder is built again with an empty issue.toml, so the resource packed by the build
  // before must be gone from the archive.
  ASSERT_TRUE(tyissue_tool::build_issue(dir, {}).m_ok);
  EXPECT_EQ(run_tool(tyar_main, {"list", archive}).m_out.find("assets/music"),
            std::string::npos);
}

TEST_F(music_test, a_module_the_reader_would_not_play_is_an_error) {
  const std::string junk(3000, 'x');
  const std::string module = credited_module();
  // An empty module means that no music.mod is written for the case, so that the error comes from
  // issue.toml alone.
  const struct {
    const char* what;
    std::string issue_toml, module, error;
  } cases[] = {
      {"no such file", "music = \"none.mod\"\n", "",
       dir +
           "/issue.toml: error: music: 'none.mod' is not a file: looked for " +
           dir + "/none.mod"},
      {"not a file name", "music = 5\n", "",
       dir + "/issue.toml:1: error: music is the module's file name, "
             "relative to the issue's folder or the generator's output, such "
             "as \"music.mod\""},
      {"not a module", "music = \"music.mod\"\n", junk,
       dir + "/music.mod: error: the reader would not play this music: not "
             "a tracker module the reader plays (MOD, S3M, XM or IT)"},
      {"cut short", "music = \"music.mod\"\n", module.substr(0, 1100),
       dir + "/music.mod: error: the reader would not play this music: the "
             "file ends inside its patterns (cut short)"},
      {"larger than a resource", "music = \"music.mod\"\n",
       credited_module(70000),
       dir + "/music.mod: error: the music is " +
           std::to_string(credited_module(70000).size()) +
           " bytes, more than the 65,535 bytes a resource of the archive "
           "holds; make the module smaller (shorter or fewer samples)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_text(file("issue.toml"), c.issue_toml);
    // Removes the module of the case before, which would otherwise still be there for a case that
    // writes none. For the first cases there is nothing to remove, and the failure is ignored.
    unlink(file("music.mod").c_str());
    if (!c.module.empty())
      write_text(file("music.mod"), c.module);
    const tyissue_tool::build_report r = tyissue_tool::build_issue(dir, {});
    // The whole list is compared, so a second error following from the first fails the case, as
    // does a build that reports none.
    EXPECT_EQ(r.m_errors, std::vector<std::string>{c.error});
  }
}

// The music that does not fit beside the rest of the issue is named, with
// the room there is: the largest module the budget leaves, exactly.
TEST(tyissue_music,
     a_module_over_the_memory_budget_says_how_much_room_is_left) {
  // Six resources of 60,000 bytes make 360,000, and the 50,000 of music bring the data to 410,000,
  // past the budget of 393,216. Each one alone stays below the 65,535 bytes a resource may hold,
  // so only the total is at fault.
  std::vector<tyar_tool::resource> resources;
  for (int i = 0; i < 6; i++)
    resources.push_back(
        {"assets/big" + std::to_string(i), tyar_tool::bytes_t(60000, 1)});
  std::map<std::string, tyissue_tool::product> products;
  // The product carries the source path that the message must name, and stands under the same name
  // as the resource added below.
  tyissue_tool::product& music = products[tracker_module::c_music_resource];
  music.m_kind = tyissue_tool::product::music;
  music.m_source = "issue/music.mod";
  music.m_bytes.assign(50000, 2);
  music.m_ok = true;
  // The music goes in last because the loop below resizes it through resources.back().
  resources.push_back({tracker_module::c_music_resource, music.m_bytes});
  tyar_tool::bytes_t archive;
  std::string why;
  ASSERT_FALSE(tyar_tool::try_build(resources, &archive, &why));

  tyissue_tool::build_messages m;
  ASSERT_TRUE(tyissue_tool::music_over_budget(resources, products, &m));
  ASSERT_EQ(m.m_errors.size(), 1u);
  // The matches point into the error's own text, so m must stay unchanged until both numbers have
  // been read.
  std::smatch room;
  ASSERT_TRUE(std::regex_match(
      m.m_errors[0], room,
      std::regex("issue/music\\.mod: error: the music is 50000 bytes, and "
                 "the reader's memory budget of 393216 bytes leaves room for "
                 "([0-9]+) bytes of music beside the rest of the issue; make "
                 "the module ([0-9]+) bytes smaller")))
      << m.m_errors[0];
  const size_t left = std::stoul(room[1]);
  // The room left and the bytes to cut must add up to the module's size: were there room for
  // 30,000, the message would ask for 20,000 less.
  EXPECT_EQ(left + std::stoul(room[2]), 50000u);
  // The stated room is tried against the real packing: a module of just that size must fit, and
  // one byte more must not.
  for (const size_t size : {left, left + 1}) {
    resources.back().bytes.assign(size, 2);
    EXPECT_EQ(tyar_tool::try_build(resources, &archive, &why), size == left)
        << size;
  }

  // Without music, or when the rest alone is too large, it is not the
  // music's fault.
  products.clear();
  // The resources still hold the loop's last music, one byte too large, so the archive does not
  // fit here either; with no music among the products there is nothing to blame.
  EXPECT_FALSE(tyissue_tool::music_over_budget(resources, products, &m));
}

} // namespace
