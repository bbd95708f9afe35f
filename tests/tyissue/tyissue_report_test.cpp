// The order and the number of the messages a build prints, and the check's
// figures in the editor's terms.
#include <gtest/gtest.h>

#include "tyissue/issue_report.h"

namespace {

using tyissue_tool::order_messages;

// Tables of cases drive both tests: messages go through order_messages, which sorts and cuts the
// list in place and returns a count, and pool figures go through editor_notes, which puts them
// into a sentence. The helper below makes one message for each line number, both ends included, so
// that a case can go past the limit of twenty for a file.
std::vector<std::string> numbered(const std::string& file, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; i++)
    out.push_back(file + ":" + std::to_string(i) + ":1: error: bad byte");
  return out;
}

TEST(tyissue_report, messages_are_sorted_by_file_and_line_and_cut_at_twenty) {
  const struct {
    const char* what;
    std::vector<std::string> in, out;
  } cases[] = {
      {"by file, then line and column; a file's own lines first",
       {"b.toml:3:9: error: x", "a.md:10:2: error: y", "a.md:9:5: error: z",
        "b.toml: error: whole", "a.md:9:1: error: w"},
       {"a.md:9:1: error: w", "a.md:9:5: error: z", "a.md:10:2: error: y",
        "b.toml: error: whole", "b.toml:3:9: error: x"}},
      {"line without column before the same line's columns; ties kept",
       {"a.md:4:2: error: second", "a.md:4: error: line",
        "a.md:4:2: error: "
        "third"},
       {"a.md:4: error: line", "a.md:4:2: error: second",
        "a.md:4:2: error: third"}},
      {"a colon in the message is not a place",
       {"z.md:2:1: warning: see a.md:1:1: here", "y.md:1:1: warning: ok"},
       {"y.md:1:1: warning: ok", "z.md:2:1: warning: see a.md:1:1: here"}},
      {"twenty of one file, then how many more", numbered("bin.md", 1, 23),
       [] {
         std::vector<std::string> v = numbered("bin.md", 1, 20);
         // 23 messages less the 20 kept leave 3. This line has no line number, yet it stands after
         // the file's messages, not before them as an error about the whole file does.
         v.push_back("bin.md: error: and 3 more");
         return v;
       }()},
      {"the cut is per file",
       [] {
         // 22 messages in all, but only b.md has more than twenty; it loses one and a.md loses
         // none.
         std::vector<std::string> v = numbered("b.md", 1, 21);
         v.push_back("a.md:5:1: error: one");
         return v;
       }(),
       [] {
         std::vector<std::string> v{"a.md:5:1: error: one"};
         for (const std::string& l : numbered("b.md", 1, 20))
           v.push_back(l);
         v.push_back("b.md: error: and 1 more");
         return v;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = c.in;
    // The count is taken before the cut: 23 messages return 23, though 21 lines are left.
    EXPECT_EQ(order_messages(&lines), c.in.size());
    EXPECT_EQ(lines, c.out);
  }
}

TEST(tyissue_report, the_check_s_figures_are_in_the_editor_s_terms) {
  const struct {
    uint32_t peak, kept;
    const char* note;
  } cases[] = {
      {1264, 900,
       "the menu's and the lists' titles and bylines: about 1264 of the 32768 "
       "bytes the reader holds for them while a section opens, 900 while it "
       "is read (31504 to spare)"},
      {32770, 30000,
       "the menu's and the lists' titles and bylines: about 32770 of the "
       "32768 bytes the reader holds for them while a section opens, 30000 "
       "while it is read (2 too many)"},
  };
  for (const auto& c : cases) {
    tycfg_tool::check_result r;
    r.pool_peak = c.peak;
    r.pool_kept = c.kept;
    // Room is measured against the peak, not what is kept: 32768 - 1264 leaves 31504 to spare, and
    // 32770 is 2 too many.
    r.pool_size = 32768;
    EXPECT_EQ(tyissue_tool::editor_notes(r), std::vector<std::string>{c.note});
  }
}

} // namespace
