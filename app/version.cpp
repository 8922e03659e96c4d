/*
 * Puts the MORSEL_VERSION macro behind a function, so callers need only the header.
 */
#include "app/version.hpp"

namespace morsel::app {
const char* version() { return MORSEL_VERSION; }
}  // namespace morsel::app
