#include "tyissue/issue_previews.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "common/tool_cli.h"
#include "common/tool_fs.h"
#include "picture/png_bands.h"
#include "picture/render.h"
#include "tyissue/issue_cache.h"
#include "typreview/preview.h"

namespace tyissue_tool {

using tool_fs::bytes_t;
using tool_fs::is_dir;
using tool_fs::is_file;
using tool_fs::make_dirs;
using tool_fs::read_or_empty;

namespace aux_issue_previews {

// Removes the pictures of screens the tour no longer takes (an article
// taken out, a section renamed), so that the folder shows this issue alone;
// a picture is the build's own when it kept the screen's cells.
void remove_stale_previews(const std::string& dir, const std::string& cells_dir,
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
    const std::string name = n.substr(0, dot);
    if (!wanted.count(name) && is_file(cells_dir + "/" + name))
      stale.push_back(name);
  }
  closedir(d);
  for (const std::string& n : stale) {
    unlink((dir + "/" + n + ".png").c_str());
    unlink((cells_dir + "/" + n).c_str());
  }
}

bytes_t cells_of(const typreview_tool::shot& s) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.m_cells.data());
  return bytes_t(p, p + sizeof s.m_cells);
}

// The contact sheet, written in bands of a row of four shots each: a band
// is drawn and compressed again only when one of its shots changed (or
// moved), the others are taken from BUILD/cache/sheet, so that the cost of
// one changed article does not grow with the issue. Returns the pictures
// written, 0 or 1.
size_t write_contact_sheet(
    const std::string& build_dir, const std::vector<std::string>& names,
    const std::map<std::string, const typreview_tool::shot*>& taken) {
  const auto aspect = tool_picture::pixel_aspect::dos;
  const std::string cells_dir = build_dir + "/cache/shots";
  const std::string bands_dir = build_dir + "/cache/sheet";
  const std::string sheet_png = build_dir + "/preview/contact-sheet.png";
  const std::string sheet_key = build_dir + "/cache/sheet.key";
  // The sheet of older builds, kept whole.
  unlink((build_dir + "/cache/contact-sheet.rgb").c_str());
  make_dirs(bands_dir);
  std::vector<tool_picture::png_band> bands;
  std::set<std::string> used;
  key_maker whole;
  for (size_t b = 0; b < typreview_tool::contact_sheet_bands(names.size());
       b++) {
    std::vector<typreview_tool::shot> row;
    key_maker k;
    k.add(c_cache_version).add("sheet band").add(b == 0 ? "first" : "");
    const size_t first = b * typreview_tool::c_contact_sheet_columns;
    for (size_t i = first; i < names.size() &&
                           i < first + typreview_tool::c_contact_sheet_columns;
         i++) {
      typreview_tool::shot s;
      const auto t = taken.find(names[i]);
      if (t != taken.end()) {
        s = *t->second;
      } else {
        const bytes_t kept = read_or_empty(cells_dir + "/" + names[i]);
        if (kept.size() != sizeof s.m_cells)
          throw tool_cli::tool_error(cells_dir + "/" + names[i],
                                     "is not a kept screen");
        memcpy(s.m_cells.data(), kept.data(), kept.size());
        s.m_name = names[i];
      }
      k.add(s.m_name).add(cells_of(s));
      row.push_back(std::move(s));
    }
    const std::string key = k.str();
    used.insert(key);
    whole.add(key);
    tool_picture::png_band band;
    const std::string cached = bands_dir + "/" + key;
    if (!tool_picture::png_band::try_from_bytes(read_or_empty(cached), &band)) {
      const tool_picture::rgb_image pixels =
          typreview_tool::contact_sheet_band(b, row, aspect);
      band = tool_picture::deflate_band(pixels, 0, pixels.m_height);
      tool_io::write_file_atomic(cached, band.bytes());
    }
    bands.push_back(std::move(band));
  }
  for (const std::string& f : tool_fs::files_below(bands_dir))
    if (!used.count(f) && is_cache_entry_name(f))
      unlink((bands_dir + "/" + f).c_str());
  const std::string key = whole.str();
  if (is_file(sheet_png) && tool_fs::text_of(read_or_empty(sheet_key)) == key)
    return 0;
  tool_io::write_file_atomic(sheet_png, tool_picture::join_png_bands(bands));
  tool_io::write_file_atomic(sheet_key, bytes_t(key.begin(), key.end()));
  return 1;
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
  remove_stale_previews(dir, cells_dir, names);
  std::set<std::string> article_pictures;
  for (const auto& s : typreview_tool::sections_of(archive))
    for (const auto& a : s.m_articles)
      article_pictures.insert(a.m_resource);
  bool partial = is_dir(dir) && !changed.empty();
  for (const std::string& n : names)
    partial = partial && is_file(cells_dir + "/" + n);
  for (const std::string& c : changed)
    partial = partial && article_pictures.count(c);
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
  std::map<std::string, const typreview_tool::shot*> taken;
  for (const auto& s : shots) {
    taken[s.m_name] = &s;
    const bytes_t cells = cells_of(s);
    const std::string png = dir + "/" + s.m_name + ".png";
    if (read_or_empty(cells_dir + "/" + s.m_name) == cells && is_file(png))
      continue;
    tool_io::write_file_atomic(
        png,
        tool_picture::encode_png(typreview_tool::render_screen(s.m_cells)));
    tool_io::write_file_atomic(cells_dir + "/" + s.m_name, cells);
    written++;
  }
  return written + write_contact_sheet(build_dir, names, taken);
}

} // namespace tyissue_tool
