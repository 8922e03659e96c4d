// Reading a whole input file (content, scenarios, settings) safely: only a regular file, and only
// up to a size no real one comes near, so a link to /dev/zero or a huge file is an error that
// names the file instead of reading until memory runs out.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

namespace morsel {

// The shipped content's largest file is about 140 KB.
constexpr size_t kMaxInputFileBytes = size_t(16) << 20;

// The file's bytes, or nullopt with `why` set to what is wrong with it ("is not a regular file",
// "is larger than 16 MiB, ...", "cannot be read (reason)"), worded to follow the file's name.
std::optional<std::string> read_input_file(const std::string& path, std::string& why,
                                           size_t limit = kMaxInputFileBytes);

}  // namespace morsel
