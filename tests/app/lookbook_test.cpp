// The look book (content/scenes/LookBook.json) is the content author's catalogue of shapes,
// materials, icons, panels and type: drawn headless, it must match its reference capture pixel
// for pixel. Set MORSEL_UPDATE_REFERENCES=1 to rewrite the reference after looking at a change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "app/cli.hpp"
#include "engine/render/compare.hpp"
#include "engine/render/png.hpp"

using namespace morsel::app;

TEST(LookBook, TheCatalogueMatchesItsReferenceCaptureExactly) {
    namespace fs = std::filesystem;
    const std::string root = std::string(MORSEL_TEST_DATA) + "/..";
    auto dir = fs::temp_directory_path() / ("morsel_lookbook_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path shot = dir / "lookbook.png";
    std::ofstream(dir / "look.scn") << "wait 0.5s\nscreenshot \"lookbook.png\"\n";
    std::ostringstream out, err;
    ASSERT_EQ(run_cli({"run", "--content", root + "/content", "--scenario", (dir / "look.scn").string(), "--scene",
                       "LookBook", "--prefs", ":memory:", "--out", dir.string()},
                      default_hooks(), out, err),
              0)
        << err.str();
    std::string why;
    auto got = morsel::render::read_png(shot, &why);
    ASSERT_TRUE(got) << why;
    const std::string ref_path = root + "/tests/app/data/lookbook.png";
    if (const char* update = std::getenv("MORSEL_UPDATE_REFERENCES"); update && *update == '1') {
        ASSERT_TRUE(morsel::render::write_png(ref_path, *got, &why)) << why;
    }
    auto ref = morsel::render::read_png(ref_path, &why);
    ASSERT_TRUE(ref) << why << " (run with MORSEL_UPDATE_REFERENCES=1 to create it)";
    morsel::render::ImageDiff d = morsel::render::compare(*got, *ref, 0);
    EXPECT_TRUE(d.same_size);
    EXPECT_EQ(d.differing_pixels, 0) << "largest difference " << d.max_difference << "; this render is at " << shot;
    if (d.differing_pixels == 0) fs::remove_all(dir);
}
