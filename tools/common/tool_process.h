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
  int m_status = 0;     // as waitpid gives it
  std::string m_output; // all the child wrote into the pipe

  // Started, and exited with status 0.
  bool succeeded() const;
  // "could not start", "exited with status N" or "was stopped by signal N".
  std::string failure() const;
};

// Runs child(out_fd) in a forked process that ends with _exit(0) when it
// returns; what it writes to out_fd comes back.
process_result run_forked(const std::function<void(int out_fd)>& child);

// Runs the command (looked up in PATH) in the folder dir, its standard
// output and standard error both collected.
process_result run_command(const std::vector<std::string>& args,
                           const std::string& dir);

} // namespace tool_process
