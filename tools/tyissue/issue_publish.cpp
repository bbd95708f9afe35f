/*
 * publish_site turns a list of issue folders into a static web site: it builds the issues, reads
 * their names, sections and articles from their TOML sources, and composes the pages, an index, a
 * feed and a sitemap as strings. Everything gathers in one site object, a map from site path to
 * bytes, which also gives the page functions the site's title and its URLs. The site folder is
 * touched at the very end, and there only for files whose bytes differ. Order matters: slugs are
 * settled before builds, errors stop the run before any page is made, and the sort comes before
 * the index and feed, which list the issues as they stand.
 */
#include "tyissue/issue_publish.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <toml++/toml.h>

#include "common/toml_guard.h"
#include "common/tool_cli.h"
#include "common/tool_file_io.h"
#include "common/tool_fs.h"
#include "common/tool_text.h"
#include "menu_config.h"
#include "tyissue/issue_pages.h"
#include "tyissue/issue_serve.h"

namespace tyissue_tool {

namespace aux_issue_publish {

using namespace published;
using tool_cli::tool_error;
using tool_fs::is_file;
using tool_fs::join;
using tool_fs::text_of;

// The cover's picture: the reader's screen, stretched to the window's 4:3.
const int c_cover_width = 640, c_cover_height = 480;
// The cover and the contents page lie in each issue's folder, the style sheet once at the site's
// top. Links between pages are composed from these names, so a page moved to another depth needs
// its "../" prefixes changed too.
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

// "../" once for every folder a site path lies in: the way back to the
// site's top from a page.
std::string up_of(const std::string& site_path) {
  // "index.html" gives "", and "issue-3/features/lead.html" gives "../../". The file name itself
  // adds nothing, as slashes are what is counted.
  std::string up;
  for (char c : site_path)
    if (c == '/')
      up += "../";
  return up;
}

// A TOML source, checked as every source of the tools is; throws naming
// the file and line.
toml::table parse_toml_file(const std::string& path) {
  // The read is capped at c_toml_size_max, and the text passes the guard's check before
  // toml::parse sees it.
  const std::string text =
      text_of(tool_io::read_file(path, tool_toml::c_toml_size_max));
  tool_toml::toml_fault fault;
  if (!tool_toml::try_check_toml_source(text, &fault))
    throw tool_error(
        path + (fault.m_line ? ":" + std::to_string(fault.m_line) : ""),
        fault.m_message);
  // The parser's exception becomes a tool_error because that is the one type publish_site catches
  // around the reading of an issue; a toml::parse_error let through would end the run instead of
  // joining the report's errors.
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

// A missing key and a value that is not a string both come back as "", so callers test for empty
// and never for presence.
std::string string_at(const toml::table& t, const char* key) {
  return t[key].value<std::string>().value_or("");
}

// The sections in the menu's order, each with its articles from its
// section.toml, and their Markdown where the build took it from.
void read_sections(issue* is) {
  // Appends to m_sections and so expects an issue not read before. Throws tool_error for a TOML
  // fault, which leaves the issue partly filled; publish_site then records the error and makes no
  // pages.
  const toml::table menu = parse_toml_file(join(is->m_dir, "menu.toml"));
  is->m_name = string_at(menu, "name");
  std::map<std::string, std::string> names; // by section file
  if (const toml::array* a = menu["sections"].as_array())
    for (const toml::node& n : *a)
      if (const toml::table* t = n.as_table())
        names[string_at(*t, "path")] = string_at(*t, "name");
  // The sections and their order come from c_section_paths, not from menu.toml, which only lends
  // display names: an entry there with another path is ignored, and a section without a name there
  // goes by its folder.
  for (const char* path : menu_config::c_section_paths) {
    section s;
    const std::string folder = tool_fs::parent_of(path);
    s.m_name = names[path].empty() ? folder : names[path];
    const std::string source = join(join(is->m_dir, folder), "section.toml");
    const toml::table t = parse_toml_file(source);
    if (const toml::array* a = t["articles"].as_array())
      for (const toml::node& n : *a) {
        // An element of the array that is not a table is passed over without an error.
        const toml::table* at = n.as_table();
        if (!at)
          continue;
        article ar;
        ar.m_title = string_at(*at, "title");
        ar.m_byline = string_at(*at, "byline");
        ar.m_picture = string_at(*at, "picture");
        // Page and Markdown are both named after the picture: "features/lead.png" looks for
        // "features/lead.md" and makes the page "features/lead.html". Two articles with the same
        // picture therefore share one page.
        const std::string md = tool_fs::strip_extension(ar.m_picture) + ".md";
        const std::string file = string_at(*at, "file");
        // The Markdown beside the picture wins over the entry's own file, which counts only if it
        // ends in ".md" and exists. With neither, m_markdown stays empty and publish_site makes
        // the page from the picture instead.
        if (is_file(join(is->m_dir, md)))
          ar.m_markdown = md;
        else if (file.size() > 3 && file.substr(file.size() - 3) == ".md" &&
                 is_file(join(is->m_dir, file)))
          ar.m_markdown = file;
        // The page keeps the picture's folder, so it is a path relative to the issue's folder in
        // the site, not a bare file name.
        ar.m_page = tool_fs::strip_extension(ar.m_picture) + ".html";
        s.m_articles.push_back(ar);
      }
    is->m_sections.push_back(s);
  }
}

// The site being made: every file's bytes by its path in the site.
struct site {
  // Held by reference, so the options must outlive the site. The members are filled by position in
  // publish_site, so their order here is part of that code.
  const publish_options& m_options;
  // The whole site is held in memory until it is complete, so an exception while a page is being
  // made leaves the site folder as it was.
  std::map<std::string, std::vector<uint8_t>> m_files;
  std::string m_title;

  // Replaces what the path held before; a caller that must not overwrite checks m_files first, as
  // publish_site does for article pages.
  void put(const std::string& path, const std::string& text) {
    m_files[path].assign(text.begin(), text.end());
  }
  // A URL of a site path: absolute under --base-url, else relative to the
  // page at from.
  std::string url(const std::string& path, const std::string& from) const {
    // Without a base, "issue-3/cover.png" seen from "issue-3/index.html" is
    // "../issue-3/cover.png": up to the top, then down again. With a base the two strings are
    // joined with nothing between them, so the base has to end in its own slash.
    return m_options.m_base_url.empty() ? up_of(from) + path
                                        : m_options.m_base_url + path;
  }

  // The head of every page: its language, title, description, and the
  // tags a shared link is shown by, with the cover as the picture.
  std::string head(const std::string& page, const std::string& lang,
                   const std::string& title, const std::string& description,
                   const std::string& cover, const char* type,
                   const std::string& extra) const {
    // The language and title are escaped here, but extra goes into the head as it is: it must be
    // finished markup, such as the style sheet's link.
    const std::string image = url(cover, page);
    std::string h = "<!doctype html>\n<html lang=\"" + escaped(lang) +
                    "\">\n<head>\n<meta charset=\"utf-8\">\n"
                    "<meta name=\"viewport\" content=\"width=device-width, "
                    "initial-scale=1\">\n<title>" +
                    escaped(title) + "</title>\n";
    h += tags(page, title, description, image, type);
    // The feed's link stays relative even when a base URL is given, unlike the picture's address
    // in the tags.
    h += "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"" +
         up_of(page) + "feed.xml\" title=\"" + escaped(m_title) + "\">\n";
    return h + extra + "</head>\n";
  }
  std::string tags(const std::string& page, const std::string& title,
                   const std::string& description, const std::string& image,
                   const char* type) const {
    // Separate from head because reader_page needs the tags alone, to put into a template that
    // already has a head.
    const std::string d = escaped(description);
    std::string h = "<meta name=\"description\" content=\"" + d + "\">\n";
    h += "<meta property=\"og:type\" content=\"" + std::string(type) + "\">\n";
    h += "<meta property=\"og:site_name\" content=\"" + escaped(m_title) +
         "\">\n";
    h += "<meta property=\"og:title\" content=\"" + escaped(title) + "\">\n";
    h += "<meta property=\"og:description\" content=\"" + d + "\">\n";
    // og:url must be an absolute address, so it is left out when there is no base to make one
    // from.
    if (!m_options.m_base_url.empty())
      h += "<meta property=\"og:url\" content=\"" +
           escaped(m_options.m_base_url + page) + "\">\n";
    h += "<meta property=\"og:image\" content=\"" + escaped(image) + "\">\n";
    // The size stated here is the one the index also gives its cover images, so both follow the
    // two constants.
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

// The slug stands in when menu.toml gives no name. It is never empty, since publish_site refuses
// an empty slug, so titles and links have some text.
std::string name_of(const issue& is) {
  return is.m_name.empty() ? is.m_slug : is.m_name;
}

// A number of 3 and a date of 2027-01-03 give the two joined by a middle dot, "Issue 3" first.
// With one of them missing the dot goes too, and with neither the line is empty and callers leave
// out its paragraph.
std::string facts_line(const issue& is) {
  std::string s;
  if (is.m_facts.m_number >= 0)
    s = "Issue " + std::to_string(is.m_facts.m_number);
  if (!is.m_facts.m_date.empty())
    s += (s.empty() ? "" : " \xC2\xB7 ") + is.m_facts.m_date;
  return s;
}

// The fallback sentence serves the tags and the feed, where a description is wanted in any case;
// index_page tests m_description itself, so the stock sentence is not shown there.
std::string description_of(const issue& is) {
  if (!is.m_facts.m_description.empty())
    return is.m_facts.m_description;
  return name_of(is) + ": an issue of the magazine, in 80x25 PC text mode.";
}

// Replaces the first occurrence of from in s, if any.
bool replace_first(std::string* s, const std::string& from,
                   const std::string& to) {
  // The false return lets reader_page try a second place when the first is not in the template.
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
  // templ is copied, as publish_site uses the same template for every issue. Each edit looks for
  // an exact piece of markup and is skipped when the template lacks it, so a change to the
  // reader's page can drop an edit without an error.
  const std::string page = is.m_slug + "/index.html";
  std::string h = templ;
  // The page's own files lie one folder up, shared by every issue.
  for (const char* const* f = c_site_files; f != std::end(c_site_files); f++) {
    // The quotes are part of the search, so a file name is matched as the whole attribute and not
    // as the tail of a longer path. One href and one src are changed for each file, the first of
    // each.
    replace_first(&h, "href=\"" + std::string(*f) + "\"",
                  "href=\"../" + std::string(*f) + "\"");
    replace_first(&h, "src=\"" + std::string(*f) + "\"",
                  "src=\"../" + std::string(*f) + "\"");
  }
  const std::string name = escaped(name_of(is));
  // The 7 below is the length of "<title>", so the tag stays and only the text up to the closing
  // tag is replaced.
  const size_t t0 = h.find("<title>"), t1 = h.find("</title>");
  if (t0 != std::string::npos && t1 != std::string::npos && t0 < t1)
    h.replace(t0 + 7, t1 - t0 - 7, name);
  // Searched after the title was replaced, because that edit shifts every later position.
  const size_t h0 = h.find("<h1 id=\"heading\">");
  if (h0 != std::string::npos) {
    const size_t body = h0 + strlen("<h1 id=\"heading\">");
    // The closing tag is looked for from the heading's text on, so an earlier h1 in the page
    // cannot end the range before it starts.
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
  // The links go at the end of the header, or at the end of the body in a template without one.
  // With neither tag they are left out.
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
    // A section without articles gets no heading, so no empty list is printed.
    if (sec.m_articles.empty())
      continue;
    s += "<" + std::string(heading) + ">" + escaped(sec.m_name) + "</" +
         heading + ">\n<ul>\n";
    // Copied by value on purpose: the prefix is added to the copy's m_page, and the issue's own
    // path must stay relative to its folder for the other pages.
    for (article ar : sec.m_articles) {
      ar.m_page = to + ar.m_page;
      s += "<li>" + article_link(ar) + "</li>\n";
    }
    s += "</ul>\n";
  }
  return s;
}

std::string contents_page(const site& st, const issue& is) {
  // This page lies exactly one folder deep, which is why its links to the top are written as a
  // plain "../".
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
  // For "issue-3/features/lead.html" up is "../../" and issue_up is "../", one folder less. The
  // page's path contains the slash after the slug, so up has at least three characters and the cut
  // cannot fail.
  const std::string up = up_of(page);
  const std::string issue_up = up.substr(3); // the issue's folder
  const std::string title = ar.m_title + " \xE2\x80\x94 " + name_of(is);
  // The title joins article and issue, as a browser tab or shared link shows it without the page
  // around it. The description falls back to title and byline when the body has no summary.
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
  // m_body is put in unescaped because it is already markup; the title and byline are plain text
  // and were escaped above.
  return h + body.m_body + "</article>\n</body>\n</html>\n";
}

std::string index_page(const site& st, const std::vector<issue>& issues) {
  const std::string description =
      st.m_title + ": every issue of the magazine, read in the browser in "
                   "80x25 PC text mode, and every article as text.";
  // The cover of the first issue stands for the whole site. After publish_site's sort that is the
  // newest one, and the list must not be empty here.
  std::string h = st.head("index.html", "en", st.m_title, description,
                          issues.front().m_slug + "/" + c_cover_file, "website",
                          "<link rel=\"stylesheet\" href=\"" +
                              std::string(c_style_file) + "\">\n");
  h += "<body>\n<header><h1>" + escaped(st.m_title) +
       "</h1>\n<p class=\"facts\">Every issue, newest first &middot; <a "
       "href=\"feed.xml\">the feed</a></p></header>\n<main>\n<ul "
       "class=\"issues\">\n";
  for (const issue& is : issues) {
    // The index lies at the top, so every link into an issue needs its folder in front;
    // article_list gets the same prefix.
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
  // The feed is as new as its newest entry. Comparing the strings is enough, because both forms of
  // m_updated have the same fixed-width layout, ending in Z.
  std::string updated;
  for (const issue& is : issues)
    updated = std::max(updated, is.m_updated);
  // With a base URL the feed's id is that URL. Without one it is made from the title: "Tessel"
  // gives "urn:tessel:tessel". Feed readers know a feed by its id, so changing the base or the
  // title makes it look like a new one.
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
    // An entry's id is its link under a base URL, otherwise a urn ending in the slug, as in
    // "urn:tessel:tessel:issue-3". Renaming an issue's folder changes the id either way.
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
  // Addresses are written as seen from the top, and a page without a date gets no lastmod element
  // rather than an empty one.
  auto url = [&](const std::string& path, const std::string& date) {
    s += "<url><loc>" + escaped(st.url(path, "")) + "</loc>" +
         (date.empty() ? "" : "<lastmod>" + date + "</lastmod>") + "</url>\n";
  };
  url("index.html", "");
  for (const issue& is : issues) {
    url(is.m_slug + "/index.html", is.m_facts.m_date);
    url(is.m_slug + "/" + c_contents_file, is.m_facts.m_date);
    // Articles that share a page are listed once, to match the single file publish_site makes for
    // them.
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
  // UTC, not local time, since the format ends in a literal Z. The result is 20 characters, well
  // within the buffer.
  gmtime_r(&t, &tm);
  strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return b;
}

// Makes parents of a file below root as needed.
void make_parents(const std::string& root, const std::string& rel) {
  // For "issue-3/features/lead.html" this makes "issue-3", then "issue-3/features"; the part after
  // the last slash is the file and is left alone. A folder that already exists is no error, and
  // root itself must exist before the call.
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

// The file is optional: without it the facts keep their defaults. A value of the wrong kind throws
// with the file and line, so a mistyped field is not taken for a missing one.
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
    // value_exact takes only a TOML integer, so 3.0 and "3" are refused rather than converted.
    const std::optional<int64_t> v = n->value_exact<int64_t>();
    if (!v || *v < 0)
      throw tool_error(at(*n), "number is the issue's number, a whole number "
                               "from 0 (number = 3)");
    f.m_number = *v;
  }
  if (const toml::node* n = t.get("date")) {
    // Left empty unless one of the two accepted forms fills it, so a single test below catches
    // every other kind of value, a TOML date-time included.
    char b[16] = "";
    if (const toml::value<toml::date>* d = n->as_date())
      snprintf(b, sizeof b, "%04d-%02d-%02d", (int)d->get().year,
               (int)d->get().month, (int)d->get().day);
    else if (const toml::value<std::string>* s = n->as_string()) {
      // The count must be exactly 3: a character after the day would fill rest and make it 4. The
      // length of 10 then insists on padded fields, so "2027-01-03" passes and "2027-1-3" does
      // not.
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

// Trailing slashes are dropped first, so "issues/Issue 3/" gives "issue-3". Any byte that is not
// an ASCII letter, digit, '-' or '_' becomes '-', so a letter of two UTF-8 bytes turns into two
// dashes. "/" gives an empty slug. The feed also uses this on the site's title.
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
  // The slugs are all checked before the first build, so a bad command line fails at once.
  for (size_t i = 0; i < options.m_issue_dirs.size(); i++) {
    issue is;
    is.m_dir = options.m_issue_dirs[i];
    is.m_slug = issue_slug(is.m_dir);
    is.m_order = i;
    // The slug is the issue's folder in the site, so two issues with the same one would overwrite
    // each other: "old/Issue 3" and "new/issue-3" both give "issue-3" and the second is refused.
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
    // Under a shared build root each issue builds in a folder named by its slug, which keeps their
    // outputs apart.
    if (!options.m_build_root.empty())
      b.m_build_dir = join(options.m_build_root, is.m_slug);
    const build_report r = build_issue(is.m_dir, b);
    report.m_warnings.insert(report.m_warnings.end(), r.m_warnings.begin(),
                             r.m_warnings.end());
    report.m_errors.insert(report.m_errors.end(), r.m_errors.begin(),
                           r.m_errors.end());
    // Goes on to the next issue instead of stopping, so one run reports the faults of all of them.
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
    // The date from issue.toml is preferred because it stays the same however often the sources
    // are touched. Without it the time menu.toml was last changed is used, or the start of 1970 if
    // that cannot be read.
    const std::string menu = join(is.m_dir, "menu.toml");
    is.m_updated =
        !is.m_facts.m_date.empty()
            ? is.m_facts.m_date + "T00:00:00Z"
            : rfc3339_of(stat(menu.c_str(), &st) == 0 ? st.st_mtime : 0);
  }
  // Returns before m_ok is set and before the site folder is made or written.
  if (!report.m_errors.empty())
    return report;

  // Newest first: by number, then date, then the later on the command line.
  std::stable_sort(issues.begin(), issues.end(),
                   [](const issue& a, const issue& b) {
                     if (a.m_facts.m_number != b.m_facts.m_number)
                       return a.m_facts.m_number > b.m_facts.m_number;
                     // Dates compare as text, which is their order in time because
                     // read_issue_facts stores them as YYYY-MM-DD.
                     if (a.m_facts.m_date != b.m_facts.m_date)
                       return a.m_facts.m_date > b.m_facts.m_date;
                     return a.m_order > b.m_order;
                   });

  site st{
      options, {}, options.m_title.empty() ? c_default_title : options.m_title};
  // The reader's index.html serves as the template for each issue's page and is not copied, as the
  // site's own index.html is the list of issues.
  const std::string templ =
      text_of(tool_io::read_file(join(options.m_reader_dir, "index.html")));
  for (const char* const* f = c_site_files; f != std::end(c_site_files); f++)
    if (std::string(*f) != "index.html")
      st.m_files[*f] = tool_io::read_file(join(options.m_reader_dir, *f));
  for (const char* f : c_site_music_files) {
    const std::string path = join(options.m_reader_dir, f);
    // Music files are optional: one that is absent or not a regular file is skipped, while the
    // files above are read without such a test.
    struct stat file;
    if (stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode))
      st.m_files[f] = tool_io::read_file(path);
  }
  st.put(c_style_file, c_style);

  for (const issue& is : issues) {
    const std::string to = is.m_slug + "/";
    // The archive, cover, reader page and contents page go in before the articles, so the test
    // below also keeps an article's page from replacing one of them.
    st.m_files[to + menu_config::c_issue_archive_name] = is.m_archive;
    st.m_files[to + c_cover_file] = cover_png(is.m_archive);
    st.put(to + "index.html", reader_page(st, is, templ));
    st.put(to + c_contents_file, contents_page(st, is));
    for (const section& sec : is.m_sections)
      for (const article& ar : sec.m_articles) {
        // The first article with a given page makes it; later ones link to the same file and are
        // not counted in m_articles.
        if (st.m_files.count(to + ar.m_page))
          continue;
        const article_page body = ar.m_markdown.empty() ? picture_page(is, ar)
                                                        : markdown_page(is, ar);
        st.put(to + ar.m_page, full_article_page(st, is, ar, body));
        // The pictures go into the page's own folder, so the body can refer to them by bare name.
        const std::string folder = tool_fs::parent_of(to + ar.m_page);
        for (const auto& [name, png] : body.m_pictures)
          st.m_files[join(folder, name)] = png;
        report.m_articles++;
      }
  }
  st.put("index.html", index_page(st, issues));
  st.put("feed.xml", feed(st, issues));
  st.put("sitemap.xml", sitemap(st, issues));

  // Makes the last folder of the path only, so its parent must exist. It has to come before
  // make_parents, which starts below it.
  if (mkdir(options.m_site_dir.c_str(), 0777) != 0 && errno != EEXIST)
    throw tool_error(options.m_site_dir,
                     std::string("cannot make the folder: ") + strerror(errno));
  for (const auto& [rel, bytes] : st.m_files) {
    const std::string path = join(options.m_site_dir, rel);
    std::vector<uint8_t> old;
    std::string why;
    // A file with the same bytes is not rewritten and keeps its time on disk. One that is missing,
    // unreadable or different is written. Files from an earlier run that are no longer part of the
    // site are left in place.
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
  // Set last, so it is true only when every file has been written or found unchanged.
  report.m_ok = true;
  return report;
}

} // namespace tyissue_tool
