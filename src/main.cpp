// The reader's executable: the program logic in the SDL host's window.
#include "tessel.h"
#include "tessel_sdl_gl.h"

int main(int, char**) { return run_host(tessel_main); }
