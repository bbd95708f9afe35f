/*
 * Passes the process's arguments to tyissue_main through tool_cli::run_process and returns the
 * status.
 */
#include "common/tool_cli.h"
#include "tyissue/tyissue_cli.h"

int main(int argc, char** argv) {
  return tool_cli::run_process(argc, argv, tyissue_main);
}
