// tyar: makes, lists, extracts and verifies the reader's TYAR archives.
#include "common/tool_cli.h"
#include "tyar/tyar_cli.h"

int main(int argc, char** argv) {
  return tool_cli::run_process(argc, argv, tyar_main);
}
