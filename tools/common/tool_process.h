// Child processes with a pipe back: a function of this program run apart
// (so that a fault in it cannot take the caller along), or a command run
// in a folder, and everything either writes into the pipe.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tool_process {

struct process_result {
  bool m_started = false;
  int m_status = 0;            // as waitpid gives it
  std::string m_output;        // all the child wrote into the pipe, or its tail
  size_t m_output_dropped = 0; // bytes before the tail, not kept
  unsigned m_timed_out_s = 0;  // the time limit it ran past, or 0
  bool m_stopped = false;      // ended because the caller was told to stop

  // Started, and exited with status 0.
  bool succeeded() const;
  // "could not start", "exited with status N", "was stopped by signal N",
  // "ran past its time limit of N s" or "was stopped with tyissue".
  std::string failure() const;
};

// What a command may take: its output beyond m_output_max keeps only the
// last m_output_max bytes; past m_seconds_max (0: no limit) or once
// m_stop_fd (-1: none) is readable, it is killed with every process of its
// own process group.
struct command_limits {
  size_t m_output_max = 64 * 1024;
  unsigned m_seconds_max = 0;
  int m_stop_fd = -1;
};

// Runs child(out_fd) in a forked process that ends with _exit(0) when it
// returns; what it writes to out_fd comes back.
process_result run_forked(const std::function<void(int out_fd)>& child);

// Kills the process group of the command run_command is running, if any:
// async-signal-safe, for a handler of a signal that ends this process, so
// that the command (in a group of its own, beyond the terminal's Ctrl-C)
// does not outlive it.
void kill_running_command();

// Runs the command (looked up in PATH) in the folder dir, in a process
// group of its own, with standard input from /dev/null and its standard
// output and standard error both collected within the limits.
process_result run_command(const std::vector<std::string>& args,
                           const std::string& dir,
                           const command_limits& limits = {});

} // namespace tool_process
