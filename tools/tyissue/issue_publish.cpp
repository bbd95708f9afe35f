#include "tyissue/issue_publish.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <toml++/toml.h>

#include "common/inside_root.h"
#include "common/toml_guard.h"
#include "common/tool_cli.h"
#include "common/tool_file_io.h"
#include "common/tool_text.h"
#include "menu_config.h"
#include "picture/import.h"
#include "picture/render.h"
#include "termviz.h"
#include "tyar/tyar_archive.h"
#include "tyissue/issue_serve.h"
#include "tyset/front_matter.h"

namespace tyissue_tool {

namespace aux_issue_publish {

using tool_cli::tool_error;

// The cover's picture: the reader's screen, stretched to the window's 4:3.
const int c_cover_width = 640, c_cover_height = 480;
const char c_cover_file[] = "cover.png";
const char c_contents_file[] = "articles.html";
const char c_style_file[] = "publish.css";
const char c_default_title[] = "Tessel";

// The look of the index and of the article pages: light, readable text
// that prints and reflows; the covers keep their pixels crisp.
const char c_style[] =
    "body { margin: 0 auto; max-width: 46em; padding: 1em; font: 17px/1.55 "
    "Georgia, serif; color: #222; background: #fdfdf8; }\n"
    "nav { font: 14px sans-serif; margin-bottom: 1.5em; }\n"
    "h1, h2 { font-family: sans-serif; line-height: 1.2; }\n"
    ".byline { color: #555; font-style: italic; }\n"
    "img { max-width: 100%; height: auto; image-rendering: pixelated; }\n"
    "pre, code { font: 14px monospace; background: #eee; }\n"
    "pre { padding: .5em; overflow-x: auto; }\n"
    "table { border-collapse: collapse; }\n"
    "td, th { border: 1px solid #aaa; padding: .2em .5em; }\n"
    "ul.issues { list-style: none; padding: 0; }\n"
    "li.issue { margin-bottom: 2.5em; }\n"
    ".facts { color: #555; font-family: sans-serif; }\n";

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

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty())
    return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool is_file(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string text_of(const std::vector<uint8_t>& b) {
  return std::string(b.begin(), b.end());
}

// "../" once for every folder a site path lies in: the way back to the
// site's top from a page.
std::string up_of(const std::string& site_path) {
  std::string up;
  for (char c : site_path)
    if (c == '/')
      up += "../";
  return up;
}

// A TOML source, checked as every source of the tools is; throws naming
// the file and line.
toml::table parse_toml_file(const std::string& path) {
  const std::string text =
      text_of(tool_io::read_file(path, tool_toml::c_toml_size_max));
  tool_toml::toml_fault fault;
  if (!tool_toml::try_check_toml_source(text, &fault))
    throw tool_error(
        path + (fault.m_line ? ":" + std::to_string(fault.m_line) : ""),
        fault.m_message);
  try {
    return toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    throw tool_error(
        path + ":" + std::to_string(e.source().begin.line),
        tool_toml::parse_error_message(text, int(e.source().begin.line),
                                       int(e.source().begin.column),
                                       std::string(e.description())));
  }
}

std::string string_at(const toml::table& t, const char* key) {
  return t[key].value<std::string>().value_or("");
}

// One article as the issue lists it.
struct article {
  std::string m_title, m_byline; // UTF-8
  std::string m_picture;         // its archive name, "0about/howto.tbm"
  std::string m_markdown;        // its source, or "" for a picture alone
  std::string m_page;            // its page in the issue, "0about/howto.html"
};

struct section {
  std::string m_name; // the menu's name for it, or its folder
  std::vector<article> m_articles;
};

struct issue {
  std::string m_dir, m_slug, m_name;
  issue_facts m_facts;
  std::string m_updated; // RFC 3339, for the feed
  size_t m_order = 0;    // its place on the command line
  std::vector<uint8_t> m_archive;
  std::vector<section> m_sections;
};

std::string stem_of(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.rfind('/');
  return dot == std::string::npos || (slash != std::string::npos && dot < slash)
             ? name
             : name.substr(0, dot);
}

// The sections in the menu's order, each with its articles from its
// section.toml, and their Markdown where the build took it from.
void read_sections(issue* is) {
  const toml::table menu = parse_toml_file(join(is->m_dir, "menu.toml"));
  is->m_name = string_at(menu, "name");
  std::map<std::string, std::string> names; // by section file
  if (const toml::array* a = menu["sections"].as_array())
    for (const toml::node& n : *a)
      if (const toml::table* t = n.as_table())
        names[string_at(*t, "path")] = string_at(*t, "name");
  for (const char* path : menu_config::c_section_paths) {
    section s;
    const std::string folder = folder_of(path);
    s.m_name = names[path].empty() ? folder : names[path];
    const std::string source = join(join(is->m_dir, folder), "section.toml");
    const toml::table t = parse_toml_file(source);
    if (const toml::array* a = t["articles"].as_array())
      for (const toml::node& n : *a) {
        const toml::table* at = n.as_table();
        if (!at)
          continue;
        article ar;
        ar.m_title = string_at(*at, "title");
        ar.m_byline = string_at(*at, "byline");
        ar.m_picture = string_at(*at, "picture");
        const std::string md = stem_of(ar.m_picture) + ".md";
        const std::string file = string_at(*at, "file");
        if (is_file(join(is->m_dir, md)))
          ar.m_markdown = md;
        else if (file.size() > 3 && file.substr(file.size() - 3) == ".md" &&
                 is_file(join(is->m_dir, file)))
          ar.m_markdown = file;
        ar.m_page = stem_of(ar.m_picture) + ".html";
        s.m_articles.push_back(ar);
      }
    is->m_sections.push_back(s);
  }
}

// A resource of a built archive, or false.
bool try_resource(const std::vector<uint8_t>& archive, const char* name,
                  std::vector<uint8_t>* out) {
  tyar::layout a;
  if (!tyar_tool::check_loadable(archive, &a).empty())
    return false;
  uint16_t index = tyar::empty_bin;
  if (tyar::find(a, name, &index) != tyar::fault_none ||
      index == tyar::empty_bin)
    return false;
  const tyar::toc_entry_t& e = a.toc[index];
  const uint8_t* p = a.block + a.data_offset + e.file_offset;
  out->assign(p, p + e.file_size);
  return true;
}

bool try_picture(const std::vector<uint8_t>& archive, const char* name,
                 tool_picture::picture* out) {
  std::vector<uint8_t> bytes;
  if (!try_resource(archive, name, &bytes))
    return false;
  try {
    *out = tool_picture::import_tbm(bytes.data(), bytes.size());
  } catch (const tool_error&) {
    return false;
  }
  return true;
}

// The cover as the intro shows it at rest: its top 25 rows, stretched to
// 4:3 as the window shows them. An archive without a cover shows its title
// logo, centred as the reader centres it.
std::vector<uint8_t> cover_png(const std::vector<uint8_t>& archive) {
  tool_picture::picture screen(text_screen_width, text_screen_height,
                               tool_picture::c_blank & 0xFF00);
  tool_picture::picture p;
  const bool cover = try_picture(archive, menu_config::c_cover, &p);
  if (cover || try_picture(archive, menu_config::c_intro_logo, &p)) {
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

struct cmark_free {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};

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
  const size_t end = url.find_first_of("#?");
  const std::string path = url.substr(0, end);
  if (url.find(':') != std::string::npos || path.size() < 4 ||
      path.compare(path.size() - 3, 3, ".md") != 0)
    return;
  url.replace(path.size() - 3, 3, ".html");
  cmark_node_set_url(link, url.c_str());
}

// What the page of an article holds beyond the page's frame.
struct article_page {
  std::string m_body, m_language = "en", m_summary;
  std::map<std::string, std::vector<uint8_t>> m_pictures; // beside the page
};

// The article's Markdown as HTML through cmark-gfm with the extensions
// tyset sets: its pictures as PNG beside the page, captioned by their alt
// text (the caption, else the picture's SAUCE credits), and raw HTML shown
// as the text it is, as the reader shows it.
article_page markdown_page(const issue& is, const article& ar) {
  article_page page;
  const std::string path = join(is.m_dir, ar.m_markdown);
  const std::string markdown =
      text_of(tool_io::read_file(path, size_t(1) << 20));
  const tyset_tool::front_matter fm = tyset_tool::read_front_matter(markdown);
  if (!fm.m_language.empty()) {
    page.m_language = fm.m_language;
    std::replace(page.m_language.begin(), page.m_language.end(), '_', '-');
  }
  const std::string text = tyset_tool::without_front_matter(markdown, fm);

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
  if (first && cmark_node_get_type(first) == CMARK_NODE_HEADING &&
      cmark_node_get_heading_level(first) == 1 &&
      text_content(first) == ar.m_title) {
    cmark_node_unlink(first);
    cmark_node_free(first);
  }

  std::vector<cmark_node*> images, html;
  cmark_iter* it = cmark_iter_new(doc.get());
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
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
    if (block) {
      cmark_node* para = cmark_node_new(CMARK_NODE_PARAGRAPH);
      cmark_node_append_child(para, t);
      t = para;
    }
    cmark_node_replace(n, t);
    cmark_node_free(n);
  }

  const std::string article_dir = folder_of(path);
  const std::string stem = stem_of(ar.m_page);
  const std::string leaf = stem.substr(stem.rfind('/') + 1);
  for (size_t i = 0; i < images.size(); i++) {
    cmark_node* n = images[i];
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
  char* rendered =
      cmark_render_html(doc.get(), CMARK_OPT_DEFAULT | CMARK_OPT_FOOTNOTES,
                        cmark_parser_get_syntax_extensions(parser.get()));
  page.m_body = rendered;
  free(rendered);
  if (page.m_summary.size() > 200)
    page.m_summary = page.m_summary.substr(0, 197) + "...";
  return page;
}

// An article without Markdown is a picture (the gallery's): its page shows
// it, with its credits as the alt text.
article_page picture_page(const issue& is, const article& ar) {
  article_page page;
  tool_picture::picture p;
  if (!try_picture(is.m_archive, ar.m_picture.c_str(), &p))
    return page;
  const std::string stem = stem_of(ar.m_page);
  const std::string name = stem.substr(stem.rfind('/') + 1) + ".png";
  page.m_pictures[name] =
      tool_picture::encode_png(tool_picture::render_picture(p, 1));
  std::string alt =
      tool_text::cp437_text_to_utf8(tool_picture::credit_line(p.m_sauce));
  if (alt.empty())
    alt = ar.m_title;
  page.m_body = "<p><img src=\"" + escaped(name) + "\" alt=\"" + escaped(alt) +
                "\"></p>\n";
  page.m_summary = alt;
  return page;
}

// The site being made: every file's bytes by its path in the site.
struct site {
  const publish_options& m_options;
  std::map<std::string, std::vector<uint8_t>> m_files;
  std::string m_title;

  void put(const std::string& path, const std::string& text) {
    m_files[path].assign(text.begin(), text.end());
  }
  // A URL of a site path: absolute under --base-url, else relative to the
  // page at from.
  std::string url(const std::string& path, const std::string& from) const {
    return m_options.m_base_url.empty() ? up_of(from) + path
                                        : m_options.m_base_url + path;
  }

  // The head of every page: its language, title, description, and the
  // tags a shared link is shown by, with the cover as the picture.
  std::string head(const std::string& page, const std::string& lang,
                   const std::string& title, const std::string& description,
                   const std::string& cover, const char* type,
                   const std::string& extra) const {
    const std::string image = url(cover, page);
    std::string h = "<!doctype html>\n<html lang=\"" + escaped(lang) +
                    "\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, "
                    "initial-scale=1\">\n<title>" +
                    escaped(title) + "</title>\n";
    h += tags(page, title, description, image, type);
    h += "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"" +
         up_of(page) + "feed.xml\" title=\"" + escaped(m_title) + "\">\n";
    return h + extra + "</head>\n";
  }
  std::string tags(const std::string& page, const std::string& title,
                   const std::string& description, const std::string& image,
                   const char* type) const {
    const std::string d = escaped(description);
    std::string h = "<meta name=\"description\" content=\"" + d + "\">\n";
    h += "<meta property=\"og:type\" content=\"" + std::string(type) + "\">\n";
    h += "<meta property=\"og:site_name\" content=\"" + escaped(m_title) +
         "\">\n";
    h += "<meta property=\"og:title\" content=\"" + escaped(title) + "\">\n";
    h += "<meta property=\"og:description\" content=\"" + d + "\">\n";
    if (!m_options.m_base_url.empty())
      h += "<meta property=\"og:url\" content=\"" +
           escaped(m_options.m_base_url + page) + "\">\n";
    h += "<meta property=\"og:image\" content=\"" + escaped(image) + "\">\n";
    h += "<meta property=\"og:image:width\" content=\"" +
         std::to_string(c_cover_width) + "\">\n";
    h += "<meta property=\"og:image:height\" content=\"" +
         std::to_string(c_cover_height) + "\">\n";
    h += "<meta name=\"twitter:card\" content=\"summary_large_image\">\n";
    h += "<meta name=\"twitter:title\" content=\"" + escaped(title) + "\">\n";
    h += "<meta name=\"twitter:description\" content=\"" + d + "\">\n";
    h += "<meta name=\"twitter:image\" content=\"" + escaped(image) + "\">\n";
    return h;
  }
};

std::string name_of(const issue& is) {
  return is.m_name.empty() ? is.m_slug : is.m_name;
}

std::string facts_line(const issue& is) {
  std::string s;
  if (is.m_facts.m_number >= 0)
    s = "Issue " + std::to_string(is.m_facts.m_number);
  if (!is.m_facts.m_date.empty())
    s += (s.empty() ? "" : " \xC2\xB7 ") + is.m_facts.m_date;
  return s;
}

std::string description_of(const issue& is) {
  if (!is.m_facts.m_description.empty())
    return is.m_facts.m_description;
  return name_of(is) + ": an issue of the magazine, in 80x25 PC text mode.";
}

// Replaces the first occurrence of from in s, if any.
bool replace_first(std::string* s, const std::string& from,
                   const std::string& to) {
  const size_t at = s->find(from);
  if (at == std::string::npos)
    return false;
  s->replace(at, from.size(), to);
  return true;
}

// The reader's page made an issue's: its own title and tags, the shared
// files of the site's top folder, links to the articles as text and to the
// other issues.
std::string reader_page(const site& st, const issue& is,
                        const std::string& templ) {
  const std::string page = is.m_slug + "/index.html";
  std::string h = templ;
  // The page's own files lie one folder up, shared by every issue.
  for (const char* const* f = c_site_files; f != std::end(c_site_files); f++) {
    replace_first(&h, "href=\"" + std::string(*f) + "\"",
                  "href=\"../" + std::string(*f) + "\"");
    replace_first(&h, "src=\"" + std::string(*f) + "\"",
                  "src=\"../" + std::string(*f) + "\"");
  }
  const std::string name = escaped(name_of(is));
  const size_t t0 = h.find("<title>"), t1 = h.find("</title>");
  if (t0 != std::string::npos && t1 != std::string::npos && t0 < t1)
    h.replace(t0 + 7, t1 - t0 - 7, name);
  const size_t h0 = h.find("<h1 id=\"heading\">");
  if (h0 != std::string::npos) {
    const size_t body = h0 + strlen("<h1 id=\"heading\">");
    const size_t h1 = h.find("</h1>", body);
    if (h1 != std::string::npos)
      h.replace(body, h1 - body, name);
  }
  replace_first(&h, "</head>",
                st.tags(page, name_of(is), description_of(is),
                        st.url(is.m_slug + "/" + c_cover_file, page),
                        "website") +
                    "</head>");
  const std::string links =
      "  <a href=\"" + std::string(c_contents_file) +
      "\" style=\"color:#5ff\">The articles as text</a>\n"
      "  <a href=\"../index.html\" style=\"color:#5ff\">Every issue</a>\n";
  if (!replace_first(&h, "</header>", links + "</header>"))
    replace_first(&h, "</body>", links + "</body>");
  return h;
}

std::string article_link(const article& ar) {
  std::string s =
      "<a href=\"" + escaped(ar.m_page) + "\">" + escaped(ar.m_title) + "</a>";
  if (!ar.m_byline.empty())
    s += " <span class=\"byline\">by " + escaped(ar.m_byline) + "</span>";
  return s;
}

// The list of an issue's articles by section, with links relative to the
// issue's folder prefixed by `to`.
std::string article_list(const issue& is, const std::string& to,
                         const char* heading) {
  std::string s;
  std::set<std::string> listed;
  for (const section& sec : is.m_sections) {
    if (sec.m_articles.empty())
      continue;
    s += "<" + std::string(heading) + ">" + escaped(sec.m_name) + "</" +
         heading + ">\n<ul>\n";
    for (article ar : sec.m_articles) {
      ar.m_page = to + ar.m_page;
      s += "<li>" + article_link(ar) + "</li>\n";
    }
    s += "</ul>\n";
  }
  return s;
}

std::string contents_page(const site& st, const issue& is) {
  const std::string page = is.m_slug + "/" + c_contents_file;
  const std::string title = name_of(is) + ": the articles";
  std::string h = st.head(page, "en", title, description_of(is),
                          is.m_slug + "/" + c_cover_file, "website",
                          "<link rel=\"stylesheet\" href=\"../" +
                              std::string(c_style_file) + "\">\n");
  h += "<body>\n<nav><a href=\"index.html\">Read " + escaped(name_of(is)) +
       " in the reader</a> &middot; <a href=\"../index.html\">Every "
       "issue</a></nav>\n<h1>" +
       escaped(title) + "</h1>\n";
  if (!facts_line(is).empty())
    h += "<p class=\"facts\">" + escaped(facts_line(is)) + "</p>\n";
  return h + article_list(is, "", "h2") + "</body>\n</html>\n";
}

std::string full_article_page(const site& st, const issue& is,
                              const article& ar, const article_page& body) {
  const std::string page = is.m_slug + "/" + ar.m_page;
  const std::string up = up_of(page);
  const std::string issue_up = up.substr(3); // the issue's folder
  const std::string title = ar.m_title + " \xE2\x80\x94 " + name_of(is);
  std::string description = body.m_summary;
  if (description.empty())
    description =
        ar.m_title + (ar.m_byline.empty() ? "" : " by " + ar.m_byline);
  std::string h =
      st.head(page, body.m_language, title, description,
              is.m_slug + "/" + c_cover_file, "article",
              "<link rel=\"stylesheet\" href=\"" + up + c_style_file + "\">\n");
  h += "<body>\n<nav><a href=\"" + issue_up + "index.html\">Read " +
       escaped(name_of(is)) + " in the reader</a> &middot; <a href=\"" +
       issue_up + c_contents_file + "\">Its articles</a> &middot; <a href=\"" +
       up + "index.html\">Every issue</a></nav>\n<article>\n<h1>" +
       escaped(ar.m_title) + "</h1>\n";
  if (!ar.m_byline.empty())
    h += "<p class=\"byline\">by " + escaped(ar.m_byline) + "</p>\n";
  return h + body.m_body + "</article>\n</body>\n</html>\n";
}

std::string index_page(const site& st, const std::vector<issue>& issues) {
  const std::string description =
      st.m_title + ": every issue of the magazine, read in the browser in "
                   "80x25 PC text mode, and every article as text.";
  std::string h = st.head("index.html", "en", st.m_title, description,
                          issues.front().m_slug + "/" + c_cover_file, "website",
                          "<link rel=\"stylesheet\" href=\"" +
                              std::string(c_style_file) + "\">\n");
  h += "<body>\n<header><h1>" + escaped(st.m_title) +
       "</h1>\n<p class=\"facts\">Every issue, newest first &middot; <a "
       "href=\"feed.xml\">the feed</a></p></header>\n<main>\n<ul "
       "class=\"issues\">\n";
  for (const issue& is : issues) {
    const std::string to = is.m_slug + "/";
    h += "<li class=\"issue\">\n<a href=\"" + to + "index.html\"><img src=\"" +
         to + c_cover_file + "\" width=\"" + std::to_string(c_cover_width) +
         "\" height=\"" + std::to_string(c_cover_height) +
         "\" alt=\"The cover of " + escaped(name_of(is)) +
         "\"></a>\n<h2><a href=\"" + to + "index.html\">" +
         escaped(name_of(is)) + "</a></h2>\n";
    if (!facts_line(is).empty())
      h += "<p class=\"facts\">" + escaped(facts_line(is)) + "</p>\n";
    if (!is.m_facts.m_description.empty())
      h += "<p>" + escaped(is.m_facts.m_description) + "</p>\n";
    h += "<details>\n<summary><a href=\"" + to + c_contents_file +
         "\">The articles as text</a></summary>\n" +
         article_list(is, to, "h3") + "</details>\n</li>\n";
  }
  return h + "</ul>\n</main>\n</body>\n</html>\n";
}

std::string feed(const site& st, const std::vector<issue>& issues) {
  const std::string base = st.m_options.m_base_url;
  std::string updated;
  for (const issue& is : issues)
    updated = std::max(updated, is.m_updated);
  std::string f =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n<title>" +
      escaped(st.m_title) + "</title>\n<id>" +
      escaped(base.empty() ? "urn:tessel:" + issue_slug(st.m_title) : base) +
      "</id>\n<link href=\"" + escaped(st.url("index.html", "")) +
      "\"/>\n<link rel=\"self\" href=\"" + escaped(st.url("feed.xml", "")) +
      "\"/>\n<updated>" + updated + "</updated>\n<author><name>" +
      escaped(st.m_title) + "</name></author>\n";
  for (const issue& is : issues) {
    const std::string link = st.url(is.m_slug + "/index.html", "");
    f += "<entry>\n<title>" + escaped(name_of(is)) + "</title>\n<id>" +
         escaped(base.empty()
                     ? "urn:tessel:" + issue_slug(st.m_title) + ":" + is.m_slug
                     : link) +
         "</id>\n<link href=\"" + escaped(link) + "\"/>\n<updated>" +
         is.m_updated + "</updated>\n<summary>" + escaped(description_of(is)) +
         "</summary>\n</entry>\n";
  }
  return f + "</feed>\n";
}

std::string sitemap(const site& st, const std::vector<issue>& issues) {
  std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<urlset "
                  "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
  auto url = [&](const std::string& path, const std::string& date) {
    s += "<url><loc>" + escaped(st.url(path, "")) + "</loc>" +
         (date.empty() ? "" : "<lastmod>" + date + "</lastmod>") + "</url>\n";
  };
  url("index.html", "");
  for (const issue& is : issues) {
    url(is.m_slug + "/index.html", is.m_facts.m_date);
    url(is.m_slug + "/" + c_contents_file, is.m_facts.m_date);
    std::set<std::string> pages;
    for (const section& sec : is.m_sections)
      for (const article& ar : sec.m_articles)
        if (pages.insert(ar.m_page).second)
          url(is.m_slug + "/" + ar.m_page, is.m_facts.m_date);
  }
  return s + "</urlset>\n";
}

std::string rfc3339_of(time_t t) {
  char b[32];
  struct tm tm;
  gmtime_r(&t, &tm);
  strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return b;
}

// Makes parents of a file below root as needed.
void make_parents(const std::string& root, const std::string& rel) {
  for (size_t at = rel.find('/'); at != std::string::npos;
       at = rel.find('/', at + 1)) {
    const std::string dir = join(root, rel.substr(0, at));
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST)
      throw tool_error(dir, std::string("cannot make the folder: ") +
                                strerror(errno));
  }
}

} // namespace aux_issue_publish

using namespace aux_issue_publish;

issue_facts read_issue_facts(const std::string& source_dir) {
  issue_facts f;
  const std::string path = join(source_dir, "issue.toml");
  if (!is_file(path))
    return f;
  const toml::table t = parse_toml_file(path);
  auto at = [&](const toml::node& n) {
    return path + ":" + std::to_string(n.source().begin.line);
  };
  if (const toml::node* n = t.get("number")) {
    const std::optional<int64_t> v = n->value_exact<int64_t>();
    if (!v || *v < 0)
      throw tool_error(at(*n), "number is the issue's number, a whole number "
                               "from 0 (number = 3)");
    f.m_number = *v;
  }
  if (const toml::node* n = t.get("date")) {
    char b[16] = "";
    if (const toml::value<toml::date>* d = n->as_date())
      snprintf(b, sizeof b, "%04d-%02d-%02d", (int)d->get().year,
               (int)d->get().month, (int)d->get().day);
    else if (const toml::value<std::string>* s = n->as_string()) {
      int y, m, d2;
      char rest;
      if (sscanf(s->get().c_str(), "%4d-%2d-%2d%c", &y, &m, &d2, &rest) == 3 &&
          s->get().size() == 10 && m >= 1 && m <= 12 && d2 >= 1 && d2 <= 31)
        snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d2);
    }
    if (!*b)
      throw tool_error(at(*n), "date is the day the issue came out, "
                               "date = 2027-01-03");
    f.m_date = b;
  }
  if (const toml::node* n = t.get("description")) {
    if (!n->is_string())
      throw tool_error(at(*n), "description is a line of text about the "
                               "issue, in quotes");
    f.m_description = n->value<std::string>().value_or("");
  }
  return f;
}

std::string issue_slug(const std::string& source_dir) {
  std::string d = source_dir;
  while (d.size() > 1 && d.back() == '/')
    d.pop_back();
  std::string name =
      d.substr(d.rfind('/') == std::string::npos ? 0 : d.rfind('/') + 1);
  std::string slug;
  for (char c : name) {
    const char l = (char)tolower((unsigned char)c);
    slug += (isalnum((unsigned char)l) && (unsigned char)l < 0x80) ||
                    l == '-' || l == '_'
                ? l
                : '-';
  }
  return slug;
}

publish_report publish_site(const publish_options& options) {
  publish_report report;
  std::vector<issue> issues;
  std::set<std::string> slugs;
  for (size_t i = 0; i < options.m_issue_dirs.size(); i++) {
    issue is;
    is.m_dir = options.m_issue_dirs[i];
    is.m_slug = issue_slug(is.m_dir);
    is.m_order = i;
    if (is.m_slug.empty() || is.m_slug == "." || is.m_slug == ".." ||
        !slugs.insert(is.m_slug).second)
      throw tool_cli::usage_error{
          "each issue's folder needs a name of its own in the site; " +
          is.m_dir + " gives '" + is.m_slug + "'"};
    issues.push_back(is);
  }

  // Every issue is built first: a fault in any of them writes nothing.
  for (issue& is : issues) {
    build_options b;
    b.m_previews = false;
    if (!options.m_build_root.empty())
      b.m_build_dir = join(options.m_build_root, is.m_slug);
    const build_report r = build_issue(is.m_dir, b);
    report.m_warnings.insert(report.m_warnings.end(), r.m_warnings.begin(),
                             r.m_warnings.end());
    report.m_errors.insert(report.m_errors.end(), r.m_errors.begin(),
                           r.m_errors.end());
    if (!r.m_ok)
      continue;
    is.m_archive = tool_io::read_file(r.m_archive);
    try {
      is.m_facts = read_issue_facts(is.m_dir);
      read_sections(&is);
    } catch (const tool_error& e) {
      report.m_errors.push_back(e.file() + ": error: " + e.what());
      continue;
    }
    struct stat st;
    const std::string menu = join(is.m_dir, "menu.toml");
    is.m_updated =
        !is.m_facts.m_date.empty()
            ? is.m_facts.m_date + "T00:00:00Z"
            : rfc3339_of(stat(menu.c_str(), &st) == 0 ? st.st_mtime : 0);
  }
  if (!report.m_errors.empty())
    return report;

  // Newest first: by number, then date, then the later on the command line.
  std::stable_sort(issues.begin(), issues.end(),
                   [](const issue& a, const issue& b) {
                     if (a.m_facts.m_number != b.m_facts.m_number)
                       return a.m_facts.m_number > b.m_facts.m_number;
                     if (a.m_facts.m_date != b.m_facts.m_date)
                       return a.m_facts.m_date > b.m_facts.m_date;
                     return a.m_order > b.m_order;
                   });

  site st{
      options, {}, options.m_title.empty() ? c_default_title : options.m_title};
  const std::string templ =
      text_of(tool_io::read_file(join(options.m_reader_dir, "index.html")));
  for (const char* const* f = c_site_files; f != std::end(c_site_files); f++)
    if (std::string(*f) != "index.html")
      st.m_files[*f] = tool_io::read_file(join(options.m_reader_dir, *f));
  for (const char* f : c_site_music_files) {
    const std::string path = join(options.m_reader_dir, f);
    struct stat file;
    if (stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode))
      st.m_files[f] = tool_io::read_file(path);
  }
  st.put(c_style_file, c_style);

  for (const issue& is : issues) {
    const std::string to = is.m_slug + "/";
    st.m_files[to + menu_config::c_issue_archive_name] = is.m_archive;
    st.m_files[to + c_cover_file] = cover_png(is.m_archive);
    st.put(to + "index.html", reader_page(st, is, templ));
    st.put(to + c_contents_file, contents_page(st, is));
    for (const section& sec : is.m_sections)
      for (const article& ar : sec.m_articles) {
        if (st.m_files.count(to + ar.m_page))
          continue;
        const article_page body = ar.m_markdown.empty() ? picture_page(is, ar)
                                                        : markdown_page(is, ar);
        st.put(to + ar.m_page, full_article_page(st, is, ar, body));
        const std::string folder = folder_of(to + ar.m_page);
        for (const auto& [name, png] : body.m_pictures)
          st.m_files[join(folder, name)] = png;
        report.m_articles++;
      }
  }
  st.put("index.html", index_page(st, issues));
  st.put("feed.xml", feed(st, issues));
  st.put("sitemap.xml", sitemap(st, issues));

  if (mkdir(options.m_site_dir.c_str(), 0777) != 0 && errno != EEXIST)
    throw tool_error(options.m_site_dir,
                     std::string("cannot make the folder: ") + strerror(errno));
  for (const auto& [rel, bytes] : st.m_files) {
    const std::string path = join(options.m_site_dir, rel);
    std::vector<uint8_t> old;
    std::string why;
    if (tool_io::try_read_file(path, tool_io::c_input_size_max, &old, &why) &&
        old == bytes) {
      report.m_unchanged++;
      continue;
    }
    make_parents(options.m_site_dir, rel);
    tool_io::write_file_atomic(path, bytes);
    report.m_written.push_back(rel);
  }
  report.m_issues = issues.size();
  report.m_ok = true;
  return report;
}

} // namespace tyissue_tool
