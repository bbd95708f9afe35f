// typreview: pictures of what the reader shows for an archive, taken on the
// headless host.
#include "tool_cli.h"
#include "typreview_cli.h"

int main(int argc, char** argv) {
  return tool_cli::run_process(argc, argv, typreview_main);
}
