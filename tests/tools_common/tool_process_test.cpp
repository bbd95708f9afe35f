// Commands run as children: what they may take (input, output, time) and
// how a stop ends them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "common/tool_process.h"

namespace {

using tool_process::command_limits;
using tool_process::run_command;

// The command's standard input is /dev/null, whatever the caller's is.
TEST(tool_process, a_command_reads_nothing_of_the_callers_input) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const int saved = dup(STDIN_FILENO);
  ASSERT_GE(dup2(in[0], STDIN_FILENO), 0);
  const auto r =
      run_command({"sh", "-c", "readlink /proc/self/fd/0; cat"}, ".");
  dup2(saved, STDIN_FILENO);
  close(saved);
  close(in[0]);
  close(in[1]);
  EXPECT_TRUE(r.succeeded()) << r.failure();
  EXPECT_EQ(r.m_output, "/dev/null\n");
}

TEST(tool_process, output_time_and_stop_are_bounded) {
  command_limits tail;
  tail.m_output_max = 10;
  const auto talk = run_command({"sh", "-c", "seq 1 10000"}, ".", tail);
  EXPECT_TRUE(talk.succeeded());
  EXPECT_EQ(talk.m_output, "999\n10000\n");
  EXPECT_EQ(talk.m_output_dropped + talk.m_output.size(), 48894u);

  command_limits timed;
  timed.m_seconds_max = 1;
  const auto slept = run_command({"sleep", "100"}, ".", timed);
  EXPECT_FALSE(slept.succeeded());
  EXPECT_EQ(slept.failure(), "ran past its time limit of 1 s and was stopped");

  // A stop asked for already ends it at once, and its own children too.
  int stop[2];
  ASSERT_EQ(pipe(stop), 0);
  ASSERT_EQ(write(stop[1], "x", 1), 1);
  command_limits stopped;
  stopped.m_stop_fd = stop[0];
  const auto r = run_command({"sh", "-c", "sleep 100 & wait"}, ".", stopped);
  close(stop[0]);
  close(stop[1]);
  EXPECT_FALSE(r.succeeded());
  EXPECT_EQ(r.failure(), "was stopped, as tyissue was told to stop");
}

} // namespace
