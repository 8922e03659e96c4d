// The other stand-ins: the browser's address check, screen capture, haptics, reachability, the
// traced store, and the settings file that fills a ServiceScript.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/assets.hpp"
#include "engine/render/png.hpp"
#include "engine/services/links.hpp"
#include "engine/services/standins.hpp"
#include "engine/services/store.hpp"
#include "engine/world.hpp"

using namespace morsel;
namespace fs = std::filesystem;

namespace {

class ServicesTest : public ::testing::Test {
protected:
    // A trace without a clock stamps every line t 0.0 and frame 0, so it is linked to the world's
    // time before a test body runs.
    ServicesTest() { trace.set_time(&world.time()); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The clock moves before the bundle updates, so callbacks delivered in a frame already
            // see that frame's time.
            world.step(1.f / 60);
            bundle.update();
        }
    }
    fs::path fresh_dir() const {
        // The process id and the test name keep the folders of parallel runs and of different
        // tests apart.
        fs::path dir = fs::temp_directory_path() / ("morsel-" + std::to_string(getpid())) /
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Process ids get reused, so a folder of the same name may be left from an earlier run;
        // its files must not pass for this test's output.
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }

    World world;
    ServiceScript script;
    Trace trace;
    std::ostringstream err;
    // The bundle is given pointers to the members above. Members are built in declaration order
    // and destroyed in reverse, so it has to stay last, or it would start with pointers to objects
    // not yet constructed.
    StandInServices bundle{{.script = &script, .trace = &trace, .time = &world.time(), .diagnostics = &err}};
};

}  // namespace

// Runs each address through both open() and link_refusal(), which have to agree, and checks the
// launcher, the trace and the warning stream after each one.
TEST_F(ServicesTest, TheBrowserOpensOnlyHttpAndHttpsAddressesAndLogsEveryRefusal) {
    struct Case {
        std::string url;
        bool opens;
    };
    // The accepted rows show that the scheme is matched without regard to case and that user,
    // port, query and fragment may be present. The refused ones cover other schemes, missing
    // hosts, and spaces, control bytes, quotes, backslashes or non-ASCII bytes. The row with an
    // explicit length of 22 is 20 characters of address, a NUL and an x; without the length the
    // string would end at the NUL.
    const Case cases[] = {
        {"https://example.com/privacy", true},
        {"http://example.com", true},
        {"HTTPS://Example.COM/Path?q=1&r=%20#top", true},
        {"https://user@example.com:8443/", true},
        {"https://play.example.com/store/apps/details?id=com.example.game", true},
        {"javascript:alert(1)", false},
        {"JavaScript:alert(document.cookie)", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/", false},
        {"market://details?id=com.example", false},
        {"data:text/html,<script>alert(1)</script>", false},
        {"mailto:someone@example.com", false},
        {"", false},
        {"https://", false},
        {"https:///path-without-host", false},
        {"https://user@/no-host", false},
        {"https:example.com", false},
        {"//example.com", false},
        {" https://example.com", false},
        {"https://example.com/ a", false},
        {"https://example.com/\nSet-Cookie: x", false},
        {"https://example.com/\r", false},
        {"https://example.com/\t", false},
        {std::string("https://example.com/\0x", 22), false},
        {"https://example.com/\x7f", false},
        {"https://example.com\\@evil.example/", false},
        {"https://example.com/\"onclick", false},
        {"https://ex\xc3\xa4mple.com/", false},
        {"https://example.com/$(reboot)", true},  // harmless: no shell ever sees it
    };
    std::vector<std::string> launched;
    bundle.browser().set_launcher([&](const std::string& url) {
        launched.push_back(url);
        return true;
    });
    size_t refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.url));
        // Both counts are taken anew for each address, so the checks below measure what this one
        // call added: one launch and no log, or one log and no launch.
        size_t before = launched.size(), logs = trace.count("log");
        EXPECT_EQ(bundle.browser().open(c.url), c.opens);
        EXPECT_EQ(link_refusal(c.url).empty(), c.opens);
        EXPECT_EQ(launched.size(), before + (c.opens ? 1 : 0));
        EXPECT_EQ(trace.count("log"), logs + (c.opens ? 0 : 1));
        if (c.opens) {
            EXPECT_EQ(launched.back(), c.url);
            // The raw address can be pasted into the expected JSON because none of the accepted
            // rows holds a character that JSON escapes. Time and frame stay 0 since the world is
            // never stepped here.
            EXPECT_EQ(trace.lines().back(), R"({"t":0.0,"frame":0,"event":"link_opened","url":")" + c.url + "\"}");
        } else {
            ++refused;
        }
    }
    EXPECT_EQ(trace.count("link_opened"), launched.size());
    // One warning line per refusal on standard error, none of them able to break the line.
    std::string text = err.str();
    // Of the 29 addresses 6 open, which leaves 23 newlines to find. The refused address with its
    // own line feed would make it 24 if it were printed raw.
    EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), refused);
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(ServicesTest, WithoutALauncherAnAcceptedLinkIsRecordedAndNothingIsStarted) {
    // The result says that the address was accepted, not that a program was started, so it is true
    // even with no launcher set.
    EXPECT_TRUE(bundle.browser().open("https://example.com/"));
    EXPECT_EQ(trace.count("link_opened"), 1u);
}

TEST_F(ServicesTest, ACaptureHandsABlankTextureOfTheAskedSizeAtTheNextDelivery) {
    Object* camera = world.create_object("Main Camera");
    std::shared_ptr<Texture> got;
    // The callback stores the texture in a local, which lets the test see exactly when delivery
    // happens: still empty after the call, filled after one frame.
    bundle.capture().capture(*camera, 822, 1112, [&](std::shared_ptr<Texture> t) { got = t; });
    EXPECT_FALSE(got) << "not from inside the call";
    frames(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width, 822);
    EXPECT_EQ(got->height, 1112);
    // Four bytes per pixel without row padding: 822 * 1112 * 4 = 3,656,256.
    EXPECT_EQ(got->rgba.size(), 822u * 1112u * 4u);
    EXPECT_NE(trace.lines().back().find(R"("event":"photo","width":822,"height":1112,"file":"")"), std::string::npos);
}

TEST_F(ServicesTest, ARendererReplacesTheBlankCaptureAndSeesNoCameraOnceItIsDestroyed) {
    Object* camera = world.create_object("Main Camera");
    std::vector<Object*> seen;
    // The renderer must cope with a null camera, because a capture is drawn at delivery and its
    // camera may be gone by then. The size comes from the request, so it is known even so.
    bundle.capture().set_renderer([&](Object* cam, int w, int h) {
        seen.push_back(cam);
        auto t = std::make_shared<Texture>();
        t->width = w;
        t->height = h;
        t->rgba.assign(static_cast<size_t>(w * h * 4), 200);
        return t;
    });
    fs::path dir = fresh_dir();
    bundle.capture().set_photo_folder(dir);
    std::vector<std::shared_ptr<Texture>> got;
    auto keep = [&](std::shared_ptr<Texture> t) { got.push_back(t); };
    bundle.capture().capture(*camera, 4, 2, keep);
    frames(1);
    bundle.capture().capture(*camera, 3, 3, keep);
    // Destroyed between the request and its delivery. The capture still completes and calls back,
    // but the renderer gets nullptr in place of the old pointer.
    world.destroy(camera);
    frames(1);
    ASSERT_EQ(got.size(), 2u);
    // The destroyed camera's address is only compared here, never followed.
    EXPECT_EQ(seen, (std::vector<Object*>{camera, nullptr}));
    EXPECT_EQ(got[0]->rgba[0], 200);
    auto photo = render::read_png(dir / "photo-0001.png");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->width, 4);
    EXPECT_EQ(photo->height, 2);
    // Alpha is 200 like the colours, so a writer or reader that dropped or premultiplied alpha
    // would change these bytes.
    EXPECT_EQ(photo->rgba, std::vector<uint8_t>(4 * 2 * 4, 200));
    // Photos are numbered in order of delivery, and the one whose camera was destroyed still takes
    // number 2.
    EXPECT_NE(trace.lines().back().find((dir / "photo-0002.png").string()), std::string::npos);
}

TEST_F(ServicesTest, EveryHapticRequestIsRecordedUnderItsOwnName) {
    for (auto p :
         {HapticPreset::Soft, HapticPreset::Light, HapticPreset::Medium, HapticPreset::Heavy, HapticPreset::Selection,
          HapticPreset::Failure, HapticPreset::Success, HapticPreset::Warning, HapticPreset::Rigid})
        bundle.haptics().play(p);
    bundle.haptics().transient(0.5f, 0.5f);
    bundle.haptics().continuous(1, 0.3f, 2);
    bundle.haptics().stop();
    std::vector<std::string> names;
    for (const auto& l : trace.lines()) {
        // The 10 is the length of the searched text, from the quote before the key to the quote
        // that opens the value, so the name starts there and runs to the next quote.
        auto at = l.find("\"preset\":\"") + 10;
        names.push_back(l.substr(at, l.find('"', at) - at));
    }
    // Calls that are not presets share the same field, as transient, continuous and stop.
    // Comparing the whole list also proves the order and that no request was dropped or doubled.
    EXPECT_EQ(names, (std::vector<std::string>{"soft", "light", "medium", "heavy", "selection", "failure", "success",
                                               "warning", "rigid", "transient", "continuous", "stop"}));
}

TEST_F(ServicesTest, ReachabilityFollowsTheScriptFromTheMomentItChanges) {
    Platform& p = *bundle.services().platform;
    EXPECT_TRUE(p.internet_reachable());
    // Changed after the bundle was built: the answer has to be read from the script on each call,
    // not copied at construction.
    script.online = false;
    EXPECT_FALSE(p.internet_reachable());
}

TEST_F(ServicesTest, EverySetThroughTheServicesIsStoredThenTracedAndGetsAreNot) {
    PrefStore& prefs = *bundle.services().prefs;
    prefs.set_int("AdsCount", 1);
    prefs.set_string("scenename", "Meat");
    EXPECT_EQ(prefs.get_int("AdsCount"), 1);
    EXPECT_EQ(prefs.get_string("scenename"), "Meat");
    // inner() is the store beneath the tracing one. Finding the value there shows that the wrapper
    // passed the write on and did not merely record it.
    EXPECT_EQ(bundle.prefs().inner().get_int("AdsCount"), 1);
    // Two sets and three gets have run by now, so exactly two lines means that reading leaves no
    // trace.
    ASSERT_EQ(trace.lines().size(), 2u);
    EXPECT_EQ(trace.lines()[0], R"({"t":0.0,"frame":0,"event":"pref_set","key":"AdsCount","value":1})");
    EXPECT_EQ(trace.lines()[1], R"({"t":0.0,"frame":0,"event":"pref_set","key":"scenename","value":"Meat"})");
}

// What a behaviour reaches through Services must be the very stand-in the runner and the window
// script and watch: a pointer to another instance would act unseen.
TEST_F(ServicesTest, TheServicesStructReachesEveryStandInAndItsUpdateDelivers) {
    Services& s = bundle.services();
    EXPECT_EQ(s.prefs, &bundle.prefs());
    EXPECT_EQ(s.log, &bundle.log());
    EXPECT_EQ(s.ads, &bundle.ads());
    EXPECT_EQ(s.mobile_ads, &bundle.mobile_ads());
    EXPECT_EQ(s.haptics, &bundle.haptics());
    EXPECT_EQ(s.capture, &bundle.capture());
    EXPECT_EQ(s.browser, &bundle.browser());
    EXPECT_EQ(s.platform, &bundle.platform());
    EXPECT_EQ(s.trace, &trace);
    bool ran = false;
    // A delay of 0 is due at the current clock, so a single update delivers it without a world
    // step.
    bundle.timeline().after(0, [&] { ran = true; });
    s.update();
    EXPECT_TRUE(ran);
}

TEST_F(ServicesTest, ASettingsFileFillsTheScriptAndABadOneNamesFileAndField) {
    fs::path dir = fresh_dir();
    auto file_with = [&](const std::string& name, const std::string& text) {
        fs::path p = dir / name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the loader opens it.
        std::ofstream(p) << text;
        return p;
    };
    ServiceScript s = load_service_script(file_with("good.json", R"({
        "online": false, "appopen_fill": false, "appopen_fill_after": 3, "appopen_close_after": -1,
        "interstitial_fill": false, "rewarded_watched": false, "ad_latency": 0.25, "consent": "required",
        "appopen_show_failures": 2})"));
    EXPECT_FALSE(s.online);
    EXPECT_FALSE(s.appopen_fill);
    EXPECT_EQ(s.appopen_fill_after, 3);
    EXPECT_EQ(s.appopen_close_after, -1);
    EXPECT_FALSE(s.interstitial_fill);
    EXPECT_FALSE(s.rewarded_watched);
    EXPECT_EQ(s.ad_latency, 0.25);
    EXPECT_EQ(s.consent, ConsentStatus::Required);
    EXPECT_EQ(s.appopen_show_failures, 2);
    EXPECT_TRUE(load_service_script(file_with("empty.json", "{}")).online) << "absent fields keep defaults";

    struct Case {
        const char* text;
        const char* mentions;  // besides the file name
    };
    // A misspelled field is an error, not ignored, so a typo cannot silently leave a default in
    // force. Numbers are checked too: 1.5 is not whole, 1e12 exceeds a 32-bit integer, whose limit
    // is 2,147,483,647, and 1e400 exceeds what a double can hold.
    const Case cases[] = {
        {R"({"online": "yes"})", "\"online\""},
        {R"({"ad_latency": -1})", "\"ad_latency\""},
        {R"({"appopen_fill_after": "3s"})", "\"appopen_fill_after\""},
        {R"({"consent": "maybe"})", "\"consent\""},
        {R"({"consent": 2})", "\"consent\""},
        {R"({"appopen_show_failures": 1.5})", "\"appopen_show_failures\""},
        {R"({"appopen_show_failures": 1e12})", "\"appopen_show_failures\""},
        {R"({"rewarded_wached": true})", "\"rewarded_wached\""},
        {R"({"online": true,})", "not valid JSON"},
        {R"({"ad_latency": 1e400})", "number overflow"},
        {R"([true])", "object"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case gets a file name of its own, so finding the path in the message proves that it
        // names this file.
        fs::path p = file_with("bad" + std::to_string(n++) + ".json", c.text);
        try {
            load_service_script(p);
            ADD_FAILURE() << "accepted";
        } catch (const ServiceScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(p.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
        }
    }
    // A file that cannot be read raises the same exception type as one with bad content, so a
    // caller needs a single handler.
    EXPECT_THROW(load_service_script(dir / "missing.json"), ServiceScriptError);
}
