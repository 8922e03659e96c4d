// Fuzz target: one scene file through the content loader, as validation reads it (objects,
// components, fields, references, templates), into a scratch world. No behaviour runs.
#include <cstdint>

#include "engine/content/content_source.hpp"
#include "engine/engine_types.hpp"
#include "fuzz/common.hpp"
#include "game/register.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace morsel;
    static ContentSource* source = [] {
        register_engine_types();
        game::register_all();
        return new ContentSource(fuzz::scratch_content(), /*collect_all=*/true);
    }();
    fuzz::write_file(fuzz::scratch_content() / "scenes" / "Fuzz.json", data, size);
    World scratch(source->settings());
    scratch.begin_build();  // never ended: nothing authored runs
    ContentProblems p;
    p.stop_at_first = false;
    source->build_scene_into(scratch, "Fuzz", p);
    for (auto& e : p.errors) (void)e.to_string();
    return 0;
}
