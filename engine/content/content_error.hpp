// Problems found in content: each names the file, the object path and the field it is about.
// Pure data and formatting; the loader and the validator fill these in at load time, never per frame.
#pragma once
#include <string>
#include <vector>

namespace morsel {

struct ContentError {
    std::string file;         // relative to the content folder: "scenes/Boot.json"
    std::string object_path;  // names from the root: "Canvas/PlayButton"; empty for file-level problems
    std::string field;        // "Button.on_click", "position", "build_list[2]"; may be empty
    std::string message;
    // "file: Object/Path: field: message", leaving out the parts that are empty.
    std::string to_string() const;
    bool operator==(const ContentError&) const = default;
};

// Where a load or a validation run puts what it finds. Loading for play stops at the first error;
// validation collects everything.
struct ContentProblems {
    bool stop_at_first = true;
    std::vector<ContentError> errors;
    std::vector<ContentError> warnings;   // from the behaviours' own checks; never fail a load
    std::vector<std::string> parts_read;  // names of the shared scene parts the builds included
    bool full() const { return stop_at_first && !errors.empty(); }
};

}  // namespace morsel
