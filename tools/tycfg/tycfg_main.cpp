/*
 * Runs tycfg_main as a process through tool_cli, passing its exit status on.
 */
#include "common/tool_cli.h"
#include "tycfg/tycfg_cli.h"

int main(int argc, char** argv) {
  return tool_cli::run_process(argc, argv, tycfg_main);
}
