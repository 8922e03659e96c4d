// House promotions: the banner's and the strips' rotation over the store, the links they open,
// and the content checks on links and strip keys.
#include "game/ads/gif_ad_strip.hpp"
#include "game/ads/local_ads_banner.hpp"
#include "game/ads/video_ads_script.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/assets.hpp"
#include "engine/content/validate.hpp"
#include "engine/ui.hpp"
#include "fixture.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;
namespace fs = std::filesystem;

namespace {

class PromotionTest : public GameTest {
protected:
    // The name carries the index, so shown() can tell which picture was chosen: promo2 is the
    // third.
    std::vector<SpriteRef> pictures(int n) {
        std::vector<SpriteRef> out;
        for (int i = 0; i < n; ++i)
            out.push_back(std::make_shared<Sprite>(Sprite{.name = "promo" + std::to_string(i), .color = {}}));
        return out;
    }
    // An inactive banner with n pictures and their links; enable() shows it once.
    LocalAdsBanner* banner(int n) {
        Object* o = world.create_object("housebanner");
        o->set_active(false);
        o->add_component<Image>();
        auto* b = o->add_component<LocalAdsBanner>();
        b->AdsImages = pictures(n);
        // Link i belongs to picture i, so the number at the end of an opened link can be compared
        // with the picture that was on show.
        for (int i = 0; i < n; ++i) b->gameLink.push_back("https://games.example/" + std::to_string(i));
        return b;
    }
    std::string shown(const LocalAdsBanner& b) const {
        auto* img = b.object().get_component<Image>();
        return img->sprite ? img->sprite->name : "none";
    }
    // Each call is one fresh activation and so one step of the rotation. The banner is left
    // inactive, which means a ClickADs after it acts on the picture chosen by that last showing.
    void enable(LocalAdsBanner& b) {
        b.object().set_active(true);
        frame();
        b.object().set_active(false);
        frame();
    }
    std::vector<std::string> links_opened() const {
        std::vector<std::string> out;
        for (auto& l : trace.lines())
            if (auto at = l.find("\"url\":\""); l.find("\"link_opened\"") != std::string::npos)
                out.push_back(l.substr(at + 7, l.find('"', at + 7) - at - 7));
        return out;
    }
};

}  // namespace

TEST_F(PromotionTest, ThreePicturesOnAFreshInstallShowOneTwoZeroOneAndATapOpensTheLinkShown) {
    auto* b = banner(3);
    std::vector<std::string> seen;
    std::vector<int> stored;
    // The place moves on before the picture is shown: a fresh store reads 0, so the first showing
    // is picture 1, then 2, then round to 0. The stored number is thus the index of the picture on
    // show, not of the next one.
    for (int i = 0; i < 4; ++i) {
        enable(*b);
        seen.push_back(shown(*b));
        stored.push_back(prefs().get_int("AdsBanner"));
        b->ClickADs();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"promo1", "promo2", "promo0", "promo1"}));
    EXPECT_EQ(stored, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(links_opened(), (std::vector<std::string>{"https://games.example/1", "https://games.example/2",
                                                        "https://games.example/0", "https://games.example/1"}));
    EXPECT_TRUE(trace.has_log("value is 2"));
}

TEST_F(PromotionTest, AStoredPlaceThatCannotIndexThePicturesStartsAgainAtZero) {
    // Each row has to end at 0. With three pictures a stored 2 is the ordinary wrap, while 7 and
    // -3 are places no showing could have stored. With one picture, or none, 0 is the only answer
    // left.
    struct Case {
        const char* what;
        int pictures;
        int stored;
        std::string shows;
    } cases[] = {
        {"past the end", 3, 7, "promo0"},     {"the last one", 3, 2, "promo0"},     {"negative", 3, -3, "promo0"},
        {"a single picture", 1, 0, "promo0"}, {"no pictures at all", 0, 4, "none"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The place must be stored before enable(), since that is when the banner reads it.
        prefs().set_int("AdsBanner", c.stored);
        auto* b = banner(c.pictures);
        enable(*b);
        EXPECT_EQ(prefs().get_int("AdsBanner"), 0);
        EXPECT_EQ(b->numberAD, 0);
        EXPECT_EQ(shown(*b), c.shows);
        b->ClickADs();  // no pictures, no links: nothing to open, and no crash
        world.destroy(&b->object());
        frame();
    }
}

TEST_F(PromotionTest, StripsRotateTheirOwnKeysAndActivateOnlyThePictureChosen) {
    // The key doubles as the object's name and as the prefix of its pictures. The strip stays
    // inactive until its list is complete, because activating it is what makes it choose.
    auto strip = [&](const char* key, int n) {
        Object* o = world.create_object(key);
        o->set_active(false);
        auto* g = o->add_component<GifAdStrip>();
        g->ad1 = key;
        for (int i = 0; i < n; ++i) {
            Object* p = world.create_object(std::string(key) + std::to_string(i), o);
            p->set_active(false);
            g->AdsImages.push_back(p->ref());
        }
        g->AdsImages[0]->set_active(true);  // authored active: left so when another is chosen
        return g;
    };
    // strip_b has two pictures, so 5 lies past its end and it starts again at 0. strip_a has
    // nothing stored, so it moves from 0 to 1. Different results from one frame show that the keys
    // are kept apart.
    prefs().set_int("strip_b", 5);
    GifAdStrip* a = strip("strip_a", 3);
    GifAdStrip* b = strip("strip_b", 2);
    a->object().set_active(true);
    b->object().set_active(true);
    frame();
    EXPECT_EQ(prefs().get_int("strip_a"), 1);
    EXPECT_EQ(prefs().get_int("strip_b"), 0) << "a place past the end starts again";
    EXPECT_TRUE(a->AdsImages[1]->active_self());
    // Picture 0 stays on beside the chosen picture 1: a strip switches its choice on and switches
    // nothing off.
    EXPECT_TRUE(a->AdsImages[0]->active_self());
    EXPECT_FALSE(a->AdsImages[2]->active_self());
    EXPECT_TRUE(b->AdsImages[0]->active_self());
    EXPECT_FALSE(b->AdsImages[1]->active_self());
    EXPECT_EQ(prefs().get_int("AdsBanner"), 0) << "strips never touch the banner's key";
}

TEST_F(PromotionTest, ALinkThatIsNotHttpOrHttpsIsRefusedAndLogged) {
    Object* o = world.create_object("promobutton");
    auto* v = o->add_component<VideoAdsScript>();
    v->Android_Link = "javascript:alert(1)";
    v->OpenURL();
    // The link is copied to _link before it is judged, so the field holds it even though nothing
    // was opened.
    EXPECT_EQ(v->_link, "javascript:alert(1)");
    EXPECT_TRUE(links_opened().empty());
    EXPECT_NE(diagnostics.str().find("Refused to open the link \"javascript:alert(1)\""), std::string::npos)
        << diagnostics.str();
    EXPECT_TRUE(trace.has_log("clicked"));

    // The same component then gets a good link. The list holds just this one, so the refusal
    // neither blocked later presses nor left an entry behind.
    v->Android_Link = "https://games.example/cake";
    v->OpenURL();
    EXPECT_EQ(links_opened(), (std::vector<std::string>{"https://games.example/cake"}));
}

TEST(PromotionContent, ValidationRefusesUnsafeLinksAndStripKeysThatAreEmptyOrTheGamesOwn) {
    // This test has no game fixture, so it registers the component types itself; the validator
    // needs them to know names such as gifAds and their fields.
    register_all();
    // The process id keeps test runs going on at the same time out of each other's folder, and
    // remove_all clears what an earlier run with the same id may have left.
    fs::path dir = fs::temp_directory_path() / ("morsel_promo_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    // Each ofstream is a temporary that closes at the end of its statement, so the files are
    // complete on disk before validation reads them.
    std::ofstream(dir / "project.json") << R"({"build_list": ["A", "B"]})";
    std::ofstream(dir / "scenes/B.json") << R"({"objects": []})";
    // The raw string needs its own json delimiter: the text contains alert(1)", and with a plain
    // delimiter that bracket and quote would end it early.
    std::ofstream(dir / "scenes/A.json") << R"json({
      "assets": {"sprites": {"p": {"color": "#ff0000"}}},
      "objects": [
        {"name": "banner", "components": [{"type": "Image"}, {"type": "LocalAdsBanner", "fields": {
            "AdsImages": ["p", "p"], "gameLink": ["https://ok.example", "javascript:alert(1)"]}}]},
        {"name": "s1", "id": "s1", "components": [{"type": "gifAds", "fields": {"AdsImages": ["#s1"], "ad1": ""}}]},
        {"name": "s2", "id": "s2",
         "components": [{"type": "gifAds", "fields": {"AdsImages": ["#s2"], "ad1": "totalbalance"}}]},
        {"name": "s3", "id": "s3", "components": [{"type": "gifAds", "fields": {"AdsImages": ["#s3"], "ad1": "strip3"}}]},
        {"name": "button", "components": [{"type": "VideoAdsScript", "fields": {"Android_Link": "file:///etc/passwd"}}]}
      ]})json";
    std::string report = validate_content(dir).to_string();
    // The report is already text, so the folder can go before the checks, and a failing check
    // leaves nothing behind.
    fs::remove_all(dir);
    auto has = [&](const std::string& s) { return report.find(s) != std::string::npos; };
    EXPECT_TRUE(has("scenes/A.json: banner: LocalAdsBanner: gameLink[1]: ")) << report;
    // The good link beside the bad one, and s3 with a key of its own further down, are the
    // counterparts that must not be reported. Without them a validator that refuses everything
    // would pass.
    EXPECT_FALSE(has("gameLink[0]")) << report;
    EXPECT_TRUE(has("scenes/A.json: s1: gifAds: ad1: needs the name of the key")) << report;
    EXPECT_TRUE(has("scenes/A.json: s2: gifAds: ad1: \"totalbalance\" is one of the game's own keys")) << report;
    EXPECT_FALSE(has("s3:")) << report;
    EXPECT_TRUE(has("scenes/A.json: button: VideoAdsScript: Android_Link: ")) << report;
}
