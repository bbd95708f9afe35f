// Runs a built program as a child process, so that a crash, the exit
// status and the peak memory are the real program's own.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessel_hostile {

// A child's resident-memory bound in KB: as given, and three times that
// in a sanitizer's build, whose shadow memory and quarantine the program
// itself does not use.
inline long rss_bound_kb(long kb) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return 3 * kb;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  return 3 * kb;
#else
  return kb;
#endif
#else
  return kb;
#endif
}

struct child_result {
  int m_status = -1; // the exit status, or 128 + the signal
  std::string m_err;
  long m_max_rss_kb = 0;
};

// How the child runs beyond its arguments: environment changes
// ("NAME=value" sets, "NAME" alone unsets) and limits of its own, which
// end it by a signal rather than leave the test waiting: wall-clock
// seconds (an alarm, kept across exec) and CPU seconds (0: none).
struct child_setting {
  std::vector<std::string> m_env;
  unsigned m_alarm_s = 0;
  unsigned m_cpu_s = 0;
  // Standard error on this descriptor (a terminal, say) rather than in
  // err_path.
  int m_err_fd = -1;
  // Standard output kept in this file rather than discarded.
  std::string m_out_path;
};

// Runs argv with no input, its standard output discarded (or kept in the
// setting's m_out_path) and its standard error kept in err_path.
inline child_result run(const std::vector<std::string>& argv,
                        const std::string& err_path,
                        const child_setting& setting = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Made before the fork: the child only execs.
  const auto name_of = [](const std::string& entry) {
    return entry.substr(0, entry.find('='));
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool changed = false;
    for (const std::string& c : setting.m_env)
      changed |= name_of(c) == name_of(*e);
    if (!changed)
      env.push_back(*e);
  }
  for (const std::string& c : setting.m_env)
    if (c.find('=') != std::string::npos)
      env.push_back(c);
  std::vector<char*> envp;
  for (const std::string& e : env)
    envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = setting.m_out_path.empty()
                        ? open("/dev/null", O_WRONLY)
                        : open(setting.m_out_path.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err =
        setting.m_err_fd >= 0
            ? setting.m_err_fd
            : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(err, 2) < 0)
      _exit(126);
    if (setting.m_cpu_s) {
      const rlimit cpu{setting.m_cpu_s, setting.m_cpu_s};
      setrlimit(RLIMIT_CPU, &cpu);
    }
    if (setting.m_alarm_s)
      alarm(setting.m_alarm_s);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  child_result r;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
    return r;
  r.m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.m_max_rss_kb = usage.ru_maxrss;
  std::ifstream f(err_path);
  std::ostringstream text;
  text << f.rdbuf();
  r.m_err = text.str();
  return r;
}

} // namespace tessel_hostile
