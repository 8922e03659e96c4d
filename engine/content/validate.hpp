// Checks a whole content folder without running it: project settings, the asset table, every
// scene and every template are built into a scratch world that never runs a lifecycle call.
// A tool-time pass (morsel validate); never part of a frame.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/content_error.hpp"

namespace morsel {

struct ContentReport {
    std::vector<ContentError> errors;
    std::vector<ContentError> warnings;  // the component types' own checks; they do not fail validation
    bool ok() const { return errors.empty(); }
    // One problem a line, errors first, warnings marked "warning: ".
    std::string to_string() const;
};

// Needs the component types registered first (engine and game), like any load.
ContentReport validate_content(const std::filesystem::path& dir);

}  // namespace morsel
