// Writing a file that must never replace another one (photos): the bytes go to a temporary file
// in the folder, which is then renamed to the first free numbered name. A name already taken, by
// a file or by a symbolic link, is skipped, never replaced or followed.
#pragma once
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace morsel {

// The highest N of the files named `<prefix>NNNN<suffix>` in `folder` (0 when there is none).
int highest_numbered(const std::filesystem::path& folder, const std::string& prefix, const std::string& suffix);

// Writes `bytes` as `<prefix>NNNN<suffix>` in `folder` (made when missing, never through a link),
// N the first free number after `after`. Returns the new file's path, or an empty path with the
// reason in `error`.
std::filesystem::path write_numbered_file(const std::filesystem::path& folder, const std::string& prefix,
                                          const std::string& suffix, int after, std::span<const uint8_t> bytes,
                                          std::string& error);

}  // namespace morsel
