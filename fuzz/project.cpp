// Fuzz target: a project file (build list, rates, screen) as the content loader reads it at start.
#include <cstdint>

#include "engine/content/content_source.hpp"
#include "fuzz/common.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morsel;
    static const std::filesystem::path dir = fuzz::scratch_content() / "project";
    static bool made = std::filesystem::create_directories(dir) || true;
    (void)made;
    fuzz::write_file(dir / "project.json", data, size);
    ContentProblems p;
    p.stop_at_first = false;
    ProjectSettings s = read_project(dir, p);
    for (auto& e : p.errors) (void)e.to_string();
    (void)s;
    return 0;
}
