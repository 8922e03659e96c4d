// Photos written by the capture stand-in: every launch goes on after the photos already in the
// folder, and a name held by a link (to a file outside, or dangling) is skipped, never followed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/render/png.hpp"
#include "engine/services/standins.hpp"
#include "engine/world.hpp"

using namespace morsel;
namespace fs = std::filesystem;

namespace {

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One launch of the game: its own stand-ins, taking `photos` photos into `folder`.
std::vector<std::string> launch(const fs::path& folder, int photos, uint8_t shade) {
    World world;
    ServiceScript script;
    Trace trace;
    std::ostringstream err;
    StandInServices bundle{{.script = &script, .trace = &trace, .time = &world.time(), .diagnostics = &err}};
    bundle.capture().set_photo_folder(folder);
    bundle.capture().set_renderer([shade](Object*, int w, int h) {
        auto t = std::make_shared<Texture>();
        t->width = w;
        t->height = h;
        t->rgba.assign(static_cast<size_t>(w * h * 4), shade);
        return t;
    });
    Object* camera = world.create_object("Main Camera");
    std::vector<std::string> files;
    for (int i = 0; i < photos; ++i) {
        bundle.capture().capture(*camera, 2, 2, nullptr);
        world.step(1.f / 60);
        bundle.update();
        auto& line = trace.lines().back();
        auto at = line.find("\"file\":\"");
        files.push_back(line.substr(at + 8, line.find('"', at + 8) - at - 8));
    }
    return files;
}

TEST(Photos, EachLaunchGoesOnAfterTheHighestPhotoAndNeverWritesThroughALink) {
    fs::path root = fs::temp_directory_path() / ("morsel-" + std::to_string(getpid())) / "photos-test";
    fs::remove_all(root);
    fs::path folder = root / "photos";
    fs::create_directories(folder);
    std::ofstream(root / "outside.txt") << "not a photo";

    auto first = launch(folder, 2, 10);
    EXPECT_EQ(first,
              (std::vector<std::string>{(folder / "photo-0001.png").string(), (folder / "photo-0002.png").string()}));
    // Links at the next names: one to a file outside the folder, one dangling.
    fs::create_symlink(root / "outside.txt", folder / "photo-0003.png");
    fs::create_symlink(root / "nowhere.png", folder / "photo-0004.png");
    auto second = launch(folder, 1, 20);
    EXPECT_EQ(second, std::vector<std::string>{(folder / "photo-0005.png").string()});

    EXPECT_EQ(read_text(root / "outside.txt"), "not a photo");
    EXPECT_FALSE(fs::exists(root / "nowhere.png"));
    EXPECT_EQ(render::read_png(folder / "photo-0001.png")->rgba[0], 10);
    EXPECT_EQ(render::read_png(folder / "photo-0005.png")->rgba[0], 20);
    size_t files = 0;
    for (auto& e : fs::directory_iterator(folder)) files += e.path().filename().string()[0] != '.';
    EXPECT_EQ(files, 5u) << "no temporary file left behind";
    for (auto& e : fs::directory_iterator(folder)) EXPECT_NE(e.path().extension(), ".tmp") << e.path();
    fs::remove_all(root);
}

}  // namespace
