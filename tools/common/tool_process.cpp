#include "common/tool_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tool_process {

bool process_result::succeeded() const {
  return m_started && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0;
}

std::string process_result::failure() const {
  if (!m_started)
    return "could not start";
  return WIFEXITED(m_status)
             ? "exited with status " + std::to_string(WEXITSTATUS(m_status))
             : "was stopped by signal " + std::to_string(WTERMSIG(m_status));
}

process_result run_forked(const std::function<void(int out_fd)>& child) {
  process_result r;
  int fds[2];
  if (pipe(fds) != 0)
    return r;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    child(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    r.m_output.append(buf, (size_t)n);
  }
  close(fds[0]);
  if (pid < 0)
    return r;
  while (waitpid(pid, &r.m_status, 0) < 0 && errno == EINTR) {
  }
  r.m_started = true;
  return r;
}

process_result run_command(const std::vector<std::string>& args,
                           const std::string& dir) {
  return run_forked([&](int out_fd) {
    dup2(out_fd, STDOUT_FILENO);
    dup2(out_fd, STDERR_FILENO);
    close(out_fd);
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  });
}

} // namespace tool_process
