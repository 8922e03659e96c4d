// Formatting of content problems (see content_error.hpp): one line per problem, the empty parts
// left out. No I/O here; the caller prints.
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
