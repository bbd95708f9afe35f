/*
 * Gives the window interface's virtual destructor its empty out-of-line definition.
 */
#include "window.h"

window::~window() {}
