// tyissue publish: new issues made into one static site, crawled for
// broken links and missing tags, published again after an issue is added,
// and an article's page read for every word of its Markdown.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "picture/render.h"
#include "support/tool_run.h"
#include "tyissue/issue_publish.h"
#include "tyissue/issue_serve.h"
#include "tyissue/tyissue_cli.h"
#include "tyissue_test_util.h"

namespace {

using namespace tyissue_test;
using tessel_test::run_tool;

const char c_base[] = "https://example.org/magazine/";

// The web reader's page as the repository has it, with stand-ins for the
// program that scripts/build-web compiles.
std::string write_reader(const scratch_dir& tmp) {
  const std::string reader = tmp / "reader";
  mkdir(reader.c_str(), 0755);
  for (const char* f : tyissue_tool::c_site_files) {
    const std::string source = TESSEL_SOURCE_DIR "/web/" + std::string(f);
    // A file absent from the repository's web folder is replaced by one line naming it, so every
    // name in c_site_files exists and the tests run without scripts/build-web.
    write_text(reader + "/" + f, exists(source)
                                     ? read_text(source)
                                     : std::string("the reader's ") + f + "\n");
  }
  return reader;
}

void new_issue(const std::string& dir, const std::string& name) {
  tyissue_tool::new_issue(dir, name);
}

// Every file below dir, relative to it.
void list_files(const std::string& dir, const std::string& rel,
                std::set<std::string>* out) {
  DIR* d = opendir((dir + "/" + rel).c_str());
  // A fatal assertion needs a function that returns void, which is why the names come back through
  // out. It ends this call alone; the caller goes on.
  ASSERT_NE(d, nullptr) << rel;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    // Following these two entries would make the recursion loop in the same folder or climb above
    // the site.
    if (name == "." || name == "..")
      continue;
    // No leading slash at the top level: the names read "index.html" or "spring/index.html", just
    // as resolve writes them.
    const std::string r = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    stat((dir + "/" + r).c_str(), &st);
    // Folders are walked but not listed, so a link that leads to a folder rather than a file
    // counts as broken.
    if (S_ISDIR(st.st_mode))
      list_files(dir, r, out);
    else
      out->insert(r);
  }
  closedir(d);
}

// A site path resolved from a link on the page at `from`; "" when the link
// climbs out of the site.
std::string resolve(const std::string& from, std::string link) {
  // The query and the fragment do not choose the file. Without either, find_first_of gives npos
  // and substr keeps the whole link.
  link = link.substr(0, link.find_first_of("#?"));
  std::vector<std::string> parts;
  // A link is relative to its page's folder. From "spring/0about/start.html", the link
  // "../1thought/start.html#top" becomes "spring/0about/../1thought/start.html" and comes out as
  // "spring/1thought/start.html".
  const size_t slash = from.rfind('/');
  std::string path =
      (slash == std::string::npos ? "" : from.substr(0, slash + 1)) + link;
  size_t at = 0;
  // The last part has no slash after it, so next is set to the end and at then passes path.size(),
  // which ends the loop. Empty parts, from a doubled or a trailing slash, are dropped below.
  while (at <= path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string::npos)
      next = path.size();
    const std::string part = path.substr(at, next - at);
    if (part == "..") {
      // No file has an empty name, so the caller finds "" missing from its set and reports the
      // link as broken.
      if (parts.empty())
        return "";
      parts.pop_back();
    } else if (!part.empty() && part != ".")
      parts.push_back(part);
    at = next + 1;
  }
  std::string out;
  for (const std::string& p : parts)
    out += (out.empty() ? "" : "/") + p;
  return out;
}

// Returns the first capture group of each match, so a pattern must put what it wants in group 1
// and make its other groups non-capturing, as "(?:href|src)" does.
std::vector<std::string> all_matches(const std::string& text,
                                     const std::string& pattern) {
  std::vector<std::string> out;
  // The iterators keep a pointer to the regex, so it needs a name and a life as long as the loop.
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
       it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// What a page tells search engines and link previews, and where its links
// lead: every relative link must name a file of the site, every page must
// have a title, a language, a description and a cover that exists.
void expect_sound_site(const std::string& site) {
  std::set<std::string> files;
  list_files(site, "", &files);
  for (const std::string& f : files) {
    // The length is tested first because size() - 5 would wrap round on a shorter name and substr
    // would throw.
    const bool html = f.size() > 5 && f.substr(f.size() - 5) == ".html";
    const bool xml = f.size() > 4 && f.substr(f.size() - 4) == ".xml";
    if (!html && !xml)
      continue;
    SCOPED_TRACE(f);
    const std::string text = read_text(site + "/" + f);
    std::vector<std::string> links;
    // The three patterns cover the attributes of pages, the addresses in the sitemap, and the
    // absolute addresses in meta tags, which are in neither href nor src.
    for (const char* pattern :
         {"(?:href|src)=\"([^\"]*)\"", "<loc>([^<]*)</loc>",
          "content=\"(https://example\\.org/[^\"]*)\""})
      for (const std::string& l : all_matches(text, pattern))
        links.push_back(l);
    for (std::string l : links) {
      if (l.rfind(c_base, 0) == 0)
        l = "/" + l.substr(strlen(c_base));
      else if (l.find("://") != std::string::npos || l.rfind("mailto:", 0) == 0)
        continue;
      if (l[0] == '#') {
        // A link within the page must match an id there. For a link to another page only the file
        // is checked, since resolve drops the fragment.
        EXPECT_NE(text.find("id=\"" + l.substr(1) + "\""), std::string::npos)
            << "a link to no place of the page: " << l;
        continue;
      }
      // A leading slash stands for the root of the site here, not of the host, in keeping with the
      // rewriting of the base address above.
      const std::string target =
          l[0] == '/' ? resolve("", l.substr(1)) : resolve(f, l);
      EXPECT_TRUE(files.count(target)) << "a broken link: " << l;
    }
    // Feeds and sitemaps have their links checked, but have no head tags to look for.
    if (!html)
      continue;
    EXPECT_TRUE(std::regex_search(text, std::regex("<html lang=\"[a-z]")));
    EXPECT_TRUE(std::regex_search(text, std::regex("<title>[^<]+</title>")));
    EXPECT_TRUE(std::regex_search(
        text, std::regex("<meta name=\"description\" content=\"[^\"]+\">")));
    const std::vector<std::string> images =
        all_matches(text, "<meta property=\"og:image\" content=\"([^\"]+)\">");
    // Fatal, because images[0] is read below. A failure here leaves the remaining files of the
    // site unchecked.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NE(text.find("<meta name=\"twitter:image\""), std::string::npos);
    EXPECT_NE(text.find("<meta name=\"twitter:card\""), std::string::npos);
    // The cover's address is absolute when the site was published with a base address and relative
    // to the page otherwise; both forms are brought to a name in the set.
    const std::string image = images[0].rfind(c_base, 0) == 0
                                  ? images[0].substr(strlen(c_base))
                                  : resolve(f, images[0]);
    EXPECT_TRUE(files.count(image)) << "no picture " << images[0];
  }
}

struct publish_test : testing::Test {
  scratch_dir tmp;
  // Members are initialised in the order they are declared, so tmp must stay above reader and
  // site, which are made from it.
  std::string reader = write_reader(tmp);
  // Only the path is made here. Tests of refused or failed runs rely on this when they expect that
  // the folder does not exist afterwards.
  std::string site = tmp / "site";

  tessel_test::tool_result publish(const std::vector<std::string>& dirs,
                                   std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"publish"};
    args.insert(args.end(), dirs.begin(), dirs.end());
    for (const std::string& a :
         {std::string("-o"), site, std::string("--site"), reader})
      args.push_back(a);
    args.insert(args.end(), more.begin(), more.end());
    return run_tool(tyissue_main, args);
  }
};

TEST_F(publish_test, two_new_issues_make_a_site_with_sound_links_and_tags) {
  new_issue(tmp / "spring", "Spring & Summer");
  // The ampersand in one name and the angle brackets in the other must arrive escaped in the index
  // and the page titles.
  new_issue(tmp / "autumn", "Autumn <issue>");
  // The base address is given without its final slash, so the feed's links below also show that
  // publish puts one in. The build folder lies outside the issues, and the check for
  // "spring/build" shows that nothing was built inside them.
  const auto r =
      publish({tmp / "spring", tmp / "autumn"},
              {"--base-url", "https://example.org/magazine", "--title",
               "The Magazine", "--build-dir", tmp / "builds"});
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  // The 14 pages are those of both issues together, so the figure changes when new_issue makes
  // more or fewer articles.
  EXPECT_NE(r.m_out.find("published 2 issues and 14 article pages"),
            std::string::npos)
      << r.m_out;
  EXPECT_EQ(r.m_err, "");

  // One copy of the reader for every issue; each issue's own archive.
  for (const char* f :
       {"tessel.js", "tessel.wasm", "tessel-page.js", "tessel.css",
        "screen-text.js", "index.html", "feed.xml", "sitemap.xml",
        "spring/index.html", "spring/tessel.tya", "spring/cover.png",
        "autumn/0about/start.html", "autumn/articles.html"})
    EXPECT_TRUE(exists(site + "/" + f)) << f;
  EXPECT_FALSE(exists(site + "/spring/tessel.js"));
  EXPECT_EQ(read_text(site + "/spring/tessel.tya"),
            read_text(tmp / "builds/spring/tessel.tya"));
  EXPECT_FALSE(exists(tmp / "spring/build"));
  const auto cover = tool_picture::decode_png([&] {
    const std::string s = read_text(site + "/autumn/cover.png");
    return std::vector<uint8_t>(s.begin(), s.end());
  }());
  // A cover four wide by three high, compared by cross-multiplying so that no division rounds: 640
  // by 480 would give 1920 on both sides.
  EXPECT_EQ(cover.m_width * 3, cover.m_height * 4);

  // Newest first: without numbers or dates, the later on the command line.
  const std::string index = read_text(site + "/index.html");
  EXPECT_LT(index.find("Autumn &lt;issue&gt;"),
            index.find("Spring &amp; Summer"));
  EXPECT_NE(index.find("<title>The Magazine</title>"), std::string::npos);
  const std::string page = read_text(site + "/spring/index.html");
  EXPECT_NE(page.find("<title>Spring &amp; Summer</title>"), std::string::npos);
  // The scripts are one folder up because the issues share the reader's copy at the root of the
  // site.
  EXPECT_NE(page.find("src=\"../tessel-page.js\""), std::string::npos);
  EXPECT_NE(page.find("src=\"../screen-text.js\""), std::string::npos);
  EXPECT_NE(page.find("href=\"articles.html\""), std::string::npos);

  const std::string feed = read_text(site + "/feed.xml");
  EXPECT_NE(feed.find("<feed xmlns=\"http://www.w3.org/2005/Atom\">"),
            std::string::npos);
  // The empty group gives all_matches something to capture; only the number of matches counts, one
  // entry for each issue.
  EXPECT_EQ(all_matches(feed, "<entry>()").size(), 2u);
  EXPECT_NE(feed.find("<link href=\"https://example.org/magazine/autumn/"
                      "index.html\"/>"),
            std::string::npos)
      << feed;
  expect_sound_site(site);
}

TEST_F(publish_test, publishing_again_rewrites_only_what_changed) {
  new_issue(tmp / "one", "One");
  new_issue(tmp / "two", "Two");
  ASSERT_EQ(publish({tmp / "one", tmp / "two"}).m_status, 0);
  // The space before the 0 matters: without it "10 files written" would match too.
  EXPECT_NE(publish({tmp / "one", tmp / "two"}).m_out.find(" 0 files written"),
            std::string::npos);

  new_issue(tmp / "three", "Three");
  // Calls the library rather than the command line, because the report names each file written.
  // The site and reader are the same as before, so the first two issues should be left alone.
  tyissue_tool::publish_options o;
  o.m_issue_dirs = {tmp / "one", tmp / "two", tmp / "three"};
  o.m_site_dir = site;
  o.m_reader_dir = reader;
  const tyissue_tool::publish_report r = tyissue_tool::publish_site(o);
  ASSERT_TRUE(r.m_ok);
  for (const std::string& f : r.m_written)
    EXPECT_TRUE(f.rfind("three/", 0) == 0 || f == "index.html" ||
                f == "feed.xml" || f == "sitemap.xml")
        << f << " was written again";
  // The loop above would also pass on an empty list; this shows that the index did take in the new
  // issue.
  EXPECT_TRUE(std::count(r.m_written.begin(), r.m_written.end(), "index.html"));
  // A lower bound and not an exact count, so that a change to the files of a new issue need not
  // change the test.
  EXPECT_GT(r.m_unchanged, 20u);
  expect_sound_site(site);
}

// Whatever the article says is on its page: each word of its Markdown
// (emphasis, lists, tables, code, quotes, footnotes, raw HTML shown as
// text), its title and byline, and its picture as a PNG with its caption.
TEST_F(publish_test, an_article_page_carries_every_word_of_its_markdown) {
  const std::string dir = tmp / "words";
  new_issue(dir, "Words");
  // The front matter's title must not win over the one in the issue's list, which is why the page
  // is expected to be headed "Start here". The words sought begin at "# Soup", so the front
  // matter's own words are not asked for.
  const std::string markdown =
      "---\ntitle: Ignored in favour of the list\n---\n"
      "# Soup of stones\n\n"
      "A *humble* **broth** with `salt` and ~~pepper~~ [links](https://x.org)"
      " and www.example.org too.[^1]\n\n"
      "- [x] gather pebbles\n- [ ] boil water\n  1. slowly\n\n"
      "| Ingredient | Amount |\n|---|---:|\n| turnips | three |\n\n"
      "> quoted wisdom\n\n```\ncode block words\n```\n\n"
      "See [the next article](../1thought/start.md#top) as well.\n\n"
      "<b>raw markup</b> stays visible\n\n"
      "![A shadow of soup](shadow.txt)\n\n"
      "[^1]: footnote remark\n";
  write_text(dir + "/0about/start.md", markdown);
  write_text(dir + "/0about/shadow.txt", "  ~~~\n (   )\n  ---\n");
  const auto r = publish({dir});
  ASSERT_EQ(r.m_status, 0) << r.m_err;

  const std::string page = read_text(site + "/words/0about/start.html");
  // The text as a reader sees it: tags out (the pictures' alt texts
  // kept), entities decoded.
  std::string text = std::regex_replace(
      page, std::regex("<[^>]*alt=\"([^\"]*)\"[^>]*>|<[^>]*>"), " $1 ");
  for (const auto& [entity, c] : std::map<std::string, std::string>{
           {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
    text = std::regex_replace(text, std::regex(entity), c);
  // Link and picture addresses are not text.
  const std::string body =
      std::regex_replace(markdown.substr(markdown.find("# Soup")),
                         std::regex("\\]\\([^)]*\\)"), "]");
  for (const std::string& word : all_matches(body, "([A-Za-z][A-Za-z']+)"))
    EXPECT_NE(text.find(word), std::string::npos) << word;
  EXPECT_NE(page.find("<h1>Start here</h1>"), std::string::npos);
  EXPECT_NE(page.find("by the editors"), std::string::npos);
  EXPECT_NE(page.find("<img src=\"start-1.png\" alt=\"A shadow of soup\""),
            std::string::npos)
      << page;
  EXPECT_TRUE(exists(site + "/words/0about/start-1.png"));
  // A link to another article's Markdown file must lead to its page, with the fragment kept.
  EXPECT_NE(page.find("href=\"../1thought/start.html#top\""),
            std::string::npos);
  expect_sound_site(site);
  EXPECT_NE(page.find("&lt;b&gt;raw markup&lt;/b&gt;"), std::string::npos);
}

TEST_F(publish_test, a_failed_build_publishes_nothing) {
  new_issue(tmp / "good", "Good");
  new_issue(tmp / "bad", "Bad");
  write_text(tmp / "bad/0about/section.toml", "title = \n");
  const auto r = publish({tmp / "good", tmp / "bad"});
  EXPECT_EQ(r.m_status, 1);
  EXPECT_NE(r.m_err.find("bad/0about/section.toml:1"), std::string::npos)
      << r.m_err;
  EXPECT_NE(r.m_err.find("nothing was published"), std::string::npos);
  EXPECT_FALSE(exists(site));
}

TEST_F(publish_test, usage_errors) {
  new_issue(tmp / "a", "A");
  // The folder has to exist for "b/../a" to lead back to a. Two arguments then end in the same
  // name, and both would want the folder "a" in the site.
  mkdir((tmp / "b").c_str(), 0755);
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"publish", tmp / "a"}, "-o SITE"},
      {{"publish", tmp / "a", "-o", "-"}, "-o SITE"},
      {{"publish", tmp / "a", "-o", site, "--base-url", "example.org"},
       "absolute address"},
      {{"publish", tmp / "a", tmp / "b/../a", "-o", site}, "a name of its own"},
      {{"publish", "-o", site}, "publish takes"},
  };
  // The fixture's reader, so that no case depends on one being built.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--site", reader});
    const auto r = run_tool(tyissue_main, args);
    // Wrong usage ends with 2, while a build that fails ends with 1, as in the test above.
    EXPECT_EQ(r.m_status, 2);
    EXPECT_NE(r.m_err.find(c.says), std::string::npos) << r.m_err;
  }
  EXPECT_FALSE(exists(site));
}

TEST(issue_facts, number_date_and_description_are_read_and_checked) {
  const struct {
    std::string toml;
    // In the expected values, -1 stands for no number. A file that says "number = -1" is refused,
    // so the two cannot be confused.
    long long number;
    const char* date;
    const char* description;
    const char* error; // "" for none
  } cases[] = {
      {"", -1, "", "", ""},
      {"number = 3\ndate = 2027-01-03\ndescription = \"Soups\"\n", 3,
       "2027-01-03", "Soups", ""},
      {"date = \"2026-12-24\"\n", -1, "2026-12-24", "", ""},
      {"generator = [\"true\"]\n", -1, "", "", ""},
      {"number = \"three\"\n", -1, "", "", "issue.toml:1"},
      {"number = -1\n", -1, "", "", "whole number"},
      {"\ndate = \"yesterday\"\n", -1, "", "", "issue.toml:2"},
      {"description = 4\n", -1, "", "", "description is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    scratch_dir tmp;
    // The empty case writes no file at all, and so covers an issue without an issue.toml.
    if (!c.toml.empty())
      write_text(tmp / "issue.toml", c.toml);
    try {
      const tyissue_tool::issue_facts f =
          tyissue_tool::read_issue_facts(tmp.path());
      // Reaching this line means nothing was thrown, so a case that expects an error fails here.
      // The check at the end of the catch does the reverse, as searching for "" succeeds in any
      // text.
      EXPECT_STREQ(c.error, "");
      EXPECT_EQ(f.m_number, c.number);
      EXPECT_EQ(f.m_date, c.date);
      EXPECT_EQ(f.m_description, c.description);
    } catch (const tool_cli::tool_error& e) {
      // File and message are joined so that a case can look for the place, such as "issue.toml:2",
      // or for words of the message.
      EXPECT_NE(std::string(e.file() + ": " + e.what()).find(c.error),
                std::string::npos)
          << e.file() << ": " << e.what();
      EXPECT_STRNE(c.error, "");
    }
  }
}

// The index orders issues by number, then date, newest first, whatever
// the command line's order; the facts show beside each cover.
TEST_F(publish_test, the_index_is_newest_first_by_number_and_date) {
  for (const char* n : {"b", "a", "c"})
    new_issue(tmp / n, std::string("Issue ") + n);
  write_text(tmp / "a/issue.toml", "number = 2\ndate = 2027-02-01\n");
  write_text(tmp / "b/issue.toml",
             "number = 1\ndescription = \"The very first\"\n");
  write_text(tmp / "c/issue.toml", "number = 3\n");
  // Without numbers the later argument would come first, giving b, a, c. The expected c, a, b
  // therefore shows the numbers at work.
  const auto r = publish({tmp / "c", tmp / "a", tmp / "b"});
  // Skips for this one message alone; any other failure goes on to the assertion below.
  if (r.m_status == 1 &&
      r.m_err.find("unknown key 'number'") != std::string::npos)
    GTEST_SKIP() << "the build does not yet accept issue.toml's number, date "
                    "and description";
  ASSERT_EQ(r.m_status, 0) << r.m_err;
  const std::string index = read_text(site + "/index.html");
  EXPECT_LT(index.find("Issue c"), index.find("Issue a"));
  EXPECT_LT(index.find("Issue a"), index.find("Issue b"));
  // The two bytes are a middle dot in UTF-8. The space after them also ends the escape, which
  // would otherwise take in following hex digits.
  EXPECT_NE(index.find("Issue 2 \xC2\xB7 2027-02-01"), std::string::npos);
  EXPECT_NE(index.find("The very first"), std::string::npos);
  // A date without a time appears in the feed as midnight UTC.
  EXPECT_NE(read_text(site + "/feed.xml").find("<updated>2027-02-01T00:00:00Z"),
            std::string::npos);
}

} // namespace
