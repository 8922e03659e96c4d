// Formatting of content problems (see content_error.hpp).
#include "engine/content/content_error.hpp"

namespace morsel {

std::string ContentError::to_string() const {
    std::string s;
    for (const std::string* part : {&file, &object_path, &field}) {
        if (part->empty()) continue;
        s += *part + ": ";
    }
    return s + message;
}

}  // namespace morsel
