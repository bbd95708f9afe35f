// The pictures drawn from an issue's names: a new issue holds none of them
// as files, every build draws them from the names menu.toml and the
// section.toml files hold then, and a picture of the editor's own under the
// resource's source name takes the place of the drawn one.
#include <gtest/gtest.h>

#include <algorithm>

#include "menu_config.h"
#include "picture/import.h"
#include "picture/tbm_codec.h"
#include "support/tool_run.h"
#include "tyar/tyar_cli.h"
#include "tyissue/issue_art.h"
#include "tyissue/issue_build.h"
#include "tyissue/issue_new.h"
#include "tyissue_test_util.h"

namespace {

using namespace tyissue_test;
using tessel_test::run_tool;

// A resource of the archive, as tyar extract writes it.
std::string resource(const std::string& archive, const std::string& name) {
  // The -O output is compared byte for byte by the callers, and only m_out is kept: a failed
  // extraction shows up as a mismatch in the comparison, not as a status here.
  return run_tool(tyar_main, {"extract", archive, name, "-O"}).m_out;
}

// The text of a picture's cells, row by row.
std::string text_of(const std::string& tbm) {
  const tool_picture::picture p = tool_picture::import_picture(
      "x.tbm", std::vector<uint8_t>(tbm.begin(), tbm.end()), {});
  std::string s;
  for (int y = 0; y < p.m_height; y++) {
    // Only the low byte of a cell, its character, goes into the text, so searches ignore colours.
    // The newline after each row keeps a search from matching across two rows.
    for (int x = 0; x < p.m_width; x++)
      s += (char)(p.at(x, y) & 0xFF);
    s += '\n';
  }
  return s;
}

// The bytes a build should store for a picture: drawn afresh from the names and encoded in the
// smallest TBM layout, so the result can be compared directly with what resource() extracts. A
// name that is not drawn fails the test and gives an empty string, since the end iterator must not
// be read.
std::string drawn(const tyissue_tool::issue_names& names,
                  const std::string& name) {
  const auto all = tyissue_tool::draw_named_pictures(names);
  const auto it = all.find(name);
  if (it == all.end()) {
    ADD_FAILURE() << name << " is not drawn";
    return "";
  }
  const std::vector<uint8_t> b =
      tool_picture::encode_tbm(it->second, tool_picture::tbm_layout::smallest);
  return std::string(b.begin(), b.end());
}

// Changes the first occurrence only. A missing text fails the test, but ASSERT_NE returns from
// this helper alone: the file stays as it was and the calling test goes on.
void replace_in(const std::string& path, const std::string& from,
                const std::string& to) {
  std::string t = read_text(path);
  const size_t at = t.find(from);
  ASSERT_NE(at, std::string::npos) << from << " in " << path;
  t.replace(at, from.size(), to);
  write_text(path, t);
}

TEST(tyissue_art, every_fixed_picture_is_drawn_once_named_or_plain) {
  tyissue_tool::issue_names names;
  const auto named = tyissue_tool::draw_named_pictures(names);
  const auto plain = tyissue_tool::draw_plain_pictures();
  // The two counts must add up to one: 0 would be a picture nobody draws, 2 one drawn both with
  // names and without.
  for (const menu_config::fixed_picture& f : menu_config::c_fixed_pictures)
    EXPECT_EQ(named.count(f.name) + plain.count(f.name), 1u) << f.name;
  for (size_t i = 0; i < 7; i++)
    EXPECT_EQ(named.count(tyissue_tool::list_header_name(i)), 1u) << i;
}

TEST(tyissue_art, a_renamed_section_is_renamed_on_screen) {
  scratch_dir tmp;
  const std::string dir = tmp / "issue";
  tyissue_tool::new_issue(dir, "Test Issue");
  // The folder holds the plain pictures only.
  EXPECT_TRUE(exists(dir + "/assets/quit.xb"));
  for (const char* own : {"assets/intro.xb", "assets/menu-se2.xb",
                          "assets/menu-bg.xb", "2meat/list/header.xb"})
    EXPECT_FALSE(exists(dir + "/" + own)) << own;

  // This build with the default names comes before the renaming so that the later report has an
  // earlier archive to differ from in m_changed.
  ASSERT_TRUE(tyissue_tool::build_issue(dir, {}).m_ok);
  const std::string archive = dir + "/build/tessel.tya";
  EXPECT_NE(text_of(resource(archive, "2meat/list/header.tbm")).find("Meat"),
            std::string::npos);

  replace_in(dir + "/menu.toml", "name = \"Meat\"", "name = \"Recipes\"");
  // The title holds an em dash in UTF-8, which the header shows as a plain hyphen: the expected
  // name below is "Stews - slow".
  replace_in(dir + "/2meat/section.toml", "title = \"Meat\"",
             "title = \"Stews \xe2\x80\x94 slow\"");
  const tyissue_tool::build_report r = tyissue_tool::build_issue(dir, {});
  ASSERT_TRUE(r.m_ok) << (r.m_errors.empty() ? "" : r.m_errors[0]);
  tyissue_tool::issue_names names;
  names.m_issue = "Test Issue";
  // Menu and header start from the same default names and are then set apart at index 2, the
  // section in 2meat, because menu.toml and section.toml each name it on their own.
  for (size_t i = 0; i < 7; i++)
    names.m_menu[i] = names.m_headers[i] =
        tyissue_tool::c_section_names[i].m_name;
  names.m_menu[2] = "Recipes";
  names.m_headers[2] = "Stews - slow";
  for (const char* name :
       {"assets/menu-se2.tbm", "assets/menu-bg.tbm", "2meat/list/header.tbm",
        "assets/intro.tbm", "assets/menu-se3.tbm"})
    EXPECT_EQ(resource(archive, name), drawn(names, name)) << name;
  EXPECT_NE(
      text_of(resource(archive, "2meat/list/header.tbm")).find("Stews - slow"),
      std::string::npos);
  for (const char* changed :
       {"assets/menu-se2.tbm", "assets/menu-bg.tbm", "2meat/list/header.tbm"})
    EXPECT_NE(std::find(r.m_changed.begin(), r.m_changed.end(), changed),
              r.m_changed.end())
        << changed;

  // The editor's own picture of a resource is taken instead.
  write_text(dir + "/assets/intro.txt", "My own logo\r\n");
  write_text(dir + "/2meat/list/header.txt", "Recipes, drawn by hand\r\n");
  ASSERT_TRUE(tyissue_tool::build_issue(dir, {}).m_ok);
  // Only the start of the first row is compared, 11 characters for "My own logo", so whatever
  // fills the rest of the row does not matter.
  EXPECT_EQ(text_of(resource(archive, "assets/intro.tbm")).substr(0, 11),
            "My own logo");
  EXPECT_EQ(text_of(resource(archive, "2meat/list/header.tbm")).substr(0, 22),
            "Recipes, drawn by hand");
  // This picture has no file of the editor's own, so it must still be the drawn one, with the new
  // menu name.
  EXPECT_EQ(resource(archive, "assets/menu-se2.tbm"),
            drawn(names, "assets/menu-se2.tbm"));
}

} // namespace
