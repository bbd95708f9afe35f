/*
 * Fills a new or empty folder with a starter issue that can be built at once. The name and the
 * folder are checked first, and only then does a writer put down the text sources, followed by the
 * pictures that depend on no name. The seven sections in c_section_names drive the menu and the
 * per-section files alike, so a path named in one source matches the file written for it. Faults
 * are thrown as exceptions, and files written before one stay where they are.
 */
#include "tyissue/issue_new.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "common/tool_cli.h"
#include "common/tool_fs.h"
#include "common/tool_text.h"
#include "menu_config.h"
#include "picture/picture.h"
#include "picture/xbin_export.h"
#include "tyissue/issue_art.h"
#include "tyissue/issue_build.h"

namespace tyissue_tool {

// The order here is the order of the entries in menu.toml. Each folder name becomes part of paths
// in menu.toml, section.toml and start.md, and the names skip the check in to_cp437, which sees
// only the issue's name.
const section_name c_section_names[7] = {
    {"0about", "About"},        {"1thought", "Thought"}, {"2meat", "Meat"},
    {"3vegetar", "Vegetarian"}, {"4lunatic", "Lunatic"}, {"5drinks", "Drinks"},
    {"6gallery", "Gallery"}};

namespace {

using tool_cli::tool_error;
using tool_picture::picture;

// A name for the pictures and the sources: code page 437, on one line.
std::string to_cp437(const std::string& utf8) {
  // A control character (the PC shows most as a glyph) would end up in
  // menu.toml, which the build refuses, and in every message naming it.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8.data());
  for (size_t i = 0; i < utf8.size();) {
    uint32_t u = 0;
    const size_t n = tool_text::decode_utf8(p + i, utf8.size() - i, &u);
    // Leaving the loop is enough: the conversion below goes over the whole string again and words
    // the refusal.
    if (n == 0)
      break; // not UTF-8: said below
    // Covers the control codes below space, DEL and the range 0x80 to 0x9F. A tab as the third
    // byte is reported as byte 3, since i counts from 0.
    if (u < 0x20 || (u >= 0x7F && u < 0xA0))
      throw tool_cli::usage_error{"the name has a control character (at byte " +
                                  std::to_string(i + 1) +
                                  "); give one without with --name"};
    i += n;
  }
  std::string out, why;
  if (!tool_text::try_utf8_to_cp437(utf8, &out, &why))
    throw tool_error("the name " + why + "; use code page 437 letters");
  return out;
}

// Writes files by their path relative to the issue's folder, making subfolders on the way. The
// folder itself must exist already, because only the parts inside rel are created; new_issue sees
// to that before it makes a writer.
class writer {
public:
  explicit writer(const std::string& dir) : m_dir(dir) {}
  void text(const std::string& rel, const std::string& body) {
    file(rel, std::vector<uint8_t>(body.begin(), body.end()));
  }
  void art(const std::string& rel, const picture& p) {
    size_t clear = 0;
    file(rel, tool_picture::encode_xbin(p, &clear));
  }

private:
  void file(const std::string& rel, const std::vector<uint8_t>& bytes) {
    std::string path = m_dir;
    // Makes one folder for each slash, outermost first, as mkdir creates a single level:
    // "0about/list/footer.xb" makes "0about", then "0about/list". EEXIST is accepted because
    // several files share a folder.
    for (size_t at = 0; (at = rel.find('/', at)) != std::string::npos; at++) {
      const std::string sub = m_dir + "/" + rel.substr(0, at);
      if (mkdir(sub.c_str(), 0777) != 0 && errno != EEXIST)
        throw tool_error(sub, std::string("cannot make the folder: ") +
                                  strerror(errno));
    }
    tool_io::write_file_atomic(m_dir + "/" + rel, bytes);
  }
  std::string m_dir;
};

// Makes a TOML basic string. Only the quote and the backslash are escaped, which suffices because
// to_cp437 has already refused line breaks and other control characters in the issue's name.
std::string quoted(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

// Drops the last four characters whatever they are, so the name must end in a three-letter
// extension: "0about/list/band.tbm" becomes "0about/list/band".
std::string stem_of(const char* tbm_name) {
  std::string s = tbm_name;
  return s.substr(0, s.size() - 4);
}

// Only the pictures that owe nothing to a name are files of a new issue:
// the build draws the others from the names in menu.toml and section.toml,
// so that a section renamed is renamed on screen.
void write_pictures(writer& w) {
  for (const auto& [name, p] : draw_plain_pictures())
    w.art(stem_of(name.c_str()) + ".xb", p);
}

// Takes the name in UTF-8, as the sources are written, not in code page 437. The dir argument
// appears only in the text of the placeholder articles, as the user typed it; the writer has its
// own copy for the paths.
void write_sources(writer& w, const std::string& dir, const std::string& name) {
  std::string menu =
      "# The list of sections, \"menu.cfg\", in the menu's order. The reader\n"
      "# opens these seven folders; tyissue build compiles this file.\n"
      "name = " +
      quoted(name) + "\n";
  // The path names the compiled submenu.cfg, not a file written here: the build makes it from the
  // section.toml in the same folder.
  for (const section_name& s : c_section_names)
    menu += std::string("\n[[sections]]\npath = \"") + s.m_folder +
            "/submenu.cfg\"\nname = " + quoted(s.m_name) + "\n";
  w.text("menu.toml", menu);

  std::string transparent =
      "# Pictures whose black-on-black NUL cells are clear: the reader draws\n"
      "# what lies beneath them (the menu card under its overlays).\n";
  // The overlays are chosen by their size rule rather than by name, so one added to
  // c_fixed_pictures with that rule is listed here without further change.
  for (const menu_config::fixed_picture& f : menu_config::c_fixed_pictures)
    if (f.size == menu_config::size_rule_overlay)
      transparent += stem_of(f.name) + ".xb\n";
  w.text("transparent.txt", transparent);

  for (const section_name& s : c_section_names) {
    const std::string f = s.m_folder;
    // The section's name goes into title here and into name in menu.toml. The two are separate
    // afterwards: list headers are drawn from this title. Pictures are named with .tbm, the
    // archive's name for them, while the files on disk end in .xb.
    w.text(f + "/section.toml",
           "# The section \"" + std::string(s.m_name) +
               "\": its list's pictures "
               "(in list/), where\n# titles and bylines go, their colours, and "
               "its "
               "articles in order.\ntitle = " +
               quoted(s.m_name) + "\n\n[pictures]\nheader = \"" + f +
               "/list/header.tbm\"\nfooter = \"" + f +
               "/list/footer.tbm\"\nband = \"" + f +
               "/list/band.tbm\"\nselected_band = \"" + f +
               "/list/selected.tbm\"\n\n[placement]\nselected_band = [0, 0]\n"
               "title = [4, 0]\nbyline_end = [77, 0]\n\n[colors]\n"
               "title = \"light grey on black\"\nselected_title = \"white on "
               "blue\"\n"
               "byline = \"dark grey on black\"\nselected_byline = \"yellow on "
               "blue\"\n"
               "\n# One [[articles]] per article: write " +
               f +
               "/NAME.md and list it\n"
               "# here with picture = \"" +
               f +
               "/NAME.tbm\".\n[[articles]]\n"
               "title = \"Start here\"\nbyline = \"the editors\"\nfile = \"" +
               f +
               "/start.md\"\n"
               "picture = \"" +
               f + "/start.tbm\"\n");
    w.text(f + "/theme.toml",
           "# The look of this section's articles, for tyset; every key is\n"
           "# optional. tyset's example theme lists and explains them all:\n"
           "# share/tessel/examples/theme.toml where Tessel is installed\n"
           "# (/usr or /usr/local), tools/tyset/examples/theme.toml in its\n"
           "# source.\n\n"
           "[heading1]\nfg = \"yellow\"\nunderline = \"═\"\nunderline_fg = "
           "\"blue\"\n\n[code]\nfg = \"yellow\"\nbg = \"blue\"\n");
    // The file name has to stay the one the [[articles]] entry above gives as its file, and its
    // stem the one in that entry's picture.
    w.text(
        f + "/start.md",
        "# " + std::string(s.m_name) +
            "\n\n"
            "This is the placeholder article of the section *" +
            s.m_name +
            "*. To make the section your own:\n\n"
            "1. Write articles in Markdown as `" +
            f +
            "/NAME.md`.\n"
            "2. List each in `" +
            f +
            "/section.toml` as an `[[articles]]` "
            "entry with `picture = \"" +
            f +
            "/NAME.tbm\"`, and remove this one "
            "(`start.md`).\n"
            "3. Run `tyissue watch " +
            dir +
            "`: every save rebuilds the issue "
            "and its previews in `" +
            dir +
            "/build/preview/`.\n"
            "4. Open `" +
            dir + "/build/" + menu_config::c_issue_archive_name +
            "` in the reader.\n\n"
            "The logos, the cover, the menu card and the lists' headers are "
            "drawn by every build from the names in `menu.toml` and "
            "`section.toml`; the quit question and the lists' footers and "
            "bands are XBin files drawn by `tyissue new`. Draw any of them in "
            "a text-mode editor under its name (README's table of the fixed "
            "resources names each) and the build takes yours.\n");
  }
}

} // namespace

// Refuses a folder that holds anything at all, hidden files included, so no existing file is
// written over.
void new_issue(const std::string& dir, const std::string& name) {
  // The converted text is dropped; the call is made for its exceptions alone.
  to_cp437(name); // refused before anything is written
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      throw tool_error(dir, "is not a folder; tyissue new makes an issue in a "
                            "new or empty folder");
    DIR* d = opendir(dir.c_str());
    if (!d)
      throw tool_error(dir, std::string("cannot read the folder: ") +
                                strerror(errno));
    std::string first;
    // Runs to the end instead of stopping at the first entry, keeping just that one for the
    // message. The throw waits until after closedir, so the handle is released on both paths.
    while (dirent* e = readdir(d))
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..") && first.empty())
        first = e->d_name;
    closedir(d);
    if (!first.empty())
      throw tool_error(dir, "is not empty (it holds '" + first +
                                "'); tyissue new makes an issue in a new or "
                                "empty folder");
  } else {
    tool_fs::make_dirs(dir); // with its parents: ~/issues/spring, say
  }
  writer w(dir);
  // The writer makes whatever folders a file needs, so neither call relies on the other having run
  // first.
  write_sources(w, dir, name);
  write_pictures(w);
}

} // namespace tyissue_tool
