// tbm: turns text-mode art into the reader's TBM pictures and back, and
// previews any of them as PNG.
#include "common/tool_cli.h"
#include "tbm/tbm_cli.h"

int main(int argc, char** argv) {
  return tool_cli::run_process(argc, argv, tbm_main);
}
