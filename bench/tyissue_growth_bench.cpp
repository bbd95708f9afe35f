// tyissue on issues of 50, 200 and 336 articles (the most the reader's
// string pool takes with short titles), previews included: one changed
// article must cost at most 0.15 of a fresh build at every size, and the
// incremental build's peak memory must stay below the fresh build's. Each
// build runs in a child process of its own, so that its peak resident
// memory is its own; the time reported is the incremental build's, the
// counters give the fresh build's and the ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "common/tool_process.h"
#include "menu_config.h"
#include "tyissue/issue_build.h"
#include "tyissue/issue_new.h"

namespace {

// A new issue with its articles spread over the seven sections.
class grown_issue {
public:
  explicit grown_issue(int articles) {
    const char* tmp = getenv("TMPDIR");
    std::string t =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/tyissue_growth_XXXXXX";
    m_dir = mkdtemp(&t[0]);
    tyissue_tool::new_issue(source(), "Growth");
    // Each section starts with its own "start" article.
    for (int i = 7; i < articles; i++) {
      const std::string folder = section(i);
      const std::string name = "a" + std::to_string(i);
      std::ofstream(source() + "/" + folder + "/" + name + ".md")
          << "# Article " << i << "\n\nThe text of article " << i
          << ", long enough to fill a few lines of the page, so that the "
             "typesetter has words to break into lines.\n";
      std::ofstream(source() + "/" + folder + "/section.toml", std::ios::app)
          << "\n[[articles]]\ntitle = \"Article " << i << "\"\nfile = \""
          << folder << "/" << name << ".md\"\npicture = \"" << folder << "/"
          << name << ".tbm\"\n";
    }
  }
  ~grown_issue() { std::system(("rm -rf '" + m_dir + "'").c_str()); }
  std::string source() const { return m_dir + "/issue"; }
  std::string build() const { return m_dir + "/build"; }

  static std::string section(int i) {
    const std::string path = menu_config::c_section_paths[i % 7];
    return path.substr(0, path.find('/'));
  }

private:
  std::string m_dir;
};

struct build_run {
  bool m_ok = false;
  size_t m_made = 0;
  double m_seconds = 0;
  long m_peak_kb = 0;
};

// One build in a child process: its time and its own peak memory.
build_run run_build(const grown_issue& issue) {
  const tool_process::process_result r =
      tool_process::run_forked([&](int out_fd) {
        tyissue_tool::build_options o;
        o.m_build_dir = issue.build();
        const auto start = std::chrono::steady_clock::now();
        const tyissue_tool::build_report report =
            tyissue_tool::build_issue(issue.source(), o);
        build_run run;
        run.m_seconds = std::chrono::duration<double>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        run.m_ok = report.m_ok;
        run.m_made = report.m_made;
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        run.m_peak_kb = usage.ru_maxrss;
        if (write(out_fd, &run, sizeof run) != sizeof run)
          _exit(3);
      });
  build_run run;
  if (r.succeeded() && r.m_output.size() == sizeof run)
    memcpy(&run, r.m_output.data(), sizeof run);
  return run;
}

void BM_tyissue_one_article_of_many(benchmark::State& state) {
  const int articles = (int)state.range(0);
  grown_issue issue(articles);
  const std::string article = issue.source() + "/" +
                              grown_issue::section(articles / 2) + "/a" +
                              std::to_string(articles / 2) + ".md";
  double fresh = 0, one = 0;
  long fresh_kb = 0, one_kb = 0;
  int n = 0;
  for (auto _ : state) {
    std::system(("rm -rf '" + issue.build() + "'").c_str());
    const build_run f = run_build(issue);
    // The article's first line, so that its preview changes too.
    std::ofstream(article, std::ios::app) << "\nTake " << ++n << ".\n";
    const build_run i = run_build(issue);
    if (!f.m_ok || !i.m_ok || i.m_made != 1) {
      state.SkipWithError("a build failed, or did not make exactly the one "
                          "article");
      break;
    }
    state.SetIterationTime(i.m_seconds);
    fresh += f.m_seconds;
    one += i.m_seconds;
    fresh_kb = std::max(fresh_kb, f.m_peak_kb);
    one_kb = std::max(one_kb, i.m_peak_kb);
  }
  if (n > 0 && (one > 0.15 * fresh || one_kb >= fresh_kb))
    state.SkipWithError("one changed article costs more than 0.15 of a "
                        "fresh build, or as much memory");
  state.counters["fresh_ms"] = 1000 * fresh / std::max(n, 1);
  state.counters["ratio"] = fresh > 0 ? one / fresh : 0;
  state.counters["fresh_peak_MB"] = fresh_kb / 1024.0;
  state.counters["one_peak_MB"] = one_kb / 1024.0;
}
BENCHMARK(BM_tyissue_one_article_of_many)
    ->Arg(50)
    ->Arg(200)
    ->Arg(336)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
