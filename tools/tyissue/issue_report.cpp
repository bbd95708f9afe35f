/*
 * Sorts a build's printed messages by place, cuts each file's share to a limit, and words a
 * check's figures as sentences. Each line is parsed back by place_of, which peels the numbers off
 * with take_number; order_messages sorts on the result and refills the caller's vector.
 * editor_notes stands apart and only reads the check it is given.
 */
#include "tyissue/issue_report.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <tuple>

#include "common/tool_cli.h"

namespace tyissue_tool {

namespace aux_issue_report {

// A message's place, read back from its printed form.
struct place {
  std::string m_file, m_kind;
  long m_line = 0, m_column = 0;
};

// Takes ":N" off the end of *where, when it ends so.
bool take_number(std::string* where, long* out) {
  // On a false return *where and *out are untouched, so place_of keeps the file name whole.
  const size_t colon = where->rfind(':');
  if (colon == std::string::npos || colon + 1 == where->size())
    return false;
  for (size_t i = colon + 1; i < where->size(); i++)
    if ((*where)[i] < '0' || (*where)[i] > '9')
      return false;
  *out = atol(where->c_str() + colon + 1);
  where->resize(colon);
  return true;
}

place place_of(const std::string& line) {
  place p;
  size_t end = std::string::npos;
  for (const char* kind : {": error: ", ": warning: "}) {
    const size_t at = line.find(kind);
    // The earliest marker wins: "a.txt:3: warning: x: error: y" is a warning of a.txt.
    if (at != std::string::npos && at < end) {
      end = at;
      p.m_kind = std::string(kind + 2, kind + strlen(kind) - 2);
    }
  }
  if (end == std::string::npos) {
    p.m_file = line;
    return p;
  }
  p.m_file = line.substr(0, end);
  long a = 0, b = 0;
  // Numbers come off from the right: "a.txt:12:5" gives a = 5, then b = 12, but in "a.txt:12" a is
  // the line.
  if (take_number(&p.m_file, &a)) {
    if (take_number(&p.m_file, &b)) {
      p.m_line = b;
      p.m_column = a;
    } else {
      p.m_line = a;
    }
  }
  return p;
}

} // namespace aux_issue_report

using namespace aux_issue_report;

size_t order_messages(std::vector<std::string>* lines) {
  std::vector<std::pair<place, std::string>> all;
  for (std::string& l : *lines)
    all.push_back({place_of(l), std::move(l)});
  std::stable_sort(all.begin(), all.end(), [](const auto& x, const auto& y) {
    return std::tie(x.first.m_file, x.first.m_line, x.first.m_column) <
           std::tie(y.first.m_file, y.first.m_line, y.first.m_column);
  });
  lines->clear();
  std::map<std::string, size_t> count;
  for (size_t i = 0; i < all.size(); i++) {
    const place& p = all[i].first;
    const size_t n = ++count[p.m_file];
    if (n <= c_messages_per_file_max) {
      // Only the text is moved out; the place is still compared below.
      lines->push_back(std::move(all[i].second));
      continue;
    }
    // Sorting put a file's messages together, so n is its total only at the last one: 23 messages
    // give 20 lines and "and 3 more".
    if (i + 1 < all.size() && all[i + 1].first.m_file == p.m_file)
      continue;
    lines->push_back(
        tool_cli::format("%s: %s: and %zu more", p.m_file.c_str(),
                         p.m_kind.empty() ? "error" : p.m_kind.c_str(),
                         n - c_messages_per_file_max));
  }
  return all.size();
}

std::vector<std::string> editor_notes(const tycfg_tool::check_result& check) {
  const unsigned peak = check.pool_peak, size = check.pool_size;
  // The larger is always the one subtracted from, since an unsigned difference would wrap: 900 of
  // 1000 gives "100 to spare".
  const std::string room = peak <= size
                               ? std::to_string(size - peak) + " to spare"
                               : std::to_string(peak - size) + " too many";
  std::vector<std::string> notes;
  // Without music the archive's size goes unreported too.
  if (check.music_size)
    notes.push_back(tool_cli::format(
        "the music: a %s module of %u bytes; the whole issue takes %u of "
        "the reader's %u bytes of memory",
        check.music_format.c_str(), (unsigned)check.music_size,
        (unsigned)check.archive_size, (unsigned)check.memory_budget));
  notes.push_back(tool_cli::format(
      "the menu's and the lists' titles and bylines: about %u of the %u "
      "bytes the reader holds for them while a section opens, %u while it "
      "is read (%s)",
      peak, size, (unsigned)check.pool_kept, room.c_str()));
  return notes;
}

} // namespace tyissue_tool
