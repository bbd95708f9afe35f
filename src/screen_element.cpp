/*
 * A screen hides what lies beneath it unless its subclass overrides this.
 */
#include "screen_element.h"

bool screen_element::opaque() const { return true; }
