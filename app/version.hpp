/*
 * Declares the version call, so its callers compile without MORSEL_VERSION defined.
 */
#pragma once
namespace morsel::app {
const char* version();
}
