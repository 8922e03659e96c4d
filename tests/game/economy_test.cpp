/*
 * Checks how purchases and watched videos change the stored balance, income and unlock state, and
 * how coins and the haptics switch affect vibration. Most tests seed the prefs, attach a component
 * to a named object, let time run so that it starts, then act and compare prefs, labels and active
 * states. Seeding comes first where a component reads its state at start, and ads need
 * initialising and some time before a video can be shown. The last test leaves the shared fixture
 * and runs two separate worlds on one SQLite file, so only stored values can carry over.
 */
#include <climits>
#include <filesystem>
#include <functional>
#include <sstream>

#include "engine/services/store.hpp"

#include "engine/ui.hpp"
#include "fixture.hpp"
#include "game/economy/coin_lock.hpp"
#include "game/economy/coin_unlock.hpp"
#include "game/economy/coin_wallet.hpp"
#include "game/economy/rewarded_video_ads_single.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/keys.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::GameTest;

namespace {

// The lock object's name is also its prefs key: a purchase stores 1 under lock_glass_3. Renaming
// the object would therefore lose sight of an earlier purchase.
class CoinLockTest : public GameTest {
protected:
    // A lock named "lock_glass_3" over an item, with a notice and a balance label.
    CoinLock* make_lock() {
        Object* label = world.create_object("balance");
        label->add_component<Text>();
        Object* notice = world.create_object("notice");
        // The notice starts hidden, so finding it active later can only come from a refused
        // purchase.
        notice->set_active(false);
        lock = world.create_object("lock_glass_3");
        auto* u = lock->add_component<CoinLock>();
        u->coinTxt = label->ref();
        u->not_enough_coins_panel = notice->ref();
        return u;
    }
    // Null until make_lock() runs, so a test has to call that before it uses the pointer.
    Object* lock = nullptr;
};

}  // namespace

// The price check includes equality: 50 coins buy a lock that costs 50.
TEST_F(CoinLockTest, APriceEqualToTheBalanceOpensTheLockAndLeavesZero) {
    prefs().set_int("totalbalance", 50);
    auto* u = make_lock();
    // The lock gets a few frames to start before it is clicked.
    run(0.1);
    u->clickUnlock(50);
    EXPECT_EQ(prefs().get_int("totalbalance"), 0);
    EXPECT_EQ(prefs().get_int("lock_glass_3"), 1);
    EXPECT_FALSE(lock->active_self());
    EXPECT_EQ(world.find_any("balance")->get_component<Text>()->text, "0");
}

TEST_F(CoinLockTest, ABalanceOneShortShowsTheNoticeForFourTenthsAndChangesNothing) {
    prefs().set_int("totalbalance", 49);
    auto* u = make_lock();
    run(0.1);
    u->clickUnlock(50);
    Object* notice = world.find_any("notice");
    EXPECT_TRUE(notice->active_self());
    // The two checks at 0.35 s and 0.45 s enclose the 0.4 s for which the notice stays up.
    run(0.35);
    EXPECT_TRUE(notice->active_self());
    run(0.1);
    EXPECT_FALSE(notice->active_self());
    EXPECT_EQ(prefs().get_int("totalbalance"), 49);
    EXPECT_EQ(prefs().get_int("lock_glass_3"), 0);
    EXPECT_TRUE(lock->active_self());
}

TEST_F(CoinLockTest, ABoughtLockIsOpenAtTheNextStart) {
    // The pref is stored before the lock exists, because the lock reads it when it starts.
    prefs().set_int("lock_glass_3", 1);
    make_lock();
    run(0.05);
    EXPECT_FALSE(lock->active_self());
}

TEST_F(GameTest, AVideoLockOpensOnlyForWatchedUnderANonEmptyIdentifier) {
    struct Case {
        std::string id;
        // The stored word is compared with its case, so "watched" in lower case leaves the lock
        // closed.
        std::string stored;
        bool open;
    } cases[] = {{"glass_video", "Watched", true}, {"glass_video", "watched", false}, {"", "Watched", false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.id + "=" + c.stored);
        prefs().set_string(c.id, c.stored);
        Object* item = world.create_object("item");
        auto* button = item->add_component<Button>();
        button->interactable = false;
        Object* overlay = world.create_object("overlay");
        auto* cu = overlay->add_component<CoinUnlock>();
        cu->rewardUniqID = c.id;
        cu->parentButton = Ref<Button>(button);
        run(0.05);
        // Opening has two effects that must go together: the overlay disappears and the button
        // under it accepts presses.
        EXPECT_EQ(!overlay->active_self(), c.open);
        EXPECT_EQ(button->interactable, c.open);
        world.destroy(item);
        world.destroy(overlay);
        prefs().set_string(c.id, "");
        run(0.05);
    }
}

TEST_F(GameTest, WatchedIncomeVideosTripleTheIncomeAndTheLabelFollows) {
    prefs().set_int("income", 4);
    // No reference to the label is handed to the component; the object name is the only link
    // between them, so it must stay as it is.
    Object* label = world.create_object("totalamounttext");
    label->add_component<Text>();
    Object* button = world.create_object("incomebutton");
    auto* r = button->add_component<RewardedVideoAdsSingle>();
    sv->services().ads->initialize();
    // A video can be shown only after this wait.
    run(2);  // mediation initialises
    r->ShowRewardedVideo();
    // The reward arrives some time after the call, so the income is read only once the video has
    // had time to end.
    run(4);
    EXPECT_EQ(prefs().get_int("income"), 12);
    EXPECT_EQ(label->get_component<Text>()->text, "12");
    r->ShowRewardedVideo();
    run(4);
    EXPECT_EQ(prefs().get_int("income"), 36);
    EXPECT_EQ(label->get_component<Text>()->text, "36");
    EXPECT_TRUE(trace.has_log("reward giveen"));

    // The video now ends unwatched. A reward given anyway would raise 36 to 108.
    script.rewarded_watched = false;
    r->ShowRewardedVideo();
    run(4);
    EXPECT_EQ(prefs().get_int("income"), 36);
}

TEST_F(GameTest, AWatchedItemVideoUnlocksForGood) {
    Object* overlay = world.create_object("overlay");
    auto* r = overlay->add_component<RewardedVideoAdsSingle>();
    // With isincome off, a watched video leaves the income alone; it stores "Watched" under
    // rewardUniqID and hides the component's own object.
    r->isincome = false;
    r->rewardUniqID = "plate_video";
    sv->services().ads->initialize();
    run(2);
    r->ShowRewardedVideo();
    run(4);
    EXPECT_FALSE(overlay->active_self());
    EXPECT_EQ(prefs().get_string("plate_video"), "Watched");
}

TEST_F(GameTest, GrowingTalliesStopAtTheLargest32BitValue) {
    prefs().set_int("income", 4);
    Object* label = world.create_object("totalamounttext");
    label->add_component<Text>();
    auto* r = world.create_object("incomebutton")->add_component<RewardedVideoAdsSingle>();
    run(2);
    // CompleteMethod is called directly, so no ads are needed. After 18 triplings 4 has become
    // 1,549,681,956, which still fits; the 19th would give 4,649,045,868 and must stop at INT_MAX.
    for (int i = 0; i < 19; ++i) r->CompleteMethod(true);
    EXPECT_EQ(prefs().get_int("income"), INT_MAX);

    prefs().set_int("counter", INT_MAX - 2);
    auto* coins = world.create_object("coins")->add_component<CoinWallet>();
    coins->addcoin(5);
    EXPECT_EQ(prefs().get_int("counter"), INT_MAX);
    EXPECT_EQ(saturating_add(INT_MAX, 100), INT_MAX);
    // The product is 2^32, whose low 32 bits are all zero. A check that only looked for a negative
    // result would miss this overflow.
    EXPECT_EQ(saturating_mul(1 << 20, 1 << 12), INT_MAX);
}

TEST_F(GameTest, AddingCoinsGivesASoftPulseUnlessHapticsAreOff) {
    auto* coins = world.create_object("coins")->add_component<CoinWallet>();
    coins->addcoin(5);
    EXPECT_EQ(count_haptics("soft"), 1u);
    EXPECT_EQ(prefs().get_int("counter"), 5);
    // The wallet is given no reference to the manager; switching the world's shared instance is
    // enough to silence it.
    VibrationManager::Instance(world).isVibrate = false;
    coins->addcoin(5);
    EXPECT_EQ(count_haptics("soft"), 1u);
}

TEST_F(GameTest, TheHapticsSwitchSilencesOnlyTheGatedPresets) {
    auto& v = VibrationManager::Instance(world);
    v.isVibrate = false;
    v.SoftVibration();
    v.LightVibration();
    v.MediumVibration();
    v.HeavyVibration();
    v.FailureVibration();
    v.TransientHaptic();
    v.ContinueVibration(1, 1, 1);
    v.StopVibration();
    v.PlayAHAP(3);
    // The count covers haptics of every kind, so none of the nine calls above may leave a trace.
    EXPECT_EQ(trace.count("haptic"), 0u);
    // Selection and StopContinueVibration ignore the switch, whereas StopVibration above obeys it.
    v.SelectionVibration();
    v.StopContinueVibration();
    EXPECT_EQ(count_haptics("selection"), 1u);
    EXPECT_EQ(count_haptics("stop"), 1u);
    v.isVibrate = true;
    v.SoftVibration();
    v.HeavyVibration();
    v.TransientHaptic();
    // The total is the two ungated calls made while the switch was off plus the three made after
    // it came back on.
    EXPECT_EQ(trace.count("haptic"), 5u);
}

// This is a plain TEST without the fixture, so it calls register_all and builds its own services
// and world.
TEST(LockRestart, ABoughtLockAndAWatchedVideoLockStayOpenAfterARestartOnTheSameStore) {
    register_all();
    // The process id keeps test processes that run at the same time out of each other's store.
    auto dir = std::filesystem::temp_directory_path() / ("morsel_locks_" + std::to_string(::getpid()));
    // A leftover file from an earlier run could already hold the unlocks and make the test pass
    // for the wrong reason.
    std::filesystem::remove_all(dir);
    const auto file = dir / "prefs.sqlite";
    // Everything a launch creates is local to it and gone when it returns, which stands for
    // closing the game. The world is declared after the services, so it is destroyed while they
    // still exist.
    auto launch = [&](const std::function<void(World&, Object & lock, Object & video)>& play) {
        ServiceScript script;
        std::ostringstream diagnostics;
        StandInServices sv({.script = &script, .prefs = open_sqlite_store(file), .diagnostics = &diagnostics});
        World w;
        sv.set_time(&w.time());
        w.set_services(&sv.services());
        sv.services().ads->initialize();
        Object* lock = w.create_object("lock_table_2");
        lock->add_component<CoinLock>()->not_enough_coins_panel = w.create_object("notice")->ref();
        Object* video = w.create_object("video_overlay");
        auto* r = video->add_component<RewardedVideoAdsSingle>();
        r->isincome = false;
        r->rewardUniqID = "wall_video_1";
        for (int i = 0; i < 90; ++i) sv.update(), w.step_frames(1);  // mediation initialises
        play(w, *lock, *video);
        // The video started in play needs these frames to finish and store its reward before the
        // launch ends.
        for (int i = 0; i < 300; ++i) sv.update(), w.step_frames(1);
    };
    launch([&](World& w, Object& lock, Object& video) {
        w.services().prefs->set_int("totalbalance", 80);
        lock.get_component<CoinLock>()->clickUnlock(50);
        video.get_component<RewardedVideoAdsSingle>()->ShowRewardedVideo();
    });
    // Nothing is bought or watched this time. The objects have already run 90 frames, so their
    // state comes from what they read at start.
    launch([&](World&, Object& lock, Object& video) {
        EXPECT_FALSE(lock.active_self()) << "the bought lock is open at start";
        EXPECT_FALSE(video.active_self()) << "the watched video lock is open at start";
    });
    // 80 - 50 leaves 30, which also shows that the second launch did not charge for the lock
    // again.
    EXPECT_EQ(open_sqlite_store(file)->get_int("totalbalance"), 30);
    std::filesystem::remove_all(dir);
}
