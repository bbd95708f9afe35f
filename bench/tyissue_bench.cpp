// tyissue on a copy of the bundled issue: a fresh build (empty build
// folder) against the build after one article's text changed, which must
// take at most a fifth of the fresh build's time. Both include the
// previews; the generator runs only in the fresh build.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tyissue/issue_build.h"

namespace {

// A copy of magazine/ in a scratch folder, so the benchmark can edit it.
class issue_copy {
public:
  issue_copy() {
    const char* tmp = getenv("TMPDIR");
    std::string t =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/tyissue_bench_XXXXXX";
    m_dir = mkdtemp(&t[0]);
    // The generator checks the menu's layout in the reader's header beside
    // the issue's folder.
    std::system(("cp -r '" TESSEL_SOURCE_DIR "/magazine' '" + m_dir +
                 "/issue' && mkdir '" + m_dir +
                 "/src' && cp '" TESSEL_SOURCE_DIR "/src/menu_element.h' '" +
                 m_dir + "/src/'")
                    .c_str());
  }
  ~issue_copy() { std::system(("rm -rf '" + m_dir + "'").c_str()); }
  std::string source() const { return m_dir + "/issue"; }
  std::string build() const { return m_dir + "/build"; }

private:
  std::string m_dir;
};

tyissue_tool::build_options options_for(const issue_copy& c) {
  tyissue_tool::build_options o;
  o.m_build_dir = c.build();
  return o;
}

void BM_tyissue_fresh_build(benchmark::State& state) {
  issue_copy c;
  for (auto _ : state) {
    state.PauseTiming();
    std::system(("rm -rf '" + c.build() + "'").c_str());
    state.ResumeTiming();
    const tyissue_tool::build_report r =
        tyissue_tool::build_issue(c.source(), options_for(c));
    if (!r.m_ok)
      state.SkipWithError(r.m_errors.empty() ? "failed"
                                             : r.m_errors[0].c_str());
  }
}
BENCHMARK(BM_tyissue_fresh_build)->Unit(benchmark::kMillisecond);

void BM_tyissue_one_article_changed(benchmark::State& state) {
  issue_copy c;
  const std::string article = c.source() + "/0about/welcome.md";
  std::string text;
  {
    std::ifstream f(article);
    text.assign(std::istreambuf_iterator<char>(f), {});
  }
  if (!tyissue_tool::build_issue(c.source(), options_for(c)).m_ok)
    state.SkipWithError("the first build failed");
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The article's first line, so that its preview changes too.
    std::ofstream(article) << "# Welcome, take " << ++n << "\n"
                           << text.substr(text.find('\n'));
    state.ResumeTiming();
    const tyissue_tool::build_report r =
        tyissue_tool::build_issue(c.source(), options_for(c));
    if (!r.m_ok || r.m_made != 1)
      state.SkipWithError("the build did not make exactly the one article");
  }
}
BENCHMARK(BM_tyissue_one_article_changed)->Unit(benchmark::kMillisecond);

} // namespace
