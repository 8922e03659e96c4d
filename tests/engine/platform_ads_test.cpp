// The ad stand-ins on the player's clock: app-open load timing, show and close, destroyed ads,
// the mediation package's initialisation, interstitials and rewarded videos, and consent.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/services/standins.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {

class AdsTest : public ::testing::Test {
protected:
    // Runs after all the members below are constructed, so the World's clock already exists when
    // the trace takes its address.
    AdsTest() { trace.set_time(&world.time()); }

    // As the runner does: each frame, deliver what is due, then step the World. Observed after
    // the frame's delivery, so a step due at 3 s has run once the clock reads 3 s.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            world.step(1.f / 60);
            bundle.update();
        }
    }
    // The cast truncates, so adding 0.5 rounds to the nearest frame: 6.9 s becomes 414 frames even
    // if the product lands just below 414.
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }
    double now() const { return world.time().clock; }
    // The ad calls of the trace so far, in order.
    std::vector<std::string> ad_calls() const {
        std::vector<std::string> out;
        for (const auto& l : trace.lines()) {
            auto at = l.find("\"call\":\"");
            if (l.find("\"event\":\"ad\"") == std::string::npos || at == std::string::npos) continue;
            // Skips the 8 characters of the key and opening quote, so the substring runs from the
            // call's first letter up to its closing quote.
            at += 8;
            out.push_back(l.substr(at, l.find('"', at) - at));
        }
        return out;
    }
    // Overwrites the script's fill time with 0, so the load is delivered by the single frame run
    // here. It leaves appopen_fill alone: with that set to false the result is null. A test that
    // wants another fill time must set it after this call.
    std::shared_ptr<AppOpenAd> load_now() {
        script.appopen_fill_after = 0;
        std::shared_ptr<AppOpenAd> held;
        mobile.load_app_open("unit", Orientation::Portrait, [&](auto ad, const std::string&) { held = ad; });
        frames(1);
        return held;
    }
    void initialise_mediation() {
        ads.initialize();
        seconds(script.ad_latency);
        // A failed ASSERT returns from this helper alone; the calling test carries on.
        ASSERT_TRUE(ads.initialized());
    }

    // Declaration order matters. The bundle holds pointers to the script, the trace, the World's
    // clock and the error stream, so they are declared before it and destroyed after it. The two
    // references below it point into the bundle and must follow it.
    World world;
    ServiceScript script;
    Trace trace;
    std::ostringstream err;
    StandInServices bundle{{.script = &script, .trace = &trace, .time = &world.time(), .diagnostics = &err}};
    StandInMobileAds& mobile = bundle.mobile_ads();
    StandInAds& ads = bundle.ads();
};

}  // namespace

TEST_F(AdsTest, AnAppOpenLoadCompletesOnceAtItsFillTimeWithAnAdOrNoFill) {
    struct Case {
        const char* name;
        bool online, fill;
        double after;
        bool expect_ad;
        const char* error;
    };
    // The error is empty exactly in the cases that yield an ad, and the offline case fails
    // although its script would fill.
    const Case cases[] = {
        {"fill", true, true, 3.0, true, ""},
        {"no fill", true, false, 2.0, false, "No fill"},
        {"offline", false, true, 1.5, false, "Network error"},
        {"at once", true, true, 0.0, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script.online = c.online;
        script.appopen_fill = c.fill;
        script.appopen_fill_after = c.after;
        // The clock runs on from case to case, so times are measured from the moment of asking.
        double asked = now();
        int calls = 0;
        double at = -1;
        std::shared_ptr<AppOpenAd> got;
        // Starts as a value no case expects, so a callback that never ran cannot pass for an empty
        // error.
        std::string error = "unset";
        mobile.load_app_open("ca-app-pub-unit", Orientation::Portrait, [&](auto ad, const std::string& e) {
            ++calls;
            at = now();
            got = ad;
            error = e;
        });
        EXPECT_EQ(calls, 0) << "never from inside the request";
        // Two seconds past the due time, so a second completion would be counted too.
        seconds(c.after + 2);
        EXPECT_EQ(calls, 1);
        // A load due at once still waits for the next frame, hence the floor of 1/60 s. The
        // tolerance is half a frame: a load due after 2.0 s must land on the frame nearest 2.0 s,
        // not on a neighbour.
        EXPECT_NEAR(at - asked, std::max(c.after, 1.0 / 60), 1.0 / 120);
        EXPECT_EQ(got != nullptr, c.expect_ad);
        EXPECT_EQ(error, c.error);
        if (got) { EXPECT_TRUE(got->can_show()); }
    }
}

// The outcome is fixed when the load is asked for. Both loads are in flight together; the first
// was asked while the script filled, the second after it stopped, so they give true and then
// false.
TEST_F(AdsTest, AScriptChangeAppliesToTheNextLoadNotToOneInFlight) {
    script.appopen_fill_after = 1;
    std::vector<bool> filled;
    auto record = [&](auto ad, const std::string&) { filled.push_back(ad != nullptr); };
    mobile.load_app_open("u", Orientation::Portrait, record);
    script.appopen_fill = false;
    mobile.load_app_open("u", Orientation::Portrait, record);
    seconds(2);
    EXPECT_EQ(filled, (std::vector<bool>{true, false}));
}

TEST_F(AdsTest, ALoadRetriedInsideItsFailureStepRunsOncePerFrameNeverInALoop) {
    script.appopen_fill = false;
    script.appopen_fill_after = 0;
    int failures = 0;
    // A std::function, because the lambda has to call itself through the captured reference. It
    // must stay alive while frames run, since the callback uses it.
    std::function<void()> load = [&] {
        mobile.load_app_open("u", Orientation::Portrait, [&](auto, const std::string&) {
            // As the app-open controller does: again at once. The cap only keeps a broken
            // timeline from hanging the test.
            if (++failures < 100) load();
        });
    };
    load();
    frames(5);
    // A load asked for during a delivery waits for the next one, even with a fill time of 0. Five
    // frames therefore give five failures; if new steps ran in the same update, the count would
    // reach the cap of 100 in the first frame.
    EXPECT_EQ(failures, 5);
}

TEST_F(AdsTest, AShownAdOpensAtTheNextDeliveryAndClosesItsCloseTimeAfterTheShow) {
    script.appopen_close_after = 7;
    auto ad = load_now();
    ASSERT_TRUE(ad);
    double opened = -1, closed = -1;
    ad->on_opened = [&] { opened = now(); };
    ad->on_closed = [&] { closed = now(); };
    // Both expected times count from the show. The ad opens one frame later, but its close is due
    // 7 s after the show, not 7 s after opening.
    double shown = now();
    ad->show();
    EXPECT_EQ(opened, -1) << "not from inside show";
    EXPECT_FALSE(ad->can_show());
    frames(1);
    EXPECT_NEAR(opened, shown + 1.0 / 60, 1e-6);
    EXPECT_TRUE(mobile.app_open_showing());
    // With the frame above this makes 415 frames, about 6.92 s after the show, so the ad must
    // still be up. The next 0.2 s adds 12 frames and crosses the 7 s mark.
    seconds(6.9);
    EXPECT_EQ(closed, -1);
    seconds(0.2);
    EXPECT_NEAR(closed, shown + 7, 1.0 / 60 + 1e-6);
    EXPECT_FALSE(mobile.app_open_showing());
    EXPECT_EQ(ad_calls(), (std::vector<std::string>{"appopen_load", "appopen_loaded", "appopen_show", "appopen_opened",
                                                    "appopen_closed"}));
}

// A negative close time sets no timer, so only close_showing ends the ad. Its return value tells
// whether an ad was on screen to close, while on_closed waits for the next update.
TEST_F(AdsTest, WithANegativeCloseTimeTheAdStaysUntilTheOverlayClosesIt) {
    script.appopen_close_after = -1;
    auto ad = load_now();
    int closed = 0;
    ad->on_closed = [&] { ++closed; };
    EXPECT_FALSE(mobile.close_showing()) << "nothing on screen yet";
    ad->show();
    seconds(60);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(mobile.app_open_showing());
    EXPECT_TRUE(mobile.close_showing());
    EXPECT_EQ(closed, 0) << "delivered with the other events, not from the click";
    frames(1);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(mobile.app_open_showing());
    EXPECT_FALSE(mobile.close_showing());
    frames(5);
    EXPECT_EQ(closed, 1);
}

TEST_F(AdsTest, ADestroyedAdFiresNothingWhereverItWasDestroyed) {
    script.appopen_close_after = 1;
    struct Case {
        const char* name;
        int frames_before_destroy;  // after show; -1: destroyed before show
    };
    // The close time is 1 s, so 10 frames (about 0.17 s) catch the ad open with its close still
    // pending, and 0 frames catch it with even the opening undelivered.
    for (Case c : {Case{"before show", -1}, Case{"before it opened", 0}, Case{"while open", 10}}) {
        SCOPED_TRACE(c.name);
        auto ad = load_now();
        std::vector<std::string> events;
        ad->on_opened = [&] { events.push_back("opened"); };
        ad->on_closed = [&] { events.push_back("closed"); };
        ad->on_failed_to_open = [&](const std::string& e) { events.push_back("failed " + e); };
        if (c.frames_before_destroy < 0) {
            ad->destroy();
            ad->show();
        } else {
            ad->show();
            frames(c.frames_before_destroy);
            ad->destroy();
        }
        // In the last case the ad has properly opened before it is destroyed. Clearing the events
        // and noting the trace length here means that only what happens after the destroy counts.
        events.clear();
        size_t lines = trace.lines().size();
        EXPECT_FALSE(ad->can_show());
        // Runs well past the 1 s close time, so a step that survived the destroy would have come
        // due.
        seconds(3);
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty vector.
        EXPECT_TRUE(events.empty()) << events.front();
        EXPECT_EQ(trace.lines().size(), lines) << trace.lines().back();
        EXPECT_FALSE(mobile.app_open_showing());
    }
}

TEST_F(AdsTest, ShowingAnAdTwiceFailsToOpenWithAReason) {
    auto ad = load_now();
    std::string failed;
    ad->on_failed_to_open = [&](const std::string& e) { failed = e; };
    ad->show();
    // The second show is reported through on_failed_to_open; the one frame below is enough to
    // deliver it.
    ad->show();
    frames(1);
    EXPECT_EQ(failed, "The ad has already been shown.");
}

TEST_F(AdsTest, TheFirstShowsAScriptFailsReportAnErrorAndChangeNothingThenTheAdOpens) {
    // A positive count fails that many shows and then lets one through: here the first two return
    // an error and the third returns an empty string, which means success. The negative value used
    // further down fails all five attempts.
    script.appopen_show_failures = 2;
    auto ad = load_now();
    int opened = 0;
    ad->on_opened = [&] { ++opened; };
    std::vector<std::string> errors;
    for (int i = 0; i < 3; ++i) {
        errors.push_back(ad->show());
        // A frame after each attempt gives a wrongly queued opening the chance to run, so the
        // count of 1 covers the failed shows as well.
        frames(1);
    }
    EXPECT_FALSE(errors[0].empty());
    EXPECT_FALSE(errors[1].empty());
    EXPECT_EQ(errors[2], "");
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(mobile.app_open_showing());

    script.appopen_show_failures = -1;
    auto never = load_now();
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(never->show().empty());
    EXPECT_TRUE(never->can_show()) << "a failed show used the ad up";
}

TEST_F(AdsTest, AShownAdTheGameLetsGoOfStillClosesFromItsButton) {
    script.appopen_close_after = -1;
    // Declared outside the block because the callback writes to it after the block has ended.
    bool closed = false;
    {
        auto ad = load_now();
        ad->on_closed = [&] { closed = true; };
        ad->show();
    }
    frames(1);
    ASSERT_TRUE(mobile.app_open_showing());
    EXPECT_TRUE(mobile.close_showing());
    frames(1);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(mobile.app_open_showing());
}

TEST_F(AdsTest, PendingStepsNeverRunAfterTheBundleIsGoneAndHeldAdsGoQuiet) {
    std::shared_ptr<AppOpenAd> held;
    int completions = 0, events = 0;
    {
        // Declared before the bundle that points to it, so the bundle is destroyed first when the
        // block ends.
        ServiceScript s;
        s.appopen_fill_after = 0;
        auto other = std::make_unique<StandInServices>(StandInSetup{.script = &s, .time = &world.time()});
        auto& m = other->mobile_ads();
        m.load_app_open("u", Orientation::Portrait, [&](auto ad, const std::string&) { held = ad; });
        other->update();
        ASSERT_TRUE(held);
        held->on_opened = [&] { ++events; };
        // Leaves an opening step pending, as no update of this bundle follows.
        held->show();
        // Five seconds keep the second load pending too, so an opening, a load and a rewarded
        // video are all outstanding when the bundle is destroyed. The counters would also catch
        // steps that the destructor ran.
        s.appopen_fill_after = 5;
        m.load_app_open("u", Orientation::Portrait, [&](auto, const std::string&) { ++completions; });
        other->ads().show_rewarded(AdNetwork::Any, [&](bool) { ++completions; });
    }
    frames(600);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(held->can_show());
    // The held ad has outlived its bundle. These calls have no result to check: they must simply
    // return without reaching into what is gone.
    held->show();
    held->destroy();
}

TEST_F(AdsTest, StepsDueTogetherRunInTheOrderTheyWereAskedAndEarlierDueTimesFirst) {
    std::vector<int> order;
    // Asked for first but due last, which separates due time from request order. The two steps at
    // 1.0 s are a tie, settled by the order of asking, and the negative delay sorts ahead of them
    // all, giving 0, 1, 2, 3.
    bundle.timeline().after(2.0, [&] { order.push_back(3); });
    bundle.timeline().after(1.0, [&] { order.push_back(1); });
    bundle.timeline().after(1.0, [&] { order.push_back(2); });
    bundle.timeline().after(-5.0, [&] { order.push_back(0); });
    seconds(3);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// Success takes the full latency: checked 0.1 s before it and again 0.1 s after. The trace shows
// the doubled request as two initialize lines but one failure, so the second call joined the
// handshake already under way, and a failed handshake does not block a later one.
TEST_F(AdsTest, MediationInitialisesAfterItsLatencyAndOfflineFailsSoTheRetryAsksAgain) {
    script.online = false;
    ads.initialize();
    ads.initialize();  // the facade asks again at once; one handshake is in flight
    seconds(script.ad_latency + 0.1);
    EXPECT_FALSE(ads.initialized());
    script.online = true;
    ads.initialize();
    seconds(script.ad_latency - 0.1);
    EXPECT_FALSE(ads.initialized());
    seconds(0.2);
    EXPECT_TRUE(ads.initialized());
    EXPECT_EQ(ad_calls(),
              (std::vector<std::string>{"initialize", "initialize", "initialize_failed", "initialize", "initialized"}));
}

TEST_F(AdsTest, ARewardedVideoReportsWatchedOrSkippedAfterPlayingAndFalseAtOnceWhenUnavailable) {
    struct Case {
        const char* name;
        bool initialised, online, watched;
        bool expect;
        double after;
        const char* outcome;
    };
    const Case cases[] = {
        {"watched", true, true, true, true, kRewardedSeconds, "rewarded_watched"},
        {"skipped", true, true, false, false, kRewardedSeconds, "rewarded_skipped"},
        {"offline", true, false, true, false, 0, "rewarded_failed"},
        {"not initialised", false, true, true, false, 0, "rewarded_failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bundle for each case, because initialisation persists and one case needs mediation
        // that was never initialised.
        StandInServices fresh({.script = &script, .trace = &trace, .time = &world.time(), .diagnostics = &err});
        // Advances the shared World but updates this case's bundle; the fixture's frames would
        // update the other one and nothing here would be delivered.
        auto step = [&](int n) {
            for (int i = 0; i < n; ++i) {
                world.step(1.f / 60);
                fresh.update();
            }
        };
        script.online = true;
        if (c.initialised) {
            fresh.ads().initialize();
            // 61 frames, just over a second, have to cover script.ad_latency. This runs online
            // even for the offline case, so that case fails for want of a connection at the show
            // and not for want of initialisation.
            step(61);
        }
        script.online = c.online;
        script.rewarded_watched = c.watched;
        int calls = 0;
        // Starts as the opposite of the expected answer, so a callback that never runs fails the
        // check.
        bool result = !c.expect;
        double asked = now(), at = -1;
        fresh.ads().show_rewarded(AdNetwork::AdMob, [&](bool done) {
            ++calls;
            result = done;
            at = now();
        });
        script.rewarded_watched = !c.watched;  // decided when asked
        // Half a second beyond the due time, which leaves room to notice a second call.
        step(static_cast<int>(c.after * 60) + 30);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(result, c.expect);
        EXPECT_NEAR(at - asked, std::max(c.after, 1.0 / 60), 1.0 / 120);
        // Works on the last trace line because nothing else is asked of the services after the
        // video.
        EXPECT_NE(trace.lines().back().find(std::string("\"call\":\"") + c.outcome + "\",\"network\":\"AdMob\""),
                  std::string::npos)
            << trace.lines().back();
    }
}

TEST_F(AdsTest, AnInterstitialShowsOnlyWhenFilledAndItsStepRunsWhenItCloses) {
    int done = 0;
    // An interstitial that is not shown drops its step instead of running it, so game code cannot
    // count on the step to continue. This differs from a rewarded video, which reports false.
    ads.show_interstitial(AdNetwork::AdMob, [&] { ++done; });
    seconds(kInterstitialSeconds + 1);
    EXPECT_EQ(done, 0) << "not initialised: nothing is shown, the step never runs";

    initialise_mediation();
    script.interstitial_fill = false;
    EXPECT_FALSE(ads.interstitial_available());
    ads.show_interstitial(AdNetwork::Chartboost, [&] { ++done; });
    seconds(kInterstitialSeconds + 1);
    EXPECT_EQ(done, 0);

    script.interstitial_fill = true;
    EXPECT_TRUE(ads.interstitial_available());
    // Two interstitials are asked for in the same frame, and both run their full time. The step
    // count rises by one since the second carries none, yet the trace must show two closings.
    ads.show_interstitial(AdNetwork::Any, [&] { ++done; });
    ads.show_interstitial(AdNetwork::SecondNetwork);  // no step at all is fine
    seconds(kInterstitialSeconds - 0.1);
    EXPECT_EQ(done, 0);
    seconds(0.2);
    EXPECT_EQ(done, 1);
    auto calls = ad_calls();
    // One for the request before initialisation and one for the unfilled request.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "interstitial_nofill"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "interstitial_closed"), 2);
}

TEST_F(AdsTest, TheBannerIsOnScreenBetweenShowAndHideAndNeverOffline) {
    ads.show_banner(BannerPosition::Top, true);
    EXPECT_TRUE(ads.banner_on_screen());
    ads.hide_banner();
    EXPECT_FALSE(ads.banner_on_screen());
    script.online = false;
    ads.show_banner(BannerPosition::Bottom, true);
    EXPECT_FALSE(ads.banner_on_screen());
    // The first line of the trace belongs to the first show_banner call, as nothing was traced
    // before it in this test.
    EXPECT_NE(trace.lines().front().find(R"("call":"show_banner","network":"","position":"top")"), std::string::npos);
}

TEST_F(AdsTest, TheConsentFormComesBackAfterEachDismissalWhileConsentIsRequired) {
    script.consent = ConsentStatus::Required;
    EXPECT_EQ(mobile.consent_status(), ConsentStatus::Unknown) << "until the information is updated";
    EXPECT_FALSE(mobile.consent_form_available());
    // The consent chain of the game: update, load, show while required, load again on dismissal.
    int shown = 0;
    std::function<void()> load = [&] {
        mobile.load_consent_form([&](std::shared_ptr<ConsentForm> form, const std::string& error) {
            // The status is read when the form arrives, not when it was asked for. This check is
            // what ends the chain once consent has been obtained.
            if (!error.empty() || mobile.consent_status() != ConsentStatus::Required) return;
            ++shown;
            form->show([&](const std::string& e) {
                // An empty error means the form was dismissed normally, and that starts the next
                // load; an error would stop the chain here.
                if (e.empty()) load();
            });
        });
    };
    std::string update_error = "unset";
    mobile.update_consent_info(false, true, [&](const std::string& e) {
        update_error = e;
        if (e.empty() && mobile.consent_form_available()) load();
    });
    seconds(script.ad_latency);
    EXPECT_EQ(update_error, "");
    EXPECT_EQ(mobile.consent_status(), ConsentStatus::Required);
    seconds(script.ad_latency);
    EXPECT_EQ(shown, 1);
    // One full turn of the loop: the form's own time on screen until its timer dismisses it, then
    // the latency of loading the next.
    seconds(kConsentFormSeconds + script.ad_latency);
    EXPECT_EQ(shown, 2);
    // Changed while the second form is up. Its dismissal still triggers a load, but the callback
    // then sees Obtained and shows nothing, so the count stays at 2. No further update is asked
    // for: once updated, the status follows the script.
    script.consent = ConsentStatus::Obtained;
    seconds(10);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(mobile.consent_status(), ConsentStatus::Obtained);

    script.consent = ConsentStatus::NotRequired;
    EXPECT_FALSE(mobile.consent_form_available());
    std::string form_error;
    // With consent not required the load still calls back, after the latency, with a null form and
    // an error. Callers must check the error before they use the form.
    mobile.load_consent_form([&](auto form, const std::string& e) {
        EXPECT_FALSE(form);
        form_error = e;
    });
    seconds(script.ad_latency);
    EXPECT_FALSE(form_error.empty());
}

TEST_F(AdsTest, AConsentUpdateOfflineReportsAnErrorAndLeavesTheStatusUnknown) {
    script.online = false;
    script.consent = ConsentStatus::Required;
    std::string error;
    mobile.update_consent_info(false, true, [&](const std::string& e) { error = e; });
    seconds(script.ad_latency);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(mobile.consent_status(), ConsentStatus::Unknown);
}

// The window's close and accept buttons over the real timers. `click_at` is seconds after the
// show; the click comes in the frame the clock reaches it, before that frame's delivery, so a
// click at the end of a video's playing time races its timer.
TEST_F(AdsTest, AButtonClosesATimedAdOrFormOnceAtTheNextDeliveryAndAVideoCountsAsWatchedOnlyFromItsEnd) {
    struct Case {
        const char* name;
        OverlayKind kind;
        double click_at;
        bool script_watched;
        bool still_up;  // the click found it on screen
        bool watched;   // what a rewarded video reports
        const char* event;
    };
    // The two videos near the end of playing time separate the rules. Closed as the time ends, the
    // click wins and reports watched although the script says skipped; half a second later the
    // timer has already reported the script's answer, and the click finds nothing. An early click
    // reports skipped although the script says watched.
    const Case cases[] = {
        {"interstitial closed early", OverlayKind::Interstitial, 0.5, true, true, false, "interstitial_closed"},
        {"interstitial clicked after its timer", OverlayKind::Interstitial, kInterstitialSeconds + 0.5, true, false,
         false, "interstitial_closed"},
        {"video closed early", OverlayKind::Rewarded, 1.0, true, true, false, "rewarded_skipped"},
        {"video closed as its playing time ends", OverlayKind::Rewarded, kRewardedSeconds, false, true, true,
         "rewarded_watched"},
        {"video clicked after its timer", OverlayKind::Rewarded, kRewardedSeconds + 0.5, false, false, false,
         "rewarded_skipped"},
        {"consent form accepted", OverlayKind::ConsentForm, 0.5, true, true, false, "consent_form_dismissed"},
        {"consent form clicked after its timer", OverlayKind::ConsentForm, kConsentFormSeconds + 0.5, true, false,
         false, "consent_form_dismissed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInServices fresh({.script = &script, .trace = &trace, .time = &world.time(), .diagnostics = &err});
        // Hides the fixture's frames on purpose, so that this case's bundle is the one updated.
        auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) {
                world.step(1.f / 60);
                fresh.update();
            }
        };
        script.online = true;
        script.consent = ConsentStatus::Required;
        script.rewarded_watched = c.script_watched;
        fresh.ads().initialize();
        fresh.mobile_ads().update_consent_info(false, false, nullptr);
        // The cast drops any fraction of a frame, so two extra frames make sure the latency has
        // passed.
        frames(static_cast<int>(script.ad_latency * 60) + 2);
        std::shared_ptr<ConsentForm> form;
        fresh.mobile_ads().load_consent_form([&](auto f, const std::string&) { form = f; });
        frames(static_cast<int>(script.ad_latency * 60) + 2);
        ASSERT_TRUE(fresh.ads().initialized());
        ASSERT_TRUE(form);

        auto count = [&] {
            auto calls = ad_calls();
            return std::count(calls.begin(), calls.end(), c.event);
        };
        // The trace is shared by all the cases, and several expect the same event, so the check
        // compares the count with its value before the show.
        auto before = count();
        int closes = 0;
        bool watched = !c.watched;
        std::string error = "unset";
        if (c.kind == OverlayKind::Interstitial) fresh.ads().show_interstitial(AdNetwork::AdMob, [&] { ++closes; });
        if (c.kind == OverlayKind::Rewarded)
            fresh.ads().show_rewarded(AdNetwork::AdMob, [&](bool w) { ++closes, watched = w; });
        if (c.kind == OverlayKind::ConsentForm) form->show([&](const std::string& e) { ++closes, error = e; });

        double click = now() + c.click_at;
        for (;;) {
            world.step(1.f / 60);
            // Leaves after the clock has moved but before the update. With the click at the end of
            // the video's playing time, its timer is then due but not yet delivered, which is the
            // race this case needs.
            if (now() >= click) break;
            fresh.update();
        }
        EXPECT_EQ(fresh.close_overlay(c.kind), c.still_up);
        // The first click either queued a close or found nothing on screen, so a second in the
        // same frame must be refused; otherwise the overlay could be closed twice.
        EXPECT_FALSE(fresh.close_overlay(c.kind)) << "a second click asked again";
        if (c.still_up) { EXPECT_EQ(closes, 0) << "closed from inside the click, not at the delivery"; }
        // Delivers the close the click asked for. Where the timer came first, the callback has
        // already run and this update must add nothing.
        fresh.update();
        EXPECT_EQ(closes, 1);
        // Has to outlast whatever was left of the timer when the click came, or a second close
        // would go unnoticed; keep that in mind when changing the playing times.
        frames(5 * 60);
        EXPECT_EQ(closes, 1) << "its timer closed it again";
        EXPECT_EQ(count() - before, 1);
        if (c.kind == OverlayKind::Rewarded) { EXPECT_EQ(watched, c.watched); }
        if (c.kind == OverlayKind::ConsentForm) { EXPECT_EQ(error, ""); }
    }
}
