// What `morsel validate` says about slicing-station content: a station that would read past
// what its content holds is refused.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/content/validate.hpp"
#include "game/register.hpp"

namespace morsel::game::testing {
namespace {

// A throwaway content folder for one scene, kept for the length of a test. The process id in its
// name keeps test processes that run at the same time out of each other's files, and the
// constructor clears the folder first because a crashed run never reaches the destructor.
struct ScratchContent {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("morsel_cooking_validate_" + std::to_string(::getpid()));
    explicit ScratchContent(const std::string& scene) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "scenes");
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before the validator reads the file. "Cook" has to match the scene's file name below.
        std::ofstream(dir / "project.json") << R"({"build_list": ["Cook"]})";
        std::ofstream(dir / "scenes/Cook.json") << scene;
    }
    ~ScratchContent() { std::filesystem::remove_all(dir); }
};

TEST(CookingContentTest, ValidateRefusesShortSlicesNoSoundsAShortKnifeAndASliceThatCannotBeFlung) {
    register_all();
    ScratchContent c(R"({"objects": [
      {"name": "sandwich", "components": [{"type": "SandwichController", "fields": {
         "slices": ["#s0", "#s1"], "slicespositions": ["#p0", "#p1", "#p2"], "slicesounds": [], "knife": "#knife"}}]},
      {"name": "s0", "id": "s0"}, {"name": "s1", "id": "s1"},
      {"name": "p0", "id": "p0"}, {"name": "p1", "id": "p1"}, {"name": "p2", "id": "p2"},
      {"name": "knife", "id": "knife", "children": [{"name": "fx", "components": [{"type": "ParticleSystem"}]}]},
      {"name": "cutting", "components": [{"type": "VegetableCuttingSceneHandler", "fields": {
         "mainObjects": ["#cucumber"]}}]},
      {"name": "Cucumber", "id": "cucumber", "children": [
        {"name": "good", "components": [{"type": "Rigidbody", "fields": {"is_kinematic": true}}]},
        {"name": "bare"}]}
    ]})");
    ContentReport r = validate_content(c.dir);
    std::string e = r.to_string();
    EXPECT_FALSE(r.ok());
    // All four faults sit in one scene, so a validator that stopped at the first would fail here.
    for (const char* want : {"slices has 2 entries for 3 slicespositions", "slicesounds is empty",
                             "knife has 1 children; it needs its particle effect (child 0) and blade pivot (child 1)",
                             "mainObjects[0] Cucumber: slice bare has no Rigidbody"})
        EXPECT_NE(e.find(want), std::string::npos) << want << "\n" << e;
    // The slice with a Rigidbody must stay out of the report, or a check that named all children
    // would pass too.
    EXPECT_EQ(e.find("slice good"), std::string::npos) << e;
}

}  // namespace
}  // namespace morsel::game::testing
