// The content that ships: `morsel validate` finds no problem and no warning in any scene, part
// or template. Scenes are found on disk, so one added later is checked too.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/validate.hpp"
#include "game/register.hpp"

namespace {

TEST(ShippedScenes, EveryShippedSceneLoadsWithNoProblemAndNoWarning) {
    morsel::game::register_all();
    const std::filesystem::path dir = MORSEL_SOURCE_CONTENT;
    ASSERT_TRUE(std::filesystem::is_regular_file(dir / "scenes" / "Boot.json")) << dir;
    morsel::ContentReport r = morsel::validate_content(dir);
    EXPECT_TRUE(r.errors.empty() && r.warnings.empty()) << r.to_string();
}

}  // namespace
