// tessel_soak: soaks the reader on the headless host, one magazine folder
// after another (each holding a "tessel.tya").
//
//   tessel_soak [--seed N] [--minutes M | --seconds S] [--keys K]
//               [--log DIR] DIR...
//
// Magazine i gets seed N + i. Prints one summary per magazine; exits 1 when a
// soak failed (with the seed and the last keys, to reproduce it), 2 on a wrong
// command line.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "soak.h"

namespace {

const char c_usage[] =
    "usage: tessel_soak [--seed N] [--minutes M | --seconds S] [--keys K]\n"
    "                   [--log DIR] DIR...\n"
    "Runs the reader on the headless host under random keys for M emulated\n"
    "minutes (default 1) or K keys per magazine folder DIR, checking every\n"
    "frame. The reader's log goes to DIR/soak.log (or into --log DIR).\n";

bool try_number(const char* s, uint64_t* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = strtoull(s, &end, 10);
  if (errno != 0 || end == s || *end != '\0' || s[0] == '-')
    return false;
  *out = v;
  return true;
}

int usage() {
  fputs(c_usage, stderr);
  return 2;
}

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/')
    return path;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd))
    return path;
  return std::string(cwd) + "/" + path;
}

} // namespace

int main(int argc, char** argv) {
  tessel_soak::options o;
  std::string log_dir;
  std::vector<std::string> dirs;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    uint64_t v = 0;
    if (a == "--help") {
      fputs(c_usage, stdout);
      return 0;
    }
    if ((a == "--seed" || a == "--minutes" || a == "--seconds" ||
         a == "--keys" || a == "--log") &&
        i + 1 < argc) {
      const char* value = argv[++i];
      if (a == "--log") {
        log_dir = absolute(value);
        continue;
      }
      if (!try_number(value, &v))
        return usage();
      if (a == "--seed")
        o.seed = v;
      else if (a == "--minutes")
        o.emulated_ms = v * 60 * 1000;
      else if (a == "--seconds")
        o.emulated_ms = v * 1000;
      else
        o.max_keys = v;
      continue;
    }
    if (a.size() > 1 && a[0] == '-')
      return usage();
    std::string dir = absolute(a);
    while (dir.size() > 1 && dir.back() == '/')
      dir.pop_back();
    dirs.push_back(dir);
  }
  if (dirs.empty())
    return usage();

  bool ok = true;
  // Each magazine gets a seed of its own, the next after the last one's,
  // so that they see different keys; the report names it.
  const uint64_t first_seed = o.seed;
  for (const std::string& dir : dirs) {
    o.seed = first_seed + (uint64_t)(&dir - &dirs[0]);
    if (access((dir + "/tessel.tya").c_str(), R_OK) != 0) {
      fprintf(stderr, "tessel_soak: %s: no tessel.tya in it\n", dir.c_str());
      return 1;
    }
    std::string name = dir.substr(dir.find_last_of('/') + 1);
    const std::string log = (log_dir.empty() ? dir : log_dir) + "/" +
                            (log_dir.empty() ? std::string("soak") : name) +
                            ".log";
    if (chdir(dir.c_str()) != 0) {
      fprintf(stderr, "tessel_soak: cannot enter %s\n", dir.c_str());
      return 1;
    }
    const tessel_soak::report r = tessel_soak::run_isolated(o, log);
    printf("%s: %s", name.c_str(), tessel_soak::describe(o, r).c_str());
    fflush(stdout);
    ok &= r.ok;
  }
  return ok ? 0 : 1;
}
