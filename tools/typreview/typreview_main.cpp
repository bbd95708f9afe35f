// typreview: pictures of what the reader shows for an archive, taken on the
// headless host.
#include "common/tool_cli.h"
#include "typreview/typreview_cli.h"

int main(int argc, char** argv) {
  return tool_cli::run_process(argc, argv, typreview_main);
}
