// A first issue made as a newcomer makes it: README's "Making an issue"
// commands run as written through the built tools on PATH, with the edits
// an editor makes by hand (an article of their own, pasted punctuation,
// notes kept in the folder, a section renamed), and what the reader then
// shows, seen through typreview.
#include <gtest/gtest.h>

#include <map>

#include "common/tool_process.h"
#include "picture/render.h"
#include "tyissue_test_util.h"
#include "typreview/preview.h"
#include "tyset/figlet.h"
#include "tyset/theme.h"

namespace {

using namespace tyissue_test;

// The first command of README's "Making an issue" that starts with prefix,
// as an editor copies it: the indented block's line, its comment left.
std::string readme_command(const std::string& prefix) {
  const std::string readme =
      read_text(std::string(TESSEL_SOURCE_DIR) + "/README.md");
  const size_t section = readme.find("\n## Making an issue\n");
  const size_t at = readme.find("\n    " + prefix, section);
  if (section == std::string::npos || at == std::string::npos ||
      at > readme.find("\n## ", section + 1)) {
    ADD_FAILURE() << "README's \"Making an issue\" shows no '" << prefix << "'";
    return "false";
  }
  std::string line = readme.substr(at + 5, readme.find('\n', at + 1) - at - 5);
  return line.substr(0, line.find("  #"));
}

// A shell line run in dir with the build's tools first on PATH, as README's
// export line puts them.
tool_process::process_result run_shell(const std::string& line,
                                       const std::string& dir) {
  tool_process::command_limits limits;
  limits.m_seconds_max = 120;
  return tool_process::run_command(
      {"sh", "-c",
       "export PATH=\"" + std::string(TESSEL_BIN_DIR) + ":$PATH\"; " + line},
      dir, limits);
}

void replace_once(const std::string& path, const std::string& from,
                  const std::string& to) {
  std::string text = read_text(path);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << path << " holds no " << from;
  write_text(path, text.replace(at, from.size(), to));
}

// The lettering of text in a FIGlet font of the system's, rows of it.
std::vector<std::string> lettering(const std::string& text, const char* font) {
  const std::string flf =
      read_text(std::string(tyset_tool::c_figlet_dir) + "/" + font + ".flf");
  return tyset_tool::figlet_font::parse(flf).render(
      std::u32string(text.begin(), text.end()));
}

// Whether the screen shows the rows' marks somewhere, spaces left out.
bool shows(const std::string& screen, const std::vector<std::string>& rows) {
  for (int y = 0; y + (int)rows.size() <= 25; y++)
    for (int x = 0; x < 80; x++) {
      bool all = true;
      for (size_t r = 0; all && r < rows.size(); r++)
        for (size_t i = 0; all && i < rows[r].size(); i++)
          all = rows[r][i] == ' ' ||
                (x + (int)i < 80 && screen[(y + r) * 81 + x + i] == rows[r][i]);
      if (all)
        return true;
    }
  return false;
}
bool shows_lettering(const std::string& screen, const std::string& name) {
  for (const char* font : {"standard", "small", "mini"})
    if (shows(screen, lettering(name, font)))
      return true;
  return false;
}

TEST(tyissue_newcomer, makes_a_first_issue_with_readme_alone) {
  // README: the tools and the reader, on PATH by its one export line.
  scratch_dir tmp;
  const auto tessel = run_shell("tessel --version", tmp.path());
  EXPECT_TRUE(tessel.succeeded()) << tessel.failure() << tessel.m_output;

  const auto made = run_shell(readme_command("tyissue new "), tmp.path());
  ASSERT_TRUE(made.succeeded()) << made.failure() << made.m_output;
  const std::string dir = tmp / "myissue";

  // The editor's own article, pasted from a word processor, its title and
  // byline in front matter and its entry naming the picture alone.
  write_text(
      dir + "/4lunatic/soup.md",
      "---\ntitle: Moon soup \xe2\x80\x94 the \xe2\x80\x9clunatic\xe2"
      "\x80\x9d way\nbyline: A. Newcomer\n---\n\n# Moon soup\n\n"
      "Simmer it \xe2\x80\x93 for hours\xe2\x80\xa6 until it\xe2\x80\x99s"
      " \xe2\x80\x9cready\xe2\x80\x9d, \xe2\x80\x98thick\xe2\x80\x99 "
      "\xe2\x80\x94 never sooner.\n");
  write_text(dir + "/4lunatic/section.toml",
             read_text(dir + "/4lunatic/section.toml") +
                 "\n[[articles]]\npicture = \"4lunatic/soup.tbm\"\n");
  // What an editor keeps beside the issue, used by none of it.
  write_text(dir + "/notes.txt", "Next time: \xe2\x80\x9cmore soup\xe2\x80\x9d,"
                                 " \xe2\x80\x98less salt\xe2\x80\x99.\n");
  write_text(dir + "/README.md", "# My issue\n\nThe editors' notes.\n");
  // A section renamed, on the menu and in its list.
  replace_once(dir + "/menu.toml", "name = \"Meat\"", "name = \"Recipes\"");
  replace_once(dir + "/2meat/section.toml", "title = \"Meat\"",
               "title = \"Recipes\"");

  const std::string build = readme_command("tyissue build ");
  const auto built = run_shell(build, tmp.path());
  ASSERT_TRUE(built.succeeded()) << build << ": " << built.failure() << "\n"
                                 << built.m_output;
  EXPECT_NE(built.m_output.find("built myissue/build/tessel.tya"),
            std::string::npos)
      << built.m_output;
  // One warning for the pasted punctuation, none for the editor's notes.
  EXPECT_NE(built.m_output.find("myissue/4lunatic/soup.md:"), std::string::npos)
      << built.m_output;
  EXPECT_NE(built.m_output.find("set as their nearest forms"),
            std::string::npos)
      << built.m_output;
  for (const char* quiet : {"error", "notes.txt", "README.md"})
    EXPECT_EQ(built.m_output.find(quiet), std::string::npos) << quiet << "\n"
                                                             << built.m_output;
  const auto verbose = run_shell(build + " -v", tmp.path());
  EXPECT_TRUE(verbose.succeeded()) << verbose.m_output;
  for (const char* unused : {"not used: notes.txt", "not used: README.md"})
    EXPECT_NE(verbose.m_output.find(unused), std::string::npos)
        << verbose.m_output;

  // The reader on the archive, through typreview's tour: every screen the
  // build previewed is the one typreview shows.
  const std::string archive = dir + "/build/tessel.tya";
  const auto shots = typreview_tool::run_reader(
      archive, typreview_tool::default_tour(bytes_of(archive)));
  std::map<std::string, std::string> text;
  for (const typreview_tool::shot& s : shots) {
    text[s.m_name] = screen_text(s.m_cells);
    const tool_picture::rgb_image seen =
        typreview_tool::render_screen(s.m_cells);
    const tool_picture::rgb_image previewed = tool_picture::decode_png(
        bytes_of(dir + "/build/preview/" + s.m_name + ".png"));
    EXPECT_TRUE(previewed.m_width == seen.m_width &&
                previewed.m_height == seen.m_height &&
                previewed.m_rgb == seen.m_rgb)
        << s.m_name;
  }
  EXPECT_TRUE(exists(dir + "/build/preview/contact-sheet.png"));

  std::string soup_shot;
  for (const auto& section : typreview_tool::sections_of(bytes_of(archive)))
    for (const auto& a : section.m_articles)
      if (a.m_resource == "4lunatic/soup.tbm")
        soup_shot = a.m_shot_name;
  ASSERT_NE(soup_shot, "") << "the list holds no 4lunatic/soup.tbm";
  EXPECT_NE(text["list-4lunatic"].find("Moon soup - the \"lunatic\" way"),
            std::string::npos)
      << text["list-4lunatic"];
  EXPECT_NE(text["list-4lunatic"].find("A. Newcomer"), std::string::npos);
  EXPECT_NE(text[soup_shot].find(
                "Simmer it - for hours... until it's \"ready\", 'thick' - "
                "never sooner."),
            std::string::npos)
      << text[soup_shot];

  EXPECT_TRUE(shows_lettering(text["menu-2meat"], "Recipes"))
      << text["menu-2meat"];
  EXPECT_NE(text["list-2meat"].find("Recipes"), std::string::npos)
      << text["list-2meat"];
  for (const char* screen : {"menu-2meat", "list-2meat"}) {
    EXPECT_FALSE(shows_lettering(text[screen], "Meat")) << text[screen];
    EXPECT_EQ(text[screen].find("Meat"), std::string::npos) << text[screen];
  }
}

} // namespace
