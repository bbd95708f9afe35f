// The typesetter on a long article of every kind of block (about 300 rows
// of an 80-column page): plain, and justified with hyphenation.
#include <benchmark/benchmark.h>

#include <fstream>

#include "tyset/typeset.h"

using namespace tyset_tool;

namespace {

// Builds twelve equal parts; only the index differs, in the heading and the link target, so each
// run typesets the same text.
std::string article() {
  std::string md = "# A long article\n\n";
  for (int i = 0; i < 12; ++i) {
    md += "## Part " + std::to_string(i) + "\n\n";
    md += "Text mode is a *medium* of its own: every cell is a character and "
          "two colours, and **nothing** lies between them. The typesetter "
          "wraps paragraphs like this one at word boundaries, with `code` "
          "and [links](https://example.org/" +
          std::to_string(i) + ") in colours of their own.\n\n";
    md += "- one item\n- another, with a nested list\n  1. first\n  2. "
          "second\n\n";
    md += "> A quotation, set narrower, with its bar.\n\n";
    md += "```\nint main() {\n\treturn 0;\n}\n```\n\n";
  }
  return md;
}

void typeset_article(benchmark::State& state, bool fine) {
  std::string md = article();
  typeset_options o;
  // The options hold only a raw pointer to the hyphenator, so its owner is declared out here,
  // where it outlives the whole timing loop.
  std::unique_ptr<hyphenator> h;
  if (fine) {
    // Tested before the hyphenator is built; on failure the return leaves the benchmark marked as
    // skipped, with no iteration run.
    if (!std::ifstream(c_hyphen_dictionary)) {
      state.SkipWithError("no hyphenation patterns");
      return;
    }
    h.reset(new hyphenator());
    o.m_theme.m_justify = true;
    o.m_theme.m_hyphenate = true;
    o.m_hyphenator = h.get();
  }
  int rows = 0;
  for (auto _ : state) {
    typeset_result r = typeset(md, o);
    rows = r.m_picture.m_height;
    // Marks the output as used, so the compiler cannot discard the typesetting as dead work.
    benchmark::DoNotOptimize(r.m_tbm.data());
  }
  state.counters["rows"] = rows;
  // Throughput counts bytes of Markdown source, not of output; both factors are widened before
  // multiplying to keep long runs from overflowing.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(md.size()));
}

void BM_typeset_plain(benchmark::State& state) {
  typeset_article(state, false);
}
void BM_typeset_justified_hyphenated(benchmark::State& state) {
  typeset_article(state, true);
}

} // namespace

BENCHMARK(BM_typeset_plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_typeset_justified_hyphenated)->Unit(benchmark::kMillisecond);
