/*
 * Turns an issue's pictures, music, articles and configuration into the bytes the archive holds,
 * each with a key made from its content. make_product picks the maker by kind; pictures and
 * articles go through the cache, and a product's m_ok is set only once its bytes and key are
 * there. Faults go to the shared messages, so one bad product does not stop the others. The drawn
 * pictures take their names from the parsed configuration, so those products must be made before
 * add_named_pictures runs.
 */
#include "tyissue/issue_products.h"

#include <sstream>

#include "common/tool_cli.h"
#include "menu_config.h"
#include "picture/import.h"
#include "picture/tbm_codec.h"
#include "picture/transparency.h"
#include "tracker_module.h"
#include "tycfg/cfg_compile.h"
#include "tyissue/issue_art.h"
#include "tyissue/issue_new.h"
#include "tyset/article.h"
#include "tyset/front_matter.h"
#include "tyset/typeset.h"

namespace tyissue_tool {

using tool_cli::tool_error;
using tool_fs::text_of;

namespace aux_issue_products {

const char c_transparent_spec[] = "00:00";

void make_picture(product* p, product_cache* c, size_t* made) {
  const bytes_t bytes = tool_io::read_file(p->m_path);
  // The transparent flag is part of the key, since the same file gives different bytes with and
  // without it.
  p->m_key = key_maker()
                 .add(c_cache_version)
                 .add("picture")
                 .add(p->m_transparent ? "transparent" : "")
                 .add(bytes)
                 .str();
  if (try_take(c, p->m_key, &p->m_bytes)) {
    p->m_ok = true;
    return;
  }
  tool_picture::picture pic =
      tool_picture::import_picture(p->m_path, bytes, {});
  if (p->m_transparent)
    tool_picture::make_transparent(
        &pic, tool_picture::parse_transparent_spec(c_transparent_spec));
  p->m_bytes =
      tool_picture::encode_tbm(pic, tool_picture::tbm_layout::smallest);
  // The credits go with the picture, after the chunk, as tbm convert keeps
  // them: the reader reads the chunk alone.
  tool_picture::append_tbm_sauce(pic, &p->m_bytes);
  p->m_ok = true;
  (*made)++;
  // Kept with the credits already appended, so a later hit returns exactly what was made here.
  keep(c, p->m_key, p->m_bytes);
}

// An article's key is what it read: its text, then every file the
// typesetter opened for it (theme, font, hyphenation patterns, pictures),
// as the last typesetting of the same text listed them in KEY.inputs.
std::string article_key(const std::string& head,
                        const std::vector<std::string>& inputs,
                        product_cache* c) {
  // Both the path and the content key of each input count, in the order listed. A changed font
  // thus gives a new key though the article's text is the same.
  key_maker k;
  k.add(head);
  for (const std::string& f : inputs)
    k.add(f).add(file_key(c, f));
  return k.str();
}

// Called for cached and fresh articles alike, so both record the same files. Inputs for which
// source_relative gives an empty path are left out.
void note_embedded(const std::string& src,
                   const std::vector<std::string>& inputs, product* p) {
  for (const std::string& f : inputs) {
    const std::string rel = source_relative(src, f);
    if (!rel.empty())
      p->m_embedded.insert(rel);
  }
}

// The lookup takes two steps, because the files an article needs are known only after typesetting.
// The text's key finds the list of inputs, and the list gives the full key. If only a theme file
// changed, the list is found but the full key misses, and the article is set again.
void make_article(product* p, const issue_paths& at, product_cache* c,
                  build_messages* m, size_t* made) {
  bytes_t bytes;
  std::string why;
  if (!tool_io::try_read_file(p->m_path, tyset_tool::c_article_size_max, &bytes,
                              &why)) {
    m->error(p->m_path, why);
    return;
  }
  // The path is included because the typesetter works from the article's folder: the same text in
  // two folders may open different pictures.
  const std::string head = key_maker()
                               .add(c_cache_version)
                               .add("article")
                               .add(p->m_path)
                               .add(p->m_theme)
                               .add(bytes)
                               .str();
  const std::string inputs_entry = head + ".inputs";
  bytes_t listed;
  if (try_take(c, inputs_entry, &listed)) {
    std::vector<std::string> inputs;
    std::istringstream in(text_of(listed));
    for (std::string line; std::getline(in, line);)
      inputs.push_back(line);
    // Provisional: on a miss the key is made again below from the inputs the new typesetting
    // reports.
    p->m_key = article_key(head, inputs, c);
    if (try_take(c, p->m_key, &p->m_bytes)) {
      note_embedded(at.m_src, inputs, p);
      p->m_ok = true;
      return;
    }
  }
  tyset_tool::article_source source;
  source.m_name = p->m_path;
  // Hands over the bytes already hashed instead of reading the file again, so the text typeset is
  // the text the key stands for. The reference holds because bytes outlives the call.
  source.m_read = [&bytes] { return text_of(bytes); };
  source.m_dir = tyset_tool::dir_of(p->m_path);
  source.m_root = source.m_dir;
  source.m_theme = p->m_theme;
  const tyset_tool::article_result r = tyset_tool::typeset_article(source);
  m->add(r.m_theme_findings);
  m->add(r.m_fault);
  m->add(r.m_findings);
  // Done before the result is tested, so a failed article still records the files it opened.
  note_embedded(at.m_src, r.m_inputs, p);
  if (!r.m_ok)
    return;
  p->m_bytes = r.m_tbm;
  p->m_key = article_key(head, r.m_inputs, c);
  p->m_ok = true;
  (*made)++;
  // One path a line, as the getline loop above reads them, in an order that must stay because the
  // key depends on it.
  std::string list;
  for (const std::string& f : r.m_inputs)
    list += f + "\n";
  keep(c, p->m_key, p->m_bytes);
  keep(c, inputs_entry, bytes_t(list.begin(), list.end()));
}

// A module is packed as it is, SAUCE record and all, once the reader's own
// check finds it sound and it fits one resource.
void make_music(product* p, build_messages* m) {
  bytes_t bytes;
  std::string why;
  if (!tool_io::try_read_file(p->m_path, tool_io::c_input_size_max, &bytes,
                              &why)) {
    m->error(p->m_source, why);
    return;
  }
  // Tested before the module check, so an oversized module gets only the message about its size.
  if (bytes.size() > tyar::resource_size_max) {
    m->error(p->m_source,
             tool_cli::format("the music is %zu bytes, more than the 65,535 "
                              "bytes a resource of the archive holds; make "
                              "the module smaller (shorter or fewer samples)",
                              bytes.size()));
    return;
  }
  const tracker_module::check_result r =
      tracker_module::check(bytes.data(), bytes.size());
  if (!r.ok()) {
    m->error(p->m_source,
             std::string("the reader would not play this music: ") +
                 r.m_problem);
    return;
  }
  p->m_bytes = std::move(bytes);
  // Taken from p->m_bytes because bytes has just been moved from.
  p->m_key = key_maker().add("music").add(p->m_bytes).str();
  p->m_ok = true;
}

// The front matter of the article that makes a section entry's picture.
tycfg_tool::article_lookup
front_matter_of(const std::map<std::string, product>* all) {
  // Without a product map there are no articles to ask, and the lookup is empty. Otherwise it
  // holds the pointer, so the map must outlive it.
  if (!all)
    return {};
  return [all](const std::string& picture, const std::string&,
               tycfg_tool::article_facts* out) {
    const auto it = all->find(picture);
    // False means no article makes this picture. An article that cannot be read still gives true,
    // with the facts left unfilled.
    if (it == all->end() || it->second.m_kind != product::article)
      return false;
    bytes_t bytes;
    std::string why;
    // An article that cannot be read is reported as it is made.
    if (tool_io::try_read_file(it->second.m_path,
                               tyset_tool::c_article_size_max, &bytes, &why)) {
      // The facts come from the article's source, not from its product, so configuration can be
      // compiled before the articles are made.
      const tyset_tool::front_matter fm =
          tyset_tool::read_front_matter(text_of(bytes));
      out->m_title = fm.m_title;
      out->m_byline = fm.m_byline;
    }
    return true;
  };
}

} // namespace aux_issue_products

void make_product(const std::string& name, product* p, const issue_paths& at,
                  product_cache* cache, build_messages* m, size_t* made,
                  const std::map<std::string, product>* all) {
  using namespace aux_issue_products;
  try {
    if (p->m_kind == product::picture)
      make_picture(p, cache, made);
    else if (p->m_kind == product::music)
      make_music(p, m);
    else if (p->m_kind == product::article)
      make_article(p, at, cache, m, made);
    else {
      const tycfg_tool::compile_result r =
          tycfg_tool::compile_toml(text_of(tool_io::read_file(p->m_path)),
                                   p->m_source, front_matter_of(all));
      m->add(r.m_report);
      // Stored even when the compilation failed, so the names that were parsed are still there for
      // add_named_pictures.
      p->m_parsed = r.m_source;
      if (r.ok()) {
        p->m_bytes = r.m_bytes;
        p->m_key = key_maker().add("config").add(p->m_bytes).str();
        p->m_ok = true;
      }
    }
  } catch (const tool_error& e) {
    // Blames the file the exception names, or the product's own source when it names none.
    m->error(e.file().empty() ? p->m_source : e.file(),
             std::string(e.what()) + " (making " + name + ")");
  }
}

// The source folder wins over the generator's output, which is tried only when the issue names a
// generator. This only registers the product; its bytes come from make_product.
void add_music(const issue_paths& at, const issue_file& issue,
               issue_sources* sources, build_messages* m) {
  if (issue.m_music.empty())
    return;
  const std::string in_folder = tool_fs::join(at.m_src, issue.m_music);
  const std::string generated = at.m_build + "/art/" + issue.m_music;
  product p;
  p.m_kind = product::music;
  if (tool_fs::is_file(in_folder)) {
    p.m_source = in_folder;
    sources->m_read.insert(issue.m_music); // used, so not listed as unused
  } else if (!issue.m_generator.empty() && tool_fs::is_file(generated)) {
    p.m_source = generated;
  } else {
    m->error(tool_fs::join(at.m_src, "issue.toml"),
             "music: '" + issue.m_music + "' is not a file: looked for " +
                 in_folder +
                 (issue.m_generator.empty()
                      ? std::string()
                      : " and in the generator's output, " + generated));
    return;
  }
  p.m_path = p.m_source;
  // The archive name is fixed, whatever the file is called.
  add_product(&sources->m_products, tracker_module::c_music_resource,
              std::move(p), m);
}

// To be called when the issue with its music did not fit: the full size is taken as too large and
// is not tried again. Returns true only when it has reported the music as the cause.
bool music_over_budget(const std::vector<tyar_tool::resource>& resources,
                       const std::map<std::string, product>& products,
                       build_messages* m) {
  const auto music = products.find(tracker_module::c_music_resource);
  if (music == products.end() || !music->second.m_ok)
    return false;
  // The largest module the rest leaves room for, found by trying sizes.
  std::vector<tyar_tool::resource> rest;
  for (const tyar_tool::resource& r : resources)
    if (r.name != tracker_module::c_music_resource)
      rest.push_back(r);
  // The music goes last, so that fits can resize it through rest.back().
  rest.push_back({tracker_module::c_music_resource, {}});
  const auto fits = [&rest](size_t size) {
    // Zeros take the module's place, since only its size is being tried.
    rest.back().bytes.assign(size, 0);
    bytes_t archive;
    std::string why;
    return tyar_tool::try_build(rest, &archive, &why);
  };
  // The rest is too large even with empty music, so a smaller module would not help and the caller
  // is left to report it.
  if (!fits(0))
    return false;
  // Halves the range while lo fits and hi does not. With 10 bytes of music and room for 6 it tries
  // 5 (fits), 7 (does not) and 6 (fits), then stops with lo at 6 and asks for 4 bytes less. A
  // module within the resource limit needs at most 16 trial builds.
  size_t lo = 0, hi = music->second.m_bytes.size();
  while (lo + 1 < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  m->error(music->second.m_source,
           tool_cli::format(
               "the music is %zu bytes, and the reader's memory budget of "
               "%u bytes leaves room for %zu bytes of music beside the rest "
               "of the issue; make the module %zu bytes smaller",
               music->second.m_bytes.size(), tyar_tool::reader_memory_budget,
               lo, music->second.m_bytes.size() - lo));
  return true;
}

void add_named_pictures(const issue_paths& at,
                        std::map<std::string, product>* products) {
  issue_names names;
  std::string menu_source = at.shown("menu.toml");
  // Without a menu product listed stays null, and the names come from the section files or the
  // skeleton.
  const auto menu = products->find(menu_config::c_menu_config_name);
  const tycfg_tool::menu_source* listed =
      menu == products->end() ? nullptr : &menu->second.m_parsed.menu;
  if (listed)
    names.m_issue = listed->name;
  std::string header_sources[7];
  for (size_t i = 0; i < 7; i++) {
    const std::string path = menu_config::c_section_paths[i];
    const auto section = products->find(path);
    if (section != products->end()) {
      names.m_headers[i] = section->second.m_parsed.section.title;
      header_sources[i] = section->second.m_source;
    }
    if (listed)
      for (const auto& record : listed->sections)
        if (record.path == path)
          names.m_menu[i] = record.name;
    // A name left out is the section's other name, else the skeleton's.
    const std::string fallback = c_section_names[i].m_name;
    // The menu name is settled first, from the header's title or the skeleton, so the header below
    // can simply copy it. A blank menu name with the title "Soups" gives "Soups" for both; two
    // blanks give the skeleton's name for both.
    if (names.m_menu[i].empty())
      names.m_menu[i] =
          names.m_headers[i].empty() ? fallback : names.m_headers[i];
    if (names.m_headers[i].empty())
      names.m_headers[i] = names.m_menu[i];
  }
  for (auto& [name, pic] : draw_named_pictures(names)) {
    if (products->count(name))
      continue; // the editor's own, or the generator's
    product p;
    p.m_source = menu_source;
    // A list header's picture is traced to its section's file, where its title is written; other
    // pictures keep the menu as their source.
    for (size_t i = 0; i < 7; i++)
      if (name == list_header_name(i) && !header_sources[i].empty())
        p.m_source = header_sources[i];
    p.m_bytes =
        tool_picture::encode_tbm(pic, tool_picture::tbm_layout::smallest);
    p.m_key = key_maker().add("drawn").add(p.m_bytes).str();
    // Complete at once: a drawn picture has no file to read, so it does not pass through
    // make_product.
    p.m_ok = true;
    products->emplace(name, std::move(p));
  }
}

} // namespace tyissue_tool
