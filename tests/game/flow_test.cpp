/*
 * Plays the boot, room and menu flows against scripted ad and consent services and checks what
 * reaches the trace, the preference store and the current scene. Tests on the shipped content set
 * the script first, load a scene, run the clock past the expected moment and then search the trace
 * for text and its time. The remaining tests build single components in an otherwise bare world
 * and call or step them directly. Since the trace only grows during a test, several checks compare
 * a count with one taken earlier.
 */
#include <climits>
#include <filesystem>

#include "engine/content/content_source.hpp"
#include "engine/services/store.hpp"
#include "engine/ui.hpp"
#include "fixture.hpp"
#include "game/ads/ads_handler.hpp"
#include "game/ads/consent_panel.hpp"
#include "game/ads/remove_banner_on_awake.hpp"
#include "game/context.hpp"
#include "game/flow/main_menu_controller.hpp"
#include "game/flow/privacy_link.hpp"
#include "game/keys.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;

namespace {

// The content directory is a sibling of the test data directory, whose path is set when the tests
// are built.
const std::filesystem::path kContent = std::filesystem::path(MORSEL_TEST_DATA) / "../content";

// The shipped content, loaded into the fixture's world.
class ShippedContentTest : public GameTest {
protected:
    // The base class is built before the content member, so the settings have to come from a
    // temporary source. By the time the body runs, content exists and its address can be handed to
    // the world.
    ShippedContentTest() : GameTest(ContentSource(kContent).settings()) { world.set_scene_source(&content); }
    ContentSource content{kContent};

    // Seconds on the player's clock at which the trace first shows `needle` (negative: never).
    double first_time_of(std::string_view needle) const {
        for (auto& l : trace.lines())
            if (l.find(needle) != std::string::npos) {
                // The key with its quotes and colon is four characters long, so the number starts
                // at t + 4, and stod stops at the first character that cannot belong to it.
                auto t = l.find("\"t\":");
                return std::stod(l.substr(t + 4));
            }
        // A negative time lies far outside the tolerances used below, so an event that never
        // happened fails its EXPECT_NEAR.
        return -1;
    }
    size_t count_of(std::string_view needle) const {
        size_t n = 0;
        // Each line adds 0 or 1, so a line holding the text twice still counts once.
        for (auto& l : trace.lines()) n += l.find(needle) != std::string::npos;
        return n;
    }
};

}  // namespace

TEST_F(ShippedContentTest, WithoutAppOpenFillTheBannerIsAskedASecondBeforeTheMenu) {
    script.appopen_fill = false;
    // The scene checks by time search the trace for the scene's name, and this hook is what writes
    // each load there.
    world.on_scene_loaded = [this](const std::string& n, int i) { trace.scene_loaded(n, i); };
    ASSERT_TRUE(world.load_scene_now("Boot"));
    // One second beyond the expected menu load at 16 s, so a late load shows up as a wrong time
    // rather than as a missing line.
    run(17);
    double banner = first_time_of("\"call\":\"show_banner\"");
    double menu = first_time_of("\"name\":\"MainMenu\"");
    EXPECT_NEAR(banner, 15.0, 0.05);
    EXPECT_NEAR(menu, 16.0, 0.05);
}

TEST_F(ShippedContentTest, AnAdClosedBeforeTheTimerLeadsToExactlyOneMenuLoad) {
    // The ad is requested at 1 s, so it opens at 1 + 4 = 5 s, closes at 5 + 7 = 12 s, and the menu
    // follows a second later at 13 s.
    script.appopen_fill_after = 4;
    script.appopen_close_after = 7;
    world.on_scene_loaded = [this](const std::string& n, int i) { trace.scene_loaded(n, i); };
    ASSERT_TRUE(world.load_scene_now("Boot"));
    // Runs past 16 s, when the menu would load if the splash's own wait were still counting after
    // the ad had closed.
    run(20);
    EXPECT_NEAR(first_time_of("\"call\":\"appopen_opened\""), 5.0, 0.05);
    EXPECT_NEAR(first_time_of("\"name\":\"MainMenu\""), 13.0, 0.05);
    EXPECT_EQ(count_of("\"name\":\"MainMenu\""), 1u) << "the 15 s timer must not start a second leave";
}

namespace {
// Online the splash waits 15 s, offline 1 s; it is switched off for a tenth of a second.
struct SplashToggle {
    bool online;
    // Both are seconds since the boot scene was loaded: when the splash is switched off, and when
    // the banner is due after the restarted wait.
    double off_at, banner_at;
};
class SplashToggleTest : public ShippedContentTest, public ::testing::WithParamInterface<SplashToggle> {};
}  // namespace

TEST_P(SplashToggleTest, SwitchingTheSplashOffAndOnRestartsItsWaitSoTheBannerIsAskedOnceAndTheMenuNeverOpensEarly) {
    const SplashToggle& c = GetParam();
    script.online = c.online;
    script.appopen_fill = false;
    world.on_scene_loaded = [this](const std::string& n, int i) { trace.scene_loaded(n, i); };
    ASSERT_TRUE(world.load_scene_now("Boot"));
    run(c.off_at);
    Object* splash = world.find("Splash");
    // Stops the test here if the scene has no such object, since the next line dereferences it.
    ASSERT_NE(splash, nullptr);
    splash->set_active(false);
    run(0.1);
    splash->set_active(true);
    // The clock already stands at off_at + 0.1, so this ends 3 s after the banner is due. Online
    // that is 20.1 + 3 - 5 - 0.1 = 18 s more, up to 23.1 s, which leaves time for a second banner
    // or menu load to appear and break the counts.
    run(c.banner_at + 3 - c.off_at - 0.1);
    EXPECT_NEAR(first_time_of("\"call\":\"show_banner\""), c.banner_at, 0.05);
    EXPECT_NEAR(first_time_of("\"name\":\"MainMenu\""), c.banner_at + 1, 0.05);
    EXPECT_EQ(count_of("\"call\":\"show_banner\""), 1u);
    EXPECT_EQ(count_of("\"name\":\"MainMenu\""), 1u);
}

// The due times are the switch-off, the tenth of a second off and a whole new wait: 5 + 0.1 + 15 =
// 20.1 online and 0.5 + 0.1 + 1 = 1.6 offline. Had the wait carried on from where it stopped, the
// banner would come at about 15.1 and 1.1.
INSTANTIATE_TEST_SUITE_P(OnlineAndOffline, SplashToggleTest,
                         ::testing::Values(SplashToggle{true, 5, 20.1}, SplashToggle{false, 0.5, 1.6}),
                         [](const auto& info) { return std::string(info.param.online ? "Online" : "Offline"); });

TEST_F(ShippedContentTest, AnAppOpenAdThatLoadsAfterTheBootSceneIsGoneIsDestroyedNeverShown) {
    // Requested at 1 s, the ad loads at 21 s, about five seconds after the menu has replaced the
    // boot scene.
    script.appopen_fill_after = 20;
    ASSERT_TRUE(world.load_scene_now("Boot"));
    run(25);
    EXPECT_EQ(world.scene_name(), "MainMenu");
    EXPECT_EQ(count_of("\"call\":\"appopen_loaded\""), 1u);
    EXPECT_EQ(count_of("\"call\":\"appopen_show\""), 0u);
    EXPECT_EQ(count_of("\"call\":\"appopen_destroy\""), 1u);
}

TEST_F(ShippedContentTest, AnAdShownBetweenTheSplashGivingUpAndTheMenuLoadStillLogsItsCloseAfterTheBootSceneIsGone) {
    script.appopen_fill_after = 14.5;  // requested at 1 s: loaded at 15.5 s, while the boot scene still shows
    script.appopen_close_after = 3;
    world.on_scene_loaded = [this](const std::string& n, int i) { trace.scene_loaded(n, i); };
    ASSERT_TRUE(world.load_scene_now("Boot"));
    // 17 s lies between the menu load at 16 s and the ad's close at 15.5 + 3 = 18.5 s, so the
    // close must arrive with the boot scene's objects already gone.
    run(17);
    ASSERT_EQ(world.scene_name(), "MainMenu");
    EXPECT_NEAR(first_time_of("\"call\":\"appopen_opened\""), 15.5, 0.05);
    EXPECT_EQ(count_of("Closed app open ad"), 0u);
    run(2);
    EXPECT_NEAR(first_time_of("Closed app open ad"), 18.5, 0.05);
    EXPECT_EQ(count_of("\"name\":\"MainMenu\""), 1u);
}

TEST_F(ShippedContentTest, AShowThatFailsIsLoggedAndLeavesTheAdUnshownSoTheNextFrameTriesAgain) {
    // The first two shows fail and the third succeeds, which gives the three show calls and the
    // single open expected below.
    script.appopen_show_failures = 2;
    script.appopen_close_after = 2;
    world.on_scene_loaded = [this](const std::string& n, int i) { trace.scene_loaded(n, i); };
    ASSERT_TRUE(world.load_scene_now("Boot"));
    run(2.5);  // loaded at 2 s
    EXPECT_EQ(count_of("Failed to show ad: The ad view could not be presented."), 2u);
    // The trace and the diagnostics stream are separate outputs, and the failure has to reach
    // both.
    EXPECT_NE(diagnostics.str().find("Failed to show ad: "), std::string::npos) << "not on the error log";
    EXPECT_EQ(count_of("\"call\":\"appopen_show\""), 3u);
    EXPECT_EQ(count_of("\"call\":\"appopen_opened\""), 1u);
    // The ad opens a few frames after 2 s, closes about 4 s and the menu follows about 5 s, inside
    // the 5.5 s run in all.
    run(3);
    EXPECT_EQ(world.scene_name(), "MainMenu") << "the close after the retried show moves the boot on";
}

TEST_F(ShippedContentTest, AShowThatAlwaysFailsRetriesEachFrameUntilTheSplashStopsWaitingAndTheMenuStillComes) {
    // A negative count makes every show fail, so only the splash giving up can end the retries.
    script.appopen_show_failures = -1;
    ASSERT_TRUE(world.load_scene_now("Boot"));
    run(15);
    size_t tries = count_of("Failed to show ad: ");
    // From 2 s to 15 s there are 13 * 60 = 780 frames. The margin of 2 allows for the frames at
    // either end.
    EXPECT_NEAR(static_cast<double>(tries), 13 * 60, 2) << "one try a frame from the load at 2 s";
    run(2);
    EXPECT_EQ(count_of("Failed to show ad: "), tries) << "tries went on after the splash gave up";
    EXPECT_EQ(world.scene_name(), "MainMenu");
}

TEST_F(ShippedContentTest, TheFadePanelAsksForOneInterstitialAtTwoSecondsAndLeavesAtThree) {
    ASSERT_TRUE(world.load_scene_now("Room"));
    // The boot scene is skipped here, so the ad service is initialised by hand.
    sv->services().ads->initialize();
    run(1.5);
    // Taken after the room has settled, so only asks made once the panel exists are counted.
    size_t before = count_of("\"call\":\"show_interstitial\"");
    ASSERT_NE(world.instantiate_template("LoadingCanvas"), nullptr);
    // Measured from the panel's creation, the checks fall at 1.95, 2.05, 2.95 and 3.05 s, which
    // brackets the ask at 2 s and the scene change at 3 s.
    run(1.95);
    EXPECT_EQ(count_of("\"call\":\"show_interstitial\""), before);
    run(0.1);
    EXPECT_EQ(count_of("\"call\":\"show_interstitial\""), before + 1);
    EXPECT_EQ(prefs().get_int("AdsCount"), 1);
    run(0.9);
    EXPECT_EQ(world.scene_name(), "Room");
    run(0.1);
    EXPECT_EQ(world.scene_name(), "decorationscene");
}

TEST_F(GameTest, ShuffledInterstitialsAlternateAdMobAndTheSecondNetworkAcrossLaunches) {
    // The process id keeps test processes running at the same time out of each other's store, and
    // the removal clears anything left by an earlier process with the same id.
    auto dir = std::filesystem::temp_directory_path() / ("morsel_adscount_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto file = dir / "prefs.sqlite";
    // Each pass stands for one launch: new services, a new world and a store reopened from the
    // same file. The trace is the fixture's, so it gathers the asks of both launches in order.
    for (int launch = 0; launch < 2; ++launch) {
        StandInServices launch_sv({.script = &script,
                                   .trace = &trace,
                                   .time = &world.time(),
                                   .prefs = open_sqlite_store(file),
                                   .diagnostics = &diagnostics});
        // Declared after the services, so it is destroyed before them.
        World w;
        w.set_services(&launch_sv.services());
        auto* ads = w.create_object("ads")->add_component<AdsHandler>();
        for (int i = 0; i < 3; ++i) ads->ShowShuffledInterstitial();
    }
    EXPECT_EQ(open_sqlite_store(file)->get_int("AdsCount"), 6);
    size_t admob = 0, second = 0;
    for (auto& l : trace.lines()) {
        if (l.find("\"call\":\"show_interstitial\"") == std::string::npos) continue;
        bool is_admob = l.find("\"network\":\"AdMob\"") != std::string::npos;
        (is_admob ? admob : second)++;
        // The sum is the ask's place in the whole sequence, and odd places belong to AdMob. The
        // fourth ask is the first of the second launch and must go to the other network; a count
        // that began again at each launch would send it to AdMob.
        EXPECT_EQ(is_admob, (admob + second) % 2 == 1) << l;
    }
    EXPECT_EQ(admob, 3u);
    EXPECT_EQ(second, 3u);
    std::filesystem::remove_all(dir);
}

TEST_F(GameTest, TheShuffledCountWrapsToZeroPastTheLargestValueAndTheNetworksKeepAlternating) {
    // INT_MAX is odd, so the three asks leave an odd, an even and an odd count: INT_MAX, 0 and 1.
    // That keeps the networks in turn across the wrap, where a plain increment of INT_MAX would
    // overflow a signed int.
    prefs().set_int("AdsCount", INT_MAX - 1);
    auto* ads = world.create_object("ads")->add_component<AdsHandler>();
    std::vector<int> counts;
    std::vector<std::string> networks;
    for (int i = 0; i < 3; ++i) {
        ads->ShowShuffledInterstitial();
        counts.push_back(prefs().get_int("AdsCount"));
    }
    for (auto& l : trace.lines())
        if (l.find("\"call\":\"show_interstitial\"") != std::string::npos)
            networks.push_back(l.find("\"network\":\"AdMob\"") != std::string::npos ? "AdMob" : "other");
    EXPECT_EQ(counts, (std::vector<int>{INT_MAX, 0, 1}));
    EXPECT_EQ(networks, (std::vector<std::string>{"AdMob", "other", "AdMob"}));
}

TEST_F(GameTest, TheTimedInterstitialWaitsSixtySecondsAndShuffledOnesLeaveTheTimerAlone) {
    auto* ads = world.create_object("ads")->add_component<AdsHandler>();
    run(30);
    ads->ShowInterstitialAfterTime(5);
    EXPECT_EQ(count_ad_calls("show_interstitial"), 0u);
    ads->ShowShuffledInterstitial();
    // Taken at 30 s, so the next check counts only the timed ask. Had the shuffled one restarted
    // the timer, just 31 s would have passed by then and nothing would be asked.
    size_t shuffled = count_ad_calls("show_interstitial");
    run(31);
    ads->ShowInterstitialAfterTime(5);
    EXPECT_EQ(count_ad_calls("show_interstitial"), shuffled + 1) << "61 s after start-up it asks once";
    ads->ShowInterstitialAfterTime(5);
    EXPECT_EQ(count_ad_calls("show_interstitial"), shuffled + 1) << "the timer was reset";
}

TEST_F(GameTest, WithBannersOffShowBannerAsksNothingButRemoveBannerStillHides) {
    auto* ads = world.create_object("ads")->add_component<AdsHandler>();
    ads->ShowBanner();
    ads->RemoveBanner();
    EXPECT_EQ(count_ad_calls("show_banner"), 0u);
    EXPECT_EQ(count_ad_calls("hide_banner"), 1u);
}

TEST_F(GameTest, ABannerHidingPanelHidesTheBannerWhileShownAndAsksAgainWhenClosed) {
    Object* facade = world.create_object("ads");
    auto* ads = facade->add_component<AdsHandler>();
    (void)ads;
    // Set by hand, because no banner has been asked for in this world and closing the panel is
    // expected to bring one back.
    game_context(world).ads.banner_shown = true;
    Object* panel = world.create_object("panel");
    // Switched off before the component is added, so the hide comes from the panel being shown and
    // not from the adding.
    panel->set_active(false);
    panel->add_component<RemoveBannerOnAwake>();
    panel->set_active(true);
    EXPECT_EQ(count_ad_calls("hide_banner"), 1u);
    panel->set_active(false);
    EXPECT_EQ(count_ad_calls("show_banner"), 1u);
}

TEST_F(GameTest, TheConsentFormIsShownAgainAfterEachDismissalWhileConsentIsRequired) {
    struct Case {
        ConsentStatus status;
        bool shown;
    } cases[] = {
        {ConsentStatus::Required, true}, {ConsentStatus::NotRequired, false}, {ConsentStatus::Obtained, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(consent_status_name(c.status));
        script.consent = c.status;
        // Earlier cases have left their calls in the same trace, so each case measures from its
        // own starting count.
        size_t before = count_ad_calls("consent_form_show");
        Object* o = world.create_object("consent");
        o->add_component<ConsentPanel>();
        run(6.5);
        if (c.shown) {
            EXPECT_GE(count_ad_calls("consent_form_show") - before, 3u);
            script.consent = ConsentStatus::Obtained;
            // Gives a form still in progress time to finish before the count that must then hold
            // for 3 s is taken.
            run(2);
            size_t after = count_ad_calls("consent_form_show");
            run(3);
            EXPECT_EQ(count_ad_calls("consent_form_show"), after) << "no form once the status changed";
        } else {
            EXPECT_EQ(count_ad_calls("consent_form_show"), before);
        }
        // Removed so that this case's panel cannot add calls to the next case's count.
        world.destroy(o);
        run(0.1);
    }
}

TEST_F(GameTest, TheMenuLabelsShowTheBalanceAndTheDayNumberEachOnItsOwn) {
    prefs().set_int("totalbalance", 104);
    prefs().set_int("days", 6);
    Object* balance = world.create_object("totalamounttext");
    balance->add_component<Text>();
    // No reference to the label is set, so the controller has to find it by object name. There is
    // no levelcounter object yet, and the balance must be shown all the same.
    world.create_object("menu")->add_component<MainMenuController>();
    run(0.05);
    EXPECT_EQ(balance->get_component<Text>()->text, "104");
    Object* day = world.create_object("levelcounter");
    day->add_component<RichText>();
    world.create_object("menu2")->add_component<MainMenuController>();
    run(0.05);
    // The stored days start from zero and the label from one, so 6 is shown as 7.
    EXPECT_EQ(day->get_component<RichText>()->text, "7");
}

TEST_F(GameTest, TheWrappingAdvanceReturnsToZeroFromItsLastValueOrAbove) {
    struct Case {
        int stored, last, next;
    } cases[] = {{0, 2, 1}, {1, 2, 2}, {2, 2, 0}, {5, 2, 0}, {6, 6, 0}, {-3, 3, -2}};
    for (auto& c : cases) {
        prefs().set_int("levelcounter", c.stored);
        EXPECT_EQ(advance_wrapping(world, keys::levelcounter, c.last), c.next) << c.stored << " with last " << c.last;
        EXPECT_EQ(prefs().get_int("levelcounter"), c.next);
    }
}

TEST_F(GameTest, ThePrivacyButtonOpensTheConfiguredAddressAndNothingElse) {
    auto* p = world.create_object("menu")->add_component<PrivacyLink>();
    p->privacyUrl = "https://morsel.example/privacy";
    p->clickPrivacy();
    // The second press uses an address with a script scheme. The count staying at 1 shows that
    // this press opened nothing.
    p->privacyUrl = "javascript:alert(1)";
    p->clickPrivacy();
    EXPECT_EQ(trace.count("link_opened"), 1u);
}
