// tyset: typesets a Markdown article as the reader's TBM picture, or
// previews it as PNG.
#include "common/tool_cli.h"
#include "tyset/tyset_cli.h"

int main(int argc, char** argv) {
  return tool_cli::run_process(argc, argv, tyset_main);
}
