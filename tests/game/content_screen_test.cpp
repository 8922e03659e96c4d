// Every shipped scene and template, laid out as the window lays it out: no control reaches into
// the banner's strip at the bottom of the screen, and every label can be read against the tile or
// panel it sits on. Scenes are found on disk, so a scene added later is checked too.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "engine/content/content_source.hpp"
#include "engine/services/standins.hpp"
#include "engine/ui.hpp"
#include "fixture.hpp"

using namespace morsel;
using morsel::game::testing::GameTest;

namespace {

namespace fs = std::filesystem;
const fs::path kContent = fs::path(MORSEL_TEST_DATA) / "../content";

// Scene files, without the parts that scenes include (a second dot in the name, or a parts folder).
std::vector<std::string> shipped(const char* folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(kContent / folder)) {
        std::string stem = e.path().stem().string();
        if (e.path().extension() == ".json" && stem.find('.') == std::string::npos) names.push_back(stem);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string path_of(const Object& o) {
    std::string p = o.name();
    for (const Object* a = o.parent(); a; a = a->parent()) p = a->name() + "/" + p;
    return p;
}

// WCAG relative luminance and contrast ratio of two opaque colours.
float luminance(const Color& c) {
    auto lin = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
float contrast(const Color& a, const Color& b) {
    float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}
Color over(const Color& top, const Color& below) {
    float a = top.a;
    return {top.r * a + below.r * (1 - a), top.g * a + below.g * (1 - a), top.b * a + below.b * (1 - a), 1};
}

// Sprites are flat colours that tint the image's own, as the renderer draws them.
Color tinted(const Image& img) {
    Color c = img.color;
    if (img.sprite) {
        const Color& s = img.sprite->color;
        c = {c.r * s.r, c.g * s.g, c.b * s.b, c.a * s.a};
    }
    return c;
}

bool is_inside(const Object& o, const Object& ancestor) {
    for (const Object* a = o.parent(); a; a = a->parent())
        if (a == &ancestor) return true;
    return false;
}

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// One scene or template loaded into a world of the shipped settings; nothing steps.
class ShippedScreenTest : public GameTest, public ::testing::WithParamInterface<std::string> {
protected:
    ShippedScreenTest() : GameTest(ContentSource(kContent).settings()) { world.set_scene_source(&content); }

    // Loads the parameter ("scenes/NAME" or "resources/NAME"); every object, active or not.
    std::vector<Object*> load() {
        const std::string& which = GetParam();
        std::string name = which.substr(which.find('/') + 1);
        if (which.starts_with("scenes/")) {
            EXPECT_TRUE(world.load_scene_now(name)) << name;
        } else {
            EXPECT_TRUE(world.instantiate_template(name)) << name;
        }
        std::vector<Object*> all;
        world.for_each_object([&](Object& o) { all.push_back(&o); });
        return all;
    }

    ContentSource content{kContent};
};

std::vector<std::string> everything() {
    std::vector<std::string> out;
    for (auto& n : shipped("scenes")) out.push_back("scenes/" + n);
    for (auto& n : shipped("resources")) out.push_back("resources/" + n);
    return out;
}

}  // namespace

// Whether or not a banner shows: a button under it would show only as a sliver.
TEST_P(ShippedScreenTest, NoButtonReachesIntoTheBannerStripAtTheBottomOfTheScreen) {
    const ProjectSettings& ps = world.settings();
    const ScreenRect banner{0, static_cast<float>(ps.screen_height) - kBannerHeight,
                            static_cast<float>(ps.screen_width), kBannerHeight};
    std::ostringstream bad;
    for (Object* o : load()) {
        if (!o->get_component<Button>()) continue;
        auto* ui = o->get_component<UiElement>();
        if (!ui || !ui->raycast_target) continue;
        ScreenRect r = ui->screen_rect();
        if (r.w > 0 && r.h > 0 && overlaps(r, banner))
            bad << "\n  " << path_of(*o) << ": y " << r.y << " to " << r.y + r.h << " reaches the banner from "
                << banner.y;
    }
    EXPECT_TRUE(bad.str().empty()) << GetParam() << bad.str();
}

// The background of a label is what is drawn right behind its centre: the images before it in
// draw order (hierarchy order), composited down to the first opaque one, under whatever the tile
// draws over it later. A label over the 3D view has no background this can know, and is left to
// the eye.
TEST_P(ShippedScreenTest, EveryLabelHasAContrastOfAtLeastFourAndAHalfAgainstTheTileItSitsOn) {
    std::vector<Object*> all = load();
    std::ostringstream bad;
    for (size_t i = 0; i < all.size(); ++i) {
        auto* label = all[i]->get_component<Label>();
        if (!label || label->color.a <= 0 || label->text.find_first_not_of(" \t\n") == std::string::npos) continue;
        ScreenRect lr = label->screen_rect();
        float cx = lr.center_x(), cy = lr.center_y();
        std::vector<Color> stack;  // front to back
        bool known = false;
        for (size_t j = i + 1; j-- > 0 && !known;) {
            for (auto& c : all[j]->components()) {
                auto* img = dynamic_cast<Image*>(c.get());
                if (!img || !img->screen_rect().contains(cx, cy)) continue;
                Color col = tinted(*img);
                if (col.a <= 0) continue;
                stack.push_back(col);
                if (col.a >= 0.99f) known = true;
                break;
            }
        }
        if (!known) continue;
        Color bg = stack.back();
        for (size_t k = stack.size() - 1; k-- > 0;) bg = over(stack[k], bg);
        Color text = over(label->color, bg);
        // A shade drawn later inside the same tile (a lock) darkens the label and its tile alike.
        const Object* tile = all[i]->parent();
        if (tile && !tile->get_component<Image>()) tile = nullptr;  // a canvas or a panel group, not a tile
        for (size_t j = i + 1; tile && j < all.size() && is_inside(*all[j], *tile); ++j)
            for (auto& c : all[j]->components()) {
                auto* img = dynamic_cast<Image*>(c.get());
                if (!img || !img->screen_rect().contains(cx, cy)) continue;
                Color shade = tinted(*img);
                text = over(shade, text);
                bg = over(shade, bg);
            }
        float ratio = contrast(text, bg);
        if (ratio < 4.5f)
            bad << "\n  " << path_of(*all[i]) << " \"" << label->text << "\": " << ratio << " against (" << bg.r << ", "
                << bg.g << ", " << bg.b << ")";
    }
    EXPECT_TRUE(bad.str().empty()) << GetParam() << bad.str();
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedScreenTest, ::testing::ValuesIn(everything()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                             std::string n;
                             for (char c : p.param) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });
