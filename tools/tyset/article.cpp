/*
 * Typesets one article and gathers the picture, the findings and the list of files read in one
 * result. typeset_article runs an article_job, which takes the theme first, then the font it
 * names, the article, the hyphenation patterns and, while typesetting asks for them, the pictures.
 * Files besides the article are listed in m_inputs before they are opened, so a run that ends in
 * an error still lists the file it failed on. m_ok is set as the last step, so an early return or
 * an exception leaves it false.
 */
#include "tyset/article.h"

#include <fstream>
#include <memory>

#include "common/inside_root.h"
#include "common/toml_guard.h"
#include "common/tool_error.h"
#include "common/tool_file_io.h"
#include "common/tool_fs.h"
#include "picture/import.h"
#include "tyset/front_matter.h"
#include "tyset/typeset.h"

namespace tyset_tool {

using tool_cli::tool_error;

namespace aux_article {

class article_job {
public:
  article_job(const article_source& source, article_result* result)
      : m_source(source), m_r(*result) {}

  void run() {
    typeset_options options;
    options.m_lossy = m_source.m_lossy;
    if (!m_source.m_theme.empty()) {
      const std::string& path = m_source.m_theme;
      read_too(path);
      std::vector<diagnostic> errors;
      options.m_theme = parse_theme(tool_fs::text_of(tool_io::read_file(
                                        path, tool_toml::c_toml_size_max)),
                                    dir_of(path), &errors);
      m_r.m_theme_findings.m_file = path;
      m_r.m_theme_findings.m_items = errors;
      // A faulty theme ends the run before m_read is called; its findings are already in the
      // result.
      if (!errors.empty())
        return;
    }
    const theme& th = options.m_theme;
    if (!th.m_heading[0].m_font.empty()) {
      read_too(th.m_heading[0].m_font);
      m_font.reset(new figlet_font(figlet_font::parse(
          tool_fs::text_of(tool_io::read_file(th.m_heading[0].m_font)))));
      // The options hold bare pointers to the font and, below, the hyphenator. The job's members
      // own both, so they outlive the call of typeset.
      options.m_heading_font = m_font.get();
    }
    // From here an error without a file name belongs to the article again, no longer to the theme
    // or its font.
    m_current = m_source.m_name;
    const std::string markdown = m_source.m_read();
    // Read once: for the language here, and for the title and byline in
    // typesetting.
    const front_matter fm = read_front_matter(markdown);
    if (th.m_hyphenate) {
      // The article's own language before its section's.
      std::string language = fm.m_language;
      const char* whose = "the article's front matter";
      if (language.empty()) {
        language = th.m_language;
        whose = "the theme";
      }
      const std::string patterns = hyphenation_patterns_for(language);
      read_too(patterns);
      // Opened only to see whether the file is there, so that the message can name the language
      // and who asked for it.
      if (!std::ifstream(patterns))
        throw tool_error(
            std::string("no hyphenation patterns for language \"") + language +
            "\", which " + whose +
            " names (Debian packages them as hyphen-LANG: hyphen-en-us, "
            "hyphen-de, hyphen-fr...)");
      m_hyphenator.reset(new hyphenator(patterns));
      options.m_hyphenator = m_hyphenator.get();
    }
    // Pictures may not lie outside the root: contributed Markdown must not
    // pull other files of the machine into the issue.
    const std::string base = m_source.m_dir, root = m_source.m_root;
    // Called from within typeset, while this job is alive. A tool_error thrown here is caught
    // where the picture is placed and becomes an error of the article, so the remaining blocks are
    // still set.
    options.m_load_picture = [this, base, root](const std::string& src,
                                                int width) {
      std::string path, refused;
      if (!tool_paths::try_resolve_inside_root(root, base, src, &path,
                                               &refused))
        throw tool_error(refused);
      m_r.m_inputs.push_back(path);
      tool_picture::import_options import;
      import.m_width = width;
      import.m_own_width = true;
      std::vector<uint8_t> bytes = tool_io::read_file(path);
      try {
        return tool_picture::import_picture(path, bytes, import);
      } catch (const tool_picture::option_error& e) {
        // Reworded as a tool_error because that is what the layout catches, and because the width
        // came from the picture's title in the Markdown.
        throw tool_error("its title's width=" + std::to_string(width) +
                         " does not apply (" + e.what() + ")");
      }
    };

    typeset_result t = typeset(markdown, fm, options);
    m_r.m_findings.m_file = m_source.m_name;
    m_r.m_findings.m_items = t.m_warnings;
    // The list an entry came from decides whether it is an error: the warnings are marked first,
    // then the errors are added after them.
    for (diagnostic& d : m_r.m_findings.m_items)
      d.m_error = false;
    for (const diagnostic& d : t.m_errors) {
      m_r.m_findings.m_items.push_back(d);
      m_r.m_findings.m_items.back().m_error = true;
    }
    if (!t.m_errors.empty())
      return;
    m_r.m_picture = std::move(t.m_picture);
    m_r.m_tbm = std::move(t.m_tbm);
    m_r.m_ok = true;
  }

  // Where an error that names no file belongs.
  const std::string& current() const { return m_current; }

private:
  // A file besides the article: errors without a file name are its own.
  void read_too(const std::string& path) {
    m_current = path;
    m_r.m_inputs.push_back(path);
  }

  const article_source& m_source;
  article_result& m_r;
  std::string m_current;
  std::unique_ptr<figlet_font> m_font;
  std::unique_ptr<hyphenator> m_hyphenator;
};

} // namespace aux_article

std::string dir_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return "";
  // For "/a.md" the slash is at 0 and substr would give "", which means the working folder; hence
  // the case of its own. "x/a.md" gives "x".
  return slash == 0 ? "/" : path.substr(0, slash);
}

article_result typeset_article(const article_source& source) {
  article_result r;
  aux_article::article_job job(source, &r);
  try {
    job.run();
  } catch (const tool_error& e) {
    r.m_ok = false;
    // The file the exception names wins over the one the job was busy with.
    r.m_fault.m_file = e.names_file() ? e.file() : job.current();
    r.m_fault.m_items = {{0, 0, e.what()}};
  }
  return r;
}

} // namespace tyset_tool
