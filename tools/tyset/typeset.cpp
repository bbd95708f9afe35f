#include "tyset/typeset.h"

#include <cmark-gfm-core-extensions.h>
#include <cstring>
#include <memory>

#include "iff.h"
#include "picture/tbm_codec.h"
#include "tbm.h"
#include "tyset/block_layout.h"
#include "tyset/front_matter.h"
#include "tyset/source_scan.h"

namespace tyset_tool {

using tool_cli::tool_error;
using tool_picture::picture;

namespace aux_typeset {

std::string shape_of(const picture& p, int height) {
  return std::to_string(p.m_width) + " x " + std::to_string(height);
}

// The reader's limits on one picture, with how far the article is over.
// `height` is the whole article's, which may be more than the picture kept.
// False when the article has more cells than a picture holds.
bool check_area(const picture& p, int height, std::vector<diagnostic>* errors) {
  const size_t area_max = tbm_aux::s_tbm_area_max;
  const size_t area = size_t(p.m_width) * size_t(height);
  const std::string shape = shape_of(p, height);
  if (area > area_max) {
    size_t over = area - area_max;
    size_t rows = (over + size_t(p.m_width) - 1) / size_t(p.m_width);
    errors->push_back(
        {0, 0,
         "the article is " + shape + " cells, " + std::to_string(area) +
             " cells: " + std::to_string(over) + " cells (" +
             std::to_string(rows) + (rows == 1 ? " row" : " rows") +
             ") over the limit of " + std::to_string(area_max) +
             "; split it into parts"});
    return false;
  }
  return true;
}

// How far the compressed article is over what a picture's data holds.
void check_data_size(const picture& p, int height,
                     std::vector<diagnostic>* errors) {
  const size_t data_max = iff::c_data_size_max;
  const std::string shape = shape_of(p, height);
  size_t data = tool_picture::xbin_tbm_size(p) - sizeof(iff_header);
  size_t plain = sizeof(tbm_header) + 2 * p.area();
  data = std::min(data, plain);
  if (data > data_max)
    errors->push_back(
        {0, 0,
         "the article is " + shape + " cells, which compress to " +
             std::to_string(data) + " bytes of data: " +
             std::to_string(data - data_max) + " bytes over the limit of " +
             std::to_string(data_max) + "; split it into parts"});
}

struct cmark_deleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};
typedef std::unique_ptr<cmark_node, cmark_deleter> document_t;

// GitHub's Markdown: tables, ~~strikethrough~~ (two tildes only, so that a
// lone ~ in prose stays itself), task lists, bare addresses and footnotes.
document_t parse_markdown(const std::string& markdown) {
  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, cmark_deleter> parser(
      cmark_parser_new(CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_FOOTNOTES |
                       CMARK_OPT_STRIKETHROUGH_DOUBLE_TILDE));
  if (!parser)
    return nullptr;
  for (const char* name : {"table", "strikethrough", "tasklist", "autolink"})
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), e);
  cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
  return document_t(cmark_parser_finish(parser.get()));
}

} // namespace aux_typeset

typeset_result typeset(const std::string& markdown,
                       const typeset_options& options) {
  using namespace aux_typeset;
  typeset_result result;
  front_matter fm = read_front_matter(markdown);
  const bool lossy = options.m_lossy || options.m_theme.m_lossy || fm.m_lossy;
  scanned_source scanned = scan_source(markdown, lossy);
  result.m_errors = scanned.m_errors;
  result.m_errors.insert(result.m_errors.end(), fm.m_errors.begin(),
                         fm.m_errors.end());
  result.m_warnings = scanned.m_warnings;
  result.m_warnings.insert(result.m_warnings.end(), fm.m_warnings.begin(),
                           fm.m_warnings.end());
  result.m_title = fm.m_title;
  result.m_byline = fm.m_byline;
  std::string text = without_front_matter(markdown, fm);
  document_t document = parse_markdown(text);
  if (!document) {
    result.m_errors.push_back({0, 0, "out of memory"});
    return result;
  }
  std::vector<diagnostic> unused = unused_footnotes(document.get(), text);
  result.m_warnings.insert(result.m_warnings.end(), unused.begin(),
                           unused.end());
  reporter report(&result, result.m_errors.empty(), text, lossy);
  block_layout layout(options, report);
  layout.run(document.get(), &result.m_picture);
  if (!result.m_errors.empty())
    return result;
  if (!check_area(result.m_picture, layout.height(), &result.m_errors))
    return result;
  // Encoded once: only a picture the encoder refuses is measured again, to
  // say by how much it is over.
  try {
    result.m_tbm = tool_picture::encode_tbm(result.m_picture,
                                            tool_picture::tbm_layout::smallest);
  } catch (const tool_error& e) {
    check_data_size(result.m_picture, layout.height(), &result.m_errors);
    if (result.m_errors.empty())
      result.m_errors.push_back({0, 0, e.what()});
  }
  return result;
}

} // namespace tyset_tool
