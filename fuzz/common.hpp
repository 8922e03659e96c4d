// Shared by the fuzz targets: a scratch content folder in memory-backed storage, made once per
// process from the shipped content, into which each input is written as one file. Tool code only;
// nothing here runs in the game.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace morsel::fuzz {

// A copy of the shipped content (project, assets, templates; no scenes) that the inputs go into.
inline const std::filesystem::path& scratch_content() {
    static const std::filesystem::path dir = [] {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path d = base / ("morsel-fuzz-" + std::to_string(::getpid()));
        fs::remove_all(d, ec);
        fs::create_directories(d / "scenes");
        fs::path src = MORSEL_SOURCE_CONTENT;
        fs::copy(src / "project.json", d / "project.json");
        if (fs::exists(src / "assets.json")) fs::copy(src / "assets.json", d / "assets.json");
        if (fs::exists(src / "resources")) fs::copy(src / "resources", d / "resources", fs::copy_options::recursive);
        return d;
    }();
    return dir;
}

inline void write_file(const std::filesystem::path& p, const uint8_t* data, size_t size) {
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace morsel::fuzz
