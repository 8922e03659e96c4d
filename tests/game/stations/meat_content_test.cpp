// What `morsel validate` says about meat-station content: a peel slice that cannot show its peel
// is refused by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/content/validate.hpp"
#include "game/register.hpp"

namespace morsel::game::testing {
namespace {

// Writes a tiny content folder with one scene, validates it and searches the error text. The first
// slice has the mesh renderer and the second has none, so the text must name index 1 and leave out
// index 0.
TEST(MeatContentTest, ValidateRefusesAPeelSliceWithoutASkinnedMeshAndNamesIt) {
    register_all();
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("morsel_meat_validate_" + std::to_string(::getpid()));
    // Clears whatever an earlier process with the same id may have left there.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "scenes");
    std::ofstream(dir / "project.json") << R"({"build_list": ["Cook"]})";
    std::ofstream(dir / "scenes/Cook.json") << R"({"objects": [
      {"name": "meat", "components": [{"type": "MeatSliceController", "fields": {
         "slicesounds": ["#snd"], "peelmeatslices": ["#good", "#bare"]}}]},
      {"name": "snd", "id": "snd", "components": [{"type": "AudioSource"}]},
      {"name": "good", "id": "good", "components": [{"type": "SkinnedMeshRenderer"}]},
      {"name": "bare", "id": "bare"}
    ]})";
    std::string e = validate_content(dir).to_string();
    // The folder goes before the checks, so a failed expectation leaves nothing on disk; the error
    // text is already held in e.
    std::filesystem::remove_all(dir);
    EXPECT_NE(e.find("peelmeatslices[1] has no SkinnedMeshRenderer"), std::string::npos) << e;
    EXPECT_EQ(e.find("peelmeatslices[0]"), std::string::npos) << e;
}

}  // namespace
}  // namespace morsel::game::testing
