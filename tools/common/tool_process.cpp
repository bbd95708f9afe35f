/*
 * Runs a child with a pipe on its output and gathers what it writes and how it ended. run_forked
 * reads to the end of the pipe and then reaps the child, with no limits. run_command asks its wait
 * helper before each read, which watches the pipe, the stop descriptor and the clock; when that
 * gives up, the command's whole group is killed and the child reaped. s_running_group carries the
 * group to kill_running_command and has room for one command at a time.
 */
#include "common/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tool_process {

bool process_result::succeeded() const {
  return m_started && !m_timed_out_s && !m_stopped && WIFEXITED(m_status) &&
         WEXITSTATUS(m_status) == 0;
}

std::string process_result::failure() const {
  if (!m_started)
    return "could not start";
  // Asked before the status, which after such a kill would tell only of signal 9.
  if (m_timed_out_s)
    return "ran past its time limit of " + std::to_string(m_timed_out_s) +
           " s and was stopped";
  if (m_stopped)
    return "was stopped, as tyissue was told to stop";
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
    // _exit, so that the copy does not run the caller's exit handlers or flush its buffered output
    // a second time.
    _exit(0);
  }
  // While the parent held this end open, read would not see the end of the output. After a failed
  // fork it was the last one, so the loop ends at once.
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

namespace {

// The process group of the command being run, or 0.
volatile sig_atomic_t s_running_group = 0;

} // namespace

void kill_running_command() {
  const pid_t group = (pid_t)s_running_group;
  // A group of 0 would make kill signal the caller's own process group.
  if (group > 0)
    kill(-group, SIGKILL);
}

process_result run_command(const std::vector<std::string>& args,
                           const std::string& dir,
                           const command_limits& limits) {
  process_result r;
  int fds[2];
  // The copies dup2 makes do not carry the close-on-exec flag, so the command keeps the pipe only
  // as its standard output and error.
  if (pipe2(fds, O_CLOEXEC) != 0)
    return r;
  // Made before the fork: the child only execs.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, STDIN_FILENO) < 0 ||
        dup2(fds[1], STDOUT_FILENO) < 0 || dup2(fds[1], STDERR_FILENO) < 0 ||
        chdir(dir.c_str()) != 0)
      _exit(127);
    // Returns only on failure. The result still counts as started then, and shows exit status 127.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return r;
  }
  setpgid(pid, pid); // either side may come first
  s_running_group = (sig_atomic_t)pid;
  const auto start = std::chrono::steady_clock::now();
  // The milliseconds left before the limit (-1: no limit), 0 once past it.
  const auto left_ms = [&]() -> int {
    if (!limits.m_seconds_max)
      return -1;
    const long long spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start)
            .count();
    const long long left = (long long)limits.m_seconds_max * 1000 - spent;
    return left <= 0 ? 0 : (int)left;
  };
  // Waits up to timeout ms for the output or the stop; false to end the
  // command.
  const auto wait = [&](int fd, int timeout, bool* readable) {
    // poll ignores a negative descriptor, so the wait for the exit below can pass -1 and watch the
    // stop alone.
    pollfd p[2] = {{fd, POLLIN, 0}, {limits.m_stop_fd, POLLIN, 0}};
    int n;
    while ((n = poll(p, limits.m_stop_fd >= 0 ? 2 : 1, timeout)) < 0 &&
           errno == EINTR) {
    }
    if (limits.m_stop_fd >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
      r.m_stopped = true;
      return false;
    }
    // A timeout alone is not the limit, as the exit wait polls in short slices; the clock must
    // have run out too.
    if (n == 0 && left_ms() == 0) {
      r.m_timed_out_s = limits.m_seconds_max;
      return false;
    }
    *readable = n > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR));
    return n >= 0;
  };
  // Needs output longer than the limit, or the unsigned subtraction would wrap; both callers
  // check. With a limit of 65536, 135000 bytes lose their first 69464.
  const auto keep_tail = [&] {
    const size_t drop = r.m_output.size() - limits.m_output_max;
    r.m_output.erase(0, drop);
    r.m_output_dropped += drop;
  };
  char buf[65536];
  bool go_on = true;
  for (;;) {
    bool readable = false;
    if (!(go_on = wait(fds[0], left_ms(), &readable)))
      break;
    if (!readable)
      continue;
    const ssize_t got = read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    r.m_output.append(buf, (size_t)got);
    // Only the tail is kept: a command that never stops talking costs no
    // more than twice the limit.
    if (r.m_output.size() > 2 * limits.m_output_max)
      keep_tail();
  }
  close(fds[0]);
  if (r.m_output.size() > limits.m_output_max)
    keep_tail();
  // A command that closed its output may still run: it is waited for
  // within the same limits.
  while (go_on) {
    const pid_t done = waitpid(pid, &r.m_status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR))
      break;
    bool unused = false;
    const int left = left_ms();
    // The pipe no longer tells anything, so the child is asked again every 20 ms, or sooner when
    // less time is left: 5 ms left waits 5.
    go_on = wait(-1, left < 0 || left > 20 ? 20 : left, &unused);
  }
  if (!go_on) {
    // The child is not yet reaped here, so its number cannot have passed to another process.
    kill(-pid, SIGKILL);
    while (waitpid(pid, &r.m_status, 0) < 0 && errno == EINTR) {
    }
  }
  // Cleared once the child is reaped, as its number may then be used again.
  s_running_group = 0;
  r.m_started = true;
  return r;
}

} // namespace tool_process
