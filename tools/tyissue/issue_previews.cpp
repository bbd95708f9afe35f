#include "tyissue/issue_previews.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "common/tool_cli.h"
#include "common/tool_fs.h"
#include "picture/render.h"
#include "typreview/preview.h"

namespace tyissue_tool {

using tool_fs::bytes_t;
using tool_fs::is_dir;
using tool_fs::is_file;
using tool_fs::make_dirs;
using tool_fs::read_or_empty;

namespace aux_issue_previews {

// Removes the pictures of screens the tour no longer takes (an article
// taken out, a section renamed), so that the folder shows this issue alone.
void remove_stale_previews(const std::string& dir,
                           const std::vector<std::string>& names) {
  const std::set<std::string> wanted(names.begin(), names.end());
  DIR* d = opendir(dir.c_str());
  if (!d)
    return;
  std::vector<std::string> stale;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    const size_t dot = n.rfind(".png");
    if (dot == std::string::npos || dot + 4 != n.size() ||
        n == "contact-sheet.png")
      continue;
    if (!wanted.count(n.substr(0, dot)))
      stale.push_back(n);
  }
  closedir(d);
  for (const std::string& n : stale)
    unlink((dir + "/" + n).c_str());
}

} // namespace aux_issue_previews

using namespace aux_issue_previews;

// The previews of the reader's screens: the whole tour after a first
// build or a change to anything but articles, else only the changed
// articles again; each screen's cells are kept so that only pictures
// whose screens changed are written, and the contact sheet from all.
size_t write_previews(const std::string& build_dir,
                      const std::string& archive_path,
                      const std::vector<std::string>& changed) {
  size_t written = 0;
  const bytes_t archive = tool_io::read_file(archive_path);
  const std::vector<typreview_tool::event> full =
      typreview_tool::default_tour(archive);
  std::vector<std::string> names;
  for (const auto& e : full)
    if (e.m_kind == typreview_tool::event::shot)
      names.push_back(e.m_name);
  const std::string dir = build_dir + "/preview";
  const std::string cells_dir = build_dir + "/cache/shots";
  remove_stale_previews(dir, names);
  std::set<std::string> article_pictures;
  for (const auto& s : typreview_tool::sections_of(archive))
    for (const auto& a : s.m_articles)
      article_pictures.insert(a.m_resource);
  bool partial = is_dir(dir) && !changed.empty();
  for (const std::string& n : names)
    partial = partial && is_file(cells_dir + "/" + n);
  for (const std::string& c : changed)
    partial = partial && article_pictures.count(c);
  // The contact sheet's pixels are kept too, so that only the tiles of the
  // screens that changed are drawn again (the same pixels as a whole
  // sheet drawn anew), and the sheet is compressed for speed.
  const auto aspect = tool_picture::pixel_aspect::dos;
  const std::string sheet_png = dir + "/contact-sheet.png";
  const std::string sheet_raw = build_dir + "/cache/contact-sheet.rgb";
  tool_picture::rgb_image sheet =
      typreview_tool::empty_contact_sheet(names.size(), aspect);
  const bytes_t kept = partial ? read_or_empty(sheet_raw) : bytes_t();
  const bool sheet_kept = kept.size() == sheet.m_rgb.size();
  partial = partial && sheet_kept;
  if (sheet_kept)
    sheet.m_rgb = kept;
  std::vector<typreview_tool::event> tour;
  if (partial)
    tour = typreview_tool::articles_tour(
        archive, std::set<std::string>(changed.begin(), changed.end()));
  else if (changed.empty() && is_dir(dir))
    return 0; // the same archive: the same screens
  else
    tour = full;
  const std::vector<typreview_tool::shot> shots =
      typreview_tool::run_reader(archive_path, tour);
  make_dirs(dir);
  make_dirs(cells_dir);
  bool any = false;
  for (const auto& s : shots) {
    const bytes_t cells(reinterpret_cast<const uint8_t*>(s.m_cells.data()),
                        reinterpret_cast<const uint8_t*>(s.m_cells.data()) +
                            sizeof s.m_cells);
    const std::string png = dir + "/" + s.m_name + ".png";
    const bool same = read_or_empty(cells_dir + "/" + s.m_name) == cells;
    if (!same || !sheet_kept) {
      const size_t index =
          (size_t)(std::find(names.begin(), names.end(), s.m_name) -
                   names.begin());
      if (index < names.size())
        typreview_tool::put_on_contact_sheet(&sheet, index, s, aspect);
    }
    if (same && is_file(png))
      continue;
    tool_io::write_file_atomic(
        png,
        tool_picture::encode_png(typreview_tool::render_screen(s.m_cells)));
    tool_io::write_file_atomic(cells_dir + "/" + s.m_name, cells);
    written++;
    any = true;
  }
  if (!any && sheet_kept && is_file(sheet_png))
    return written;
  tool_io::write_file_atomic(sheet_raw, sheet.m_rgb);
  tool_io::write_file_atomic(sheet_png, tool_picture::encode_png(sheet, true));
  written++;
  return written;
}

} // namespace tyissue_tool
