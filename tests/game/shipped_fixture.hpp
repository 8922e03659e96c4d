// A GameTest on the content that ships, for checks of what the player really gets.
#pragma once
#include <filesystem>

#include "engine/content/content_source.hpp"
#include "tests/game/fixture.hpp"

namespace morsel::game::testing {

inline const std::filesystem::path kShippedContent = std::filesystem::path(MORSEL_TEST_DATA) / "../content";

class ShippedContentTest : public GameTest {
protected:
    ShippedContentTest() : GameTest(ContentSource(kShippedContent).settings()) { world.set_scene_source(&content); }
    ContentSource content{kShippedContent};
};

}  // namespace morsel::game::testing
