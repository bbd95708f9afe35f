/*
 * Opens an archive, then checks the fixed pictures, the music, the menu file and the sections the
 * menu lists, filing what it finds as one report per resource. An archive that cannot be loaded
 * ends the check at once, and so does a menu that is absent or unreadable, because the sections
 * are known only through it. Lookups go through one archive_view, which remembers picture results
 * so that a picture named in several places is examined once. Two running totals, kept and
 * loading, gather string pool bytes section by section and are compared with the pool size at the
 * end.
 */
#include "tycfg/cfg_check.h"

#include <map>

#include "common/tool_cli.h"
#include "imstring.h"
#include "tbm.h"
#include "tracker_module.h"
#include "tyar/tyar_archive.h"

namespace tycfg_tool {

namespace {

struct picture_info {
  bool present = false;
  bool valid = false;
  coord_t width = 0, height = 0;
};

// The archive as the reader's resource manager sees it; it points into the
// bytes, which must outlive it.
class archive_view {
public:
  // check_loadable fills m_layout, and verify runs only when it found nothing wrong. After a
  // failure the layout must not be searched, so callers test ok() before they use find or picture.
  archive_view(const bytes_t& bytes, report* r) {
    const std::string why = tyar_tool::check_loadable(bytes, &m_layout);
    m_ok = why.empty();
    if (!m_ok) {
      r->error(pos{}, "", "the reader cannot load the archive: " + why);
      return;
    }
    // What tyar verify finds beyond that: the memory budget the reader
    // allocates the archive from, the hash bins and the check values.
    for (const std::string& problem : tyar_tool::verify(bytes))
      r->error(pos{}, "", problem);
  }
  bool ok() const { return m_ok; }

  // The resource's bytes, as fetch_data hands them out.
  bool find(const std::string& name, const uint8_t** out_p,
            segsize_t* out_size) const {
    // A lookup can end without a fault and still find nothing, leaving index at empty_bin. Both
    // outcomes count as absent, and the out parameters are then left untouched.
    uint16_t index = tyar::empty_bin;
    if (tyar::find(m_layout, name.c_str(), &index) != tyar::fault_none ||
        index == tyar::empty_bin)
      return false;
    // The entry's offset counts from the start of the data area, hence the added data_offset. The
    // pointer handed out leads into the archive's own bytes, so it is valid only as long as they
    // are.
    const tyar::toc_entry_t& e = m_layout.toc[index];
    *out_p = m_layout.block + m_layout.data_offset + e.file_offset;
    *out_size = (segsize_t)e.file_size;
    return true;
  }

  // Absent and invalid pictures are remembered too. The returned reference stays good while
  // further pictures are looked up, because std::map does not move its elements when it grows.
  const picture_info& picture(const std::string& name) {
    auto it = m_pictures.find(name);
    if (it != m_pictures.end())
      return it->second;
    picture_info info;
    const uint8_t* p = nullptr;
    segsize_t size = 0;
    info.present = find(name, &p, &size);
    // A resource too short for the chunk header stays invalid without reaching validate. Width and
    // height are read only after validate has accepted the bytes, and are 0 otherwise.
    if (info.present && size >= sizeof(iff_header)) {
      info.valid = tbm_aux::validate(unpacker(p, size));
      if (info.valid) {
        const tbm_header* h =
            reinterpret_cast<const tbm_header*>(p + sizeof(iff_header));
        info.width = (coord_t)h->width;
        info.height = (coord_t)h->height;
      }
    }
    return m_pictures[name] = info;
  }

private:
  tyar::layout m_layout{};
  bool m_ok = false;
  std::map<std::string, picture_info> m_pictures;
};

// The pictures found missing: the finding's index in its report, and the
// picture's name.
typedef std::vector<std::pair<size_t, std::string>> missing_t;

// Reports a picture that is missing or not a valid TBM.
const picture_info& expect_picture(archive_view& a, const std::string& name,
                                   pos at, const std::string& field, report* r,
                                   missing_t* missing = nullptr) {
  const picture_info& info = a.picture(name);
  if (!info.present) {
    // The number of items before the error is added is the index that error will take, so this
    // entry has to be recorded before r->error is called.
    if (missing)
      missing->push_back({r->m_items.size(), name});
    r->error(at, field, "'" + name + "' is not in the archive");
  } else if (!info.valid)
    r->error(at, field, "'" + name + "' is not a valid TBM picture");
  return info;
}

void check_pictures(const section_source& s, archive_view& a, report* r,
                    missing_t* missing) {
  picture_info p[4];
  bool all = true;
  for (int i = 0; i < 4; i++) {
    if (s.pictures[i].empty())
      continue; // lint has said so
    p[i] = expect_picture(a, s.pictures[i], s.picture_at[i],
                          std::string("pictures.") + c_picture_keys[i], r,
                          missing);
    all &= p[i].valid;
  }
  if (all) {
    const coord_t header = p[0].height, footer = p[1].height,
                  band = p[2].height;
    // The scroll room rule is tried only when the heights rule passes, so at most one of the two
    // is reported. The list height rule runs independently and is filed under the articles. The
    // selected band's height, p[3], enters none of them.
    if (const char* why =
            menu_config::check_heights(header, footer, band, c_screen_height))
      r->error(pos{}, "pictures", why);
    else if (const char* why2 = menu_config::check_scroll_room(
                 header, footer, band, c_screen_height))
      r->error(pos{}, "pictures", why2);
    if (const char* why = menu_config::check_list_height(
            header, footer, band,
            (segsize_t)std::min<size_t>(s.articles.size(), SEGSIZE_MAX)))
      r->error(pos{}, "articles", why);
  }
  for (size_t i = 0; i < s.articles.size(); i++) {
    const auto& art = s.articles[i];
    if (!art.picture.empty())
      expect_picture(a, art.picture, art.picture_at,
                     "articles[" + std::to_string(i) + "].picture", r, missing);
  }
}

// The pool bytes a section keeps (title, articles) and those it holds only
// while it loads (the four picture names).
void count_pool(const section_source& s, uint32_t* kept, uint32_t* loading) {
  *kept += pool_block_size(s.title.size());
  // The names of one section are summed, but loading keeps the largest sum met so far instead of a
  // total, since one section's names are gone before the next section loads. Sections needing 64
  // and 96 bytes leave loading at 96, not 160.
  uint32_t names = 0;
  for (const auto& n : s.pictures)
    names += pool_block_size(n.size());
  *loading = std::max(*loading, names);
  for (const auto& art : s.articles)
    *kept +=
        pool_block_size(art.title.size()) + pool_block_size(art.byline.size()) +
        pool_block_size(art.file.size()) + pool_block_size(art.picture.size());
}

} // namespace

// Adds the terminator and s_str_offset to the length, then rounds up to whole pages. If the page
// were 16 bytes and the offset 2, a length of 13 would need 16 bytes and take one page, while 14
// would need 17 and take 32 bytes.
uint32_t pool_block_size(size_t length) {
  if (length == 0)
    return 0;
  const uint32_t page = aux_imstring::s_page_size;
  return (uint32_t)((length + 1 + aux_imstring::s_str_offset + page - 1) /
                    page * page);
}

bool check_result::has_errors() const {
  for (const auto& r : reports)
    if (r.has_errors())
      return true;
  return false;
}

std::string check_result::format() const {
  std::string out;
  for (const auto& r : reports)
    out += r.format();
  for (const auto& n : notes)
    out += n + "\n";
  return out;
}

check_result check_archive(const bytes_t& bytes,
                           const std::string& archive_name) {
  check_result result;
  // Files a report only if it has findings, pushing to reports and resources together so that
  // their indexes agree. The missing pictures go first, because reports.size() is the index this
  // report will have only until it is pushed.
  auto add = [&](report&& r, const std::string& resource = "",
                 const missing_t& missing = {}) {
    if (r.m_items.empty())
      return;
    for (const auto& [item, name] : missing)
      result.missing.push_back({result.reports.size(), item, name});
    result.reports.push_back(std::move(r));
    result.resources.push_back(resource);
  };
  report top;
  top.m_file = archive_name;
  archive_view a(bytes, &top);
  add(std::move(top));
  if (!a.ok())
    return result;

  // The pictures the intro, outro, menu and prompt fetch.
  for (const menu_config::fixed_picture& f : menu_config::c_fixed_pictures) {
    report r;
    r.m_file = archive_name + ":" + f.name;
    // No missing list is passed here, so an absent fixed picture gives a finding but no entry in
    // result.missing, which is kept for pictures that sections name.
    const picture_info& info = expect_picture(a, f.name, pos{}, "", &r);
    if (info.valid && f.size == menu_config::size_rule_rising &&
        info.height > menu_config::c_rising_picture_rows_max)
      r.error(
          pos{}, "",
          std::to_string(info.height) + " rows; a rising picture has at most " +
              std::to_string(menu_config::c_rising_picture_rows_max) + " rows");
    add(std::move(r), f.name);
  }

  // The music, when the issue has some: the check the reader makes before
  // it hands the module to its player.
  result.archive_size = (uint32_t)bytes.size();
  result.memory_budget = tyar_tool::reader_memory_budget;
  {
    const uint8_t* music = nullptr;
    segsize_t music_size = 0;
    // Having no music is not a finding: the size stays 0, the format stays empty and no music note
    // is added.
    if (a.find(tracker_module::c_music_resource, &music, &music_size)) {
      const tracker_module::check_result m =
          tracker_module::check(music, music_size);
      result.music_size = music_size;
      result.music_format = tracker_module::format_name(m.m_format);
      report r;
      r.m_file = archive_name + ":" + tracker_module::c_music_resource;
      if (!m.ok())
        r.error(pos{}, "",
                std::string("the reader would not play it: ") + m.m_problem);
      add(std::move(r), tracker_module::c_music_resource);
      result.notes.push_back(tool_cli::format(
          "music: %s, %u bytes; the archive takes %u of the reader's %u "
          "bytes",
          result.music_format.c_str(), (unsigned)music_size,
          result.archive_size, result.memory_budget));
    }
  }

  report menu_r;
  menu_r.m_file = archive_name + ":" + menu_config::c_menu_config_name;
  const uint8_t* p = nullptr;
  segsize_t size = 0;
  source menu;
  if (!a.find(menu_config::c_menu_config_name, &p, &size)) {
    menu_r.error(pos{}, "", "is not in the archive");
    add(std::move(menu_r), menu_config::c_menu_config_name);
    return result;
  }
  // try_decode also succeeds on a section file, so the kind has to be tested as well. The message
  // about the kind is added only when decoding itself reported no error.
  if (!try_decode(bytes_t(p, p + size), &menu, &menu_r) ||
      menu.kind != kind_menu) {
    if (!menu_r.has_errors())
      menu_r.error(pos{}, "", "is a section file, not the menu");
    add(std::move(menu_r), menu_config::c_menu_config_name);
    return result;
  }
  lint(menu.menu, &menu_r);
  add(std::move(menu_r), menu_config::c_menu_config_name);

  uint32_t kept = 0, loading = 0;
  // The reader loads a section once per record that names it, so a repeated
  // path keeps the section's strings again; it is checked once.
  std::map<std::string, uint32_t> kept_by_path;
  for (size_t i = 0; i < menu.menu.sections.size(); i++) {
    const std::string& path = menu.menu.sections[i].path;
    // The path is counted for every record, repeated ones included. A section keeping 200 bytes
    // that is listed twice therefore adds 400 bytes and two path blocks.
    kept += pool_block_size(path.size()); // the lookup key
    if (path.empty())
      continue;
    const auto seen = kept_by_path.find(path);
    if (seen != kept_by_path.end()) {
      kept += seen->second;
      continue;
    }
    // The entry is created with 0 before the section is looked up. A path that is absent or cannot
    // be decoded is thus remembered as well, and a repeat of it adds no second report.
    uint32_t& section_kept = kept_by_path[path];
    report r;
    r.m_file = archive_name + ":" + path;
    missing_t missing;
    source section;
    if (!a.find(path, &p, &size)) {
      r.error(pos{}, "", "is not in the archive (listed by menu.cfg)");
    } else if (try_decode(bytes_t(p, p + size), &section, &r)) {
      if (section.kind != kind_section) {
        r.error(pos{}, "", "is a menu file, not a section");
      } else {
        lint(section.section, &r);
        check_pictures(section.section, a, &r, &missing);
        count_pool(section.section, &section_kept, &loading);
        kept += section_kept;
      }
    }
    add(std::move(r), path, missing);
  }

  const uint32_t pool = aux_imstring::s_dynamic_pool_size;
  // This is the worst case, as if the section with the largest set of picture names loaded last,
  // on top of everything kept. With 30,000 bytes kept and 512 loading the peak is 30,512, which
  // leaves 2,256 free in a pool of 32,768.
  const uint32_t peak = kept + loading;
  result.pool_peak = peak;
  result.pool_kept = kept;
  result.pool_size = pool;
  // The note is written whether or not the strings fit. Both figures are unsigned, so the
  // condition picks the subtraction that cannot wrap below zero.
  result.notes.push_back(
      "string pool: about " + std::to_string(peak) + " of " +
      std::to_string(pool) + " bytes at once while the sections load, " +
      std::to_string(kept) + " kept afterwards (" +
      (peak <= pool ? std::to_string(pool - peak) + " bytes of headroom)"
                    : "over by " + std::to_string(peak - pool) + " bytes)"));
  if (peak > pool) {
    report r;
    r.m_file = archive_name;
    r.error(pos{}, "",
            "the sections' strings do not fit in the reader's 32 KB string "
            "pool");
    add(std::move(r));
  }
  return result;
}

} // namespace tycfg_tool
