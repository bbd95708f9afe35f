// The pages a published issue's sources and archive give: what an issue
// and its articles are to the site, each article's page from its Markdown
// (or its picture alone, as the gallery's), and the issue's cover.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "tyissue/issue_publish.h"

namespace tyissue_tool {
namespace published {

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

// s with HTML's special characters written as entities.
std::string escaped(const std::string& s);

// A picture of a built archive, or false.
bool try_picture(const std::vector<uint8_t>& archive, const char* name,
                 tool_picture::picture* out);

// The cover as the intro shows it at rest: its top 25 rows, stretched to
// 4:3 as the window shows them. An archive without a cover shows its title
// logo, centred as the reader centres it.
std::vector<uint8_t> cover_png(const std::vector<uint8_t>& archive);

// What the page of an article holds beyond the page's frame.
struct article_page {
  std::string m_body, m_language = "en", m_summary;
  std::map<std::string, std::vector<uint8_t>> m_pictures; // beside the page
};

// The article's Markdown as HTML through cmark-gfm with the extensions
// tyset sets: its pictures as PNG beside the page, captioned by their alt
// text (the caption, else the picture's SAUCE credits), and raw HTML shown
// as the text it is, as the reader shows it.
article_page markdown_page(const issue& is, const article& ar);

// An article without Markdown is a picture (the gallery's): its page shows
// it, with its credits as the alt text.
article_page picture_page(const issue& is, const article& ar);

} // namespace published
} // namespace tyissue_tool
