// The toolchain reference (magazine/5drinks/) against the tools as they
// are: each article shows its tool's usage as --help prints it, has a
// heading for every command, and names every option in the text.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "built_issue.h"
#include "support/tool_run.h"
#include "tbm/tbm_cli.h"
#include "tyar/tyar_cli.h"
#include "tycfg/tycfg_cli.h"
#include "tyissue/tyissue_cli.h"
#include "typreview/typreview_cli.h"
#include "tyset/tyset_cli.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream s(text);
  for (std::string line; std::getline(s, line);)
    lines.push_back(line);
  return lines;
}

// The usage lines of a --help text: from "usage:" to the first line that
// does not continue them, "usage:" left out.
std::vector<std::string> synopsis(const std::string& help) {
  std::vector<std::string> out;
  for (const std::string& line : lines_of(help)) {
    if (out.empty() && line.rfind("usage: ", 0) == 0)
      out.push_back(built_issue::one_line(line.substr(7)));
    else if (!out.empty() && !line.empty() && line[0] == ' ')
      out.push_back(built_issue::one_line(line));
    else if (!out.empty())
      break;
  }
  return out;
}

// The commands of a synopsis: the word after the tool's name, when it is
// one ("typreview ARCHIVE ..." has none).
std::set<std::string> commands(const std::vector<std::string>& usage,
                               const std::string& tool) {
  std::set<std::string> out;
  const std::regex command("^" + tool + " ([a-z]+)( |$)");
  for (const std::string& line : usage) {
    std::smatch m;
    if (std::regex_search(line, m, command))
      out.insert(m[1]);
  }
  return out;
}

// Every option a --help text names, but --help and --version.
std::set<std::string> options(const std::string& help) {
  std::set<std::string> out;
  const std::regex option("(^|[\\s\\[|(,])(--[a-z][a-z-]*|-[a-zA-Z])\\b");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it)
    out.insert((*it)[2]);
  out.erase("--help");
  out.erase("--version");
  return out;
}

// What an article misses of its tool's --help, one line each.
std::vector<std::string> reference_faults(const std::string& article,
                                          const std::string& tool,
                                          const std::string& help) {
  std::vector<std::string> faults;
  // The lines of the article's code blocks, collapsed.
  std::vector<std::string> code;
  bool in_code = false;
  for (const std::string& line : lines_of(article)) {
    if (line.rfind("```", 0) == 0)
      in_code = !in_code;
    else if (in_code)
      code.push_back(built_issue::one_line(line));
  }
  size_t from = 0;
  for (const std::string& line : synopsis(help)) {
    size_t at = from;
    while (at < code.size() && code[at] != line)
      at++;
    if (at == code.size())
      faults.push_back("usage line \"" + line + "\" is not shown");
    else
      from = at + 1;
  }
  for (const std::string& c : commands(synopsis(help), tool))
    if (!std::regex_search(article, std::regex("\n## [^\n]*\\b" + c + "\\b")))
      faults.push_back("no heading for the command " + c);
  for (const std::string& o : options(help))
    if (article.find("`" + o) == std::string::npos)
      faults.push_back("the option " + o + " is never explained (as `" + o +
                       "...`)");
  return faults;
}

struct tool_case {
  const char* name;
  tessel_test::tool_main_t main;
};
const tool_case c_tools[] = {
    {"tbm", tbm_main},     {"tyar", tyar_main},           {"tyset", tyset_main},
    {"tycfg", tycfg_main}, {"typreview", typreview_main},
};

std::string article_text(const std::string& tool) {
  std::ifstream f(std::string(TESSEL_SOURCE_DIR) + "/magazine/5drinks/" + tool +
                  ".md");
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(toolchain_reference, each_article_agrees_with_its_tool_s_help) {
  for (const tool_case& t : c_tools) {
    SCOPED_TRACE(t.name);
    const tessel_test::tool_result r =
        tessel_test::run_tool(t.main, {"--help"});
    ASSERT_EQ(r.m_status, 0);
    ASSERT_FALSE(synopsis(r.m_out).empty()) << r.m_out;
    const std::string article = article_text(t.name);
    ASSERT_FALSE(article.empty()) << "no magazine/5drinks/" << t.name << ".md";
    for (const std::string& fault : reference_faults(article, t.name, r.m_out))
      ADD_FAILURE() << "5drinks/" << t.name << ".md: " << fault;
  }
}

// The check finds a usage line out of date, a command without its heading
// and an option left out.
TEST(toolchain_reference, an_article_behind_its_tool_is_found) {
  const std::string help = "usage: cup pour IN [--hot] [-n N]\n"
                           "           [--lid]\n"
                           "       cup wash IN\n"
                           "-n N: how many.\n"
                           "--sugar: sweet.\n";
  const std::string good = "# cup\n\n```\ncup pour IN [--hot] [-n N]\n"
                           "    [--lid]\ncup wash IN\n```\n\n## pour\n\n"
                           "`--hot`, `--lid`, `-n N`, `--sugar`.\n\n"
                           "## wash\n";
  EXPECT_EQ(reference_faults(good, "cup", help), std::vector<std::string>{});
  struct planted {
    const char* from;
    const char* to;
    const char* fault;
  };
  const planted cases[] = {
      {"    [--lid]\n", "", "usage line \"[--lid]\" is not shown"},
      {"## wash\n", "", "no heading for the command wash"},
      {"`--sugar`", "sugar", "the option --sugar is never explained"},
  };
  for (const planted& p : cases) {
    std::string article = good;
    article.replace(article.find(p.from), std::string(p.from).size(), p.to);
    const std::vector<std::string> faults =
        reference_faults(article, "cup", help);
    ASSERT_EQ(faults.size(), 1u) << p.fault;
    EXPECT_NE(faults[0].find(p.fault), std::string::npos) << faults[0];
  }
}

} // namespace
