/*
 * Builds the web pages of an issue in memory: HTML bodies, a summary and PNG pictures keyed by
 * file name, with nothing written to disk. The Markdown path reads the article from the issue's
 * folder, parses it into a cmark tree, edits that tree in place and renders it last, so every
 * change to the tree must come before the rendering. The picture path and the cover instead read
 * the built archive through one shared lookup. A picture the archive lacks gives false or an empty
 * page, while a fault in the Markdown or its pictures throws and ends the page.
 */
#include "tyissue/issue_pages.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cstdlib>
#include <memory>

#include "common/inside_root.h"
#include "common/tool_cli.h"
#include "common/tool_file_io.h"
#include "common/tool_fs.h"
#include "common/tool_text.h"
#include "menu_config.h"
#include "picture/import.h"
#include "picture/render.h"
#include "termviz.h"
#include "tyar/tyar_archive.h"
#include "tyset/front_matter.h"

namespace tyissue_tool {
namespace published {

namespace aux_issue_pages {

using tool_cli::tool_error;
using tool_fs::is_file;
using tool_fs::join;
using tool_fs::text_of;

// A resource of a built archive, or false.
bool try_resource(const std::vector<uint8_t>& archive, const char* name,
                  std::vector<uint8_t>* out) {
  tyar::layout a;
  // check_loadable answers with an empty string when the archive is sound, and the offsets in the
  // layout are used only after that.
  if (!tyar_tool::check_loadable(archive, &a).empty())
    return false;
  // A lookup can end without a fault and still find nothing; index is then empty_bin, which must
  // not reach the table of contents.
  uint16_t index = tyar::empty_bin;
  if (tyar::find(a, name, &index) != tyar::fault_none ||
      index == tyar::empty_bin)
    return false;
  const tyar::toc_entry_t& e = a.toc[index];
  // File offsets count from the start of the data area, not of the block, so both offsets are
  // added.
  const uint8_t* p = a.block + a.data_offset + e.file_offset;
  out->assign(p, p + e.file_size);
  return true;
}

struct cmark_free {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};

// Walks the tree below n depth first and joins the literals, so markup drops out: "Hot *soup*"
// gives "Hot soup". The literal of n itself is not included; for an image the result is its alt
// text.
std::string text_content(cmark_node* n) {
  std::string s;
  for (cmark_node* c = cmark_node_first_child(n); c; c = cmark_node_next(c)) {
    if (const char* l = cmark_node_get_literal(c))
      s += l;
    s += text_content(c);
  }
  return s;
}

// A link to another article's Markdown, "soup.md#broth", leads to its
// page, "soup.html#broth".
void link_to_page(cmark_node* link) {
  std::string url = cmark_node_get_url(link) ? cmark_node_get_url(link) : "";
  // Without "#" or "?" end is npos and path is the whole address.
  const size_t end = url.find_first_of("#?");
  const std::string path = url.substr(0, end);
  // A colon anywhere leaves the link as it is, which covers addresses with a scheme. Four
  // characters is the least that puts a name before ".md".
  if (url.find(':') != std::string::npos || path.size() < 4 ||
      path.compare(path.size() - 3, 3, ".md") != 0)
    return;
  // Only the three characters that end the path are replaced, so the query or fragment after them
  // survives.
  url.replace(path.size() - 3, 3, ".html");
  cmark_node_set_url(link, url.c_str());
}

} // namespace aux_issue_pages

using namespace aux_issue_pages;

std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s)
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  return out;
}

bool try_picture(const std::vector<uint8_t>& archive, const char* name,
                 tool_picture::picture* out) {
  std::vector<uint8_t> bytes;
  if (!try_resource(archive, name, &bytes))
    return false;
  try {
    *out = tool_picture::import_tbm(bytes.data(), bytes.size());
  } catch (const tool_error&) {
    // A picture that cannot be decoded counts as missing, which lets cover_png go on to the title
    // logo. *out is then left as it was.
    return false;
  }
  return true;
}

std::vector<uint8_t> cover_png(const std::vector<uint8_t>& archive) {
  tool_picture::picture screen(text_screen_width, text_screen_height,
                               tool_picture::c_blank & 0xFF00);
  tool_picture::picture p;
  const bool cover = try_picture(archive, menu_config::c_cover, &p);
  // The logo is looked up only when there is no cover. With neither, the blank screen is still
  // encoded.
  if (cover || try_picture(archive, menu_config::c_intro_logo, &p)) {
    // A cover starts at the top left corner and loses what lies beyond the screen. A logo 20
    // columns narrower than the screen starts at column 10; a wider one gets a negative start,
    // which the test below crops.
    const int left = cover ? 0 : (screen.m_width - p.m_width) / 2;
    const int top = cover ? 0 : (screen.m_height - p.m_height) / 2;
    for (int y = 0; y < p.m_height; y++)
      for (int x = 0; x < p.m_width; x++) {
        const int sx = left + x, sy = top + y;
        if (sx >= 0 && sy >= 0 && sx < screen.m_width && sy < screen.m_height &&
            p.at(x, y) != tool_picture::c_clear)
          screen.at(sx, sy) = p.at(x, y);
      }
  }
  return tool_picture::encode_png(tool_picture::render_picture(
      screen, 1, false, tool_picture::pixel_aspect::dos));
}

article_page markdown_page(const issue& is, const article& ar) {
  article_page page;
  const std::string path = join(is.m_dir, ar.m_markdown);
  const std::string markdown =
      text_of(tool_io::read_file(path, size_t(1) << 20));
  const tyset_tool::front_matter fm = tyset_tool::read_front_matter(markdown);
  // A language such as "pt_BR" becomes "pt-BR", the form HTML uses; without one the page keeps its
  // default.
  if (!fm.m_language.empty()) {
    page.m_language = fm.m_language;
    std::replace(page.m_language.begin(), page.m_language.end(), '_', '-');
  }
  const std::string text = tyset_tool::without_front_matter(markdown, fm);

  // Registration must come before the lookups below: an extension that is not found is skipped
  // without an error.
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, cmark_free> parser(
      cmark_parser_new(CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_FOOTNOTES |
                       CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE));
  for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), e);
  cmark_parser_feed(parser.get(), text.data(), text.size());
  std::unique_ptr<cmark_node, cmark_free> doc(
      cmark_parser_finish(parser.get()));
  if (!doc)
    throw tool_error(path, "the Markdown library could not read it");

  // A first heading that is the article's title is the page's own.
  cmark_node* first = cmark_node_first_child(doc.get());
  // The match is exact, so a heading that differs in one letter stays in the body. It is removed
  // before the walk, so no image inside it is gathered and then freed.
  if (first && cmark_node_get_type(first) == CMARK_NODE_HEADING &&
      cmark_node_get_heading_level(first) == 1 &&
      text_content(first) == ar.m_title) {
    cmark_node_unlink(first);
    cmark_node_free(first);
  }

  // Raw HTML is gathered here and replaced later, because freeing a node during the walk would
  // pull it from under the iterator. Links change only their address, so they are edited at once.
  std::vector<cmark_node*> images, html;
  cmark_iter* it = cmark_iter_new(doc.get());
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    // Containers are met on entry and again on exit; without this test each image would be
    // gathered twice.
    if (ev != CMARK_EVENT_ENTER)
      continue;
    cmark_node* n = cmark_iter_get_node(it);
    const cmark_node_type t = cmark_node_get_type(n);
    if (t == CMARK_NODE_IMAGE)
      images.push_back(n);
    else if (t == CMARK_NODE_HTML_INLINE || t == CMARK_NODE_HTML_BLOCK)
      html.push_back(n);
    else if (t == CMARK_NODE_LINK)
      link_to_page(n);
    else if (t == CMARK_NODE_PARAGRAPH && page.m_summary.size() < 160)
      page.m_summary += (page.m_summary.empty() ? "" : " ") + text_content(n);
  }
  cmark_iter_free(it);

  for (cmark_node* n : html) {
    const bool block = cmark_node_get_type(n) == CMARK_NODE_HTML_BLOCK;
    cmark_node* t = cmark_node_new(CMARK_NODE_TEXT);
    cmark_node_set_literal(t, cmark_node_get_literal(n));
    // Text is an inline node and cannot stand where a block stood, so a block's text gets a
    // paragraph around it.
    if (block) {
      cmark_node* para = cmark_node_new(CMARK_NODE_PARAGRAPH);
      cmark_node_append_child(para, t);
      t = para;
    }
    // Replacing only unlinks the old node, which must still be freed. The new text node is escaped
    // by the renderer, so the tags appear as characters.
    cmark_node_replace(n, t);
    cmark_node_free(n);
  }

  const std::string article_dir = tool_fs::parent_of(path);
  const std::string stem = tool_fs::strip_extension(ar.m_page);
  // "0about/howto.html" gives "howto". Without a slash rfind returns npos, and adding 1 wraps to
  // 0, which keeps the whole stem.
  const std::string leaf = stem.substr(stem.rfind('/') + 1);
  for (size_t i = 0; i < images.size(); i++) {
    cmark_node* n = images[i];
    // Copied, because setting the node's address below releases the string cmark holds, and src
    // may still be needed as alt text.
    const std::string src = cmark_node_get_url(n) ? cmark_node_get_url(n) : "";
    const std::string title =
        cmark_node_get_title(n) ? cmark_node_get_title(n) : "";
    std::string file, why;
    if (!tool_paths::try_resolve_inside_root(is.m_dir, article_dir, src, &file,
                                             &why))
      throw tool_error(path, why);
    tool_picture::import_options import;
    import.m_own_width = true;
    int width = 0;
    char rest;
    // The trailing %c catches leftovers: "width=60" converts one value and is used, "width=60px"
    // converts two and is ignored. The title is cleared below in either case.
    if (sscanf(title.c_str(), "width=%d%c", &width, &rest) == 1)
      import.m_width = width;
    const tool_picture::picture p =
        tool_picture::import_picture(file, tool_io::read_file(file), import);
    const std::string name = leaf + "-" + std::to_string(i + 1) + ".png";
    page.m_pictures[name] =
        tool_picture::encode_png(tool_picture::render_picture(p, 1));
    cmark_node_set_url(n, name.c_str());
    cmark_node_set_title(n, "");
    if (text_content(n).empty()) {
      std::string alt =
          tool_text::cp437_text_to_utf8(tool_picture::credit_line(p.m_sauce));
      cmark_node* t = cmark_node_new(CMARK_NODE_TEXT);
      cmark_node_set_literal(t, alt.empty() ? src.c_str() : alt.c_str());
      cmark_node_append_child(n, t);
    }
  }
  // The extensions' list belongs to the parser, which therefore has to live until here. The string
  // returned is the caller's to free.
  char* rendered =
      cmark_render_html(doc.get(), CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES,
                        cmark_parser_get_syntax_extensions(parser.get()));
  page.m_body = rendered;
  free(rendered);
  if (page.m_summary.size() > 200)
    page.m_summary = page.m_summary.substr(0, 197) + "...";
  return page;
}

article_page picture_page(const issue& is, const article& ar) {
  article_page page;
  tool_picture::picture p;
  // A picture that cannot be loaded gives an empty page, not an error.
  if (!try_picture(is.m_archive, ar.m_picture.c_str(), &p))
    return page;
  const std::string stem = tool_fs::strip_extension(ar.m_page);
  const std::string name = stem.substr(stem.rfind('/') + 1) + ".png";
  page.m_pictures[name] =
      tool_picture::encode_png(tool_picture::render_picture(p, 1));
  std::string alt =
      tool_text::cp437_text_to_utf8(tool_picture::credit_line(p.m_sauce));
  if (alt.empty())
    alt = ar.m_title;
  page.m_body = "<p><img src=\"" + escaped(name) + "\" alt=\"" + escaped(alt) +
                "\"></p>\n";
  // The summary is kept unescaped, unlike the same text in the body.
  page.m_summary = alt;
  return page;
}

} // namespace published
} // namespace tyissue_tool
