// The pay per bite, the two upgrades, their button looks and the not-enough-coins panel.
#include <climits>
#include <random>

#include "eating_fixture.hpp"

using namespace morsel;
using namespace morsel::game;
using morsel::game::testing::MealTest;

namespace {

struct LookSeen {
    bool enabled, c0, c1, c2;
    bool operator==(const LookSeen&) const = default;
};
std::ostream& operator<<(std::ostream& os, const LookSeen& l) {
    return os << "{button " << l.enabled << ", children " << l.c0 << l.c1 << l.c2 << "}";
}
LookSeen look_of(const Ref<Object>& b) {
    return {b->get_component<Button>()->enabled(), b->child(0)->active_self(), b->child(1)->active_self(),
            b->child(2)->active_self()};
}
constexpr LookSeen kAvailable{true, false, false, true};
constexpr LookSeen kMaxed{false, true, true, false};

}  // namespace

TEST_F(MealTest, AnUpgradeIsOfferedFromTwelveForCapacityAndFromEightForSpeed) {
    struct Case {
        int balance;
        bool capacity, speed;
    } cases[] = {{7, false, false}, {8, false, true}, {11, false, true}, {12, true, true}};
    for (auto c : cases) {
        SCOPED_TRACE(c.balance);
        for (auto* r : std::vector<Object*>(world.roots().begin(), world.roots().end())) world.destroy(r);
        frame();
        build();
        prefs().set_int("totalbalance", c.balance);
        open();
        run(0.05);
        EXPECT_EQ(look_of(meal->inccapacitybutton) == kAvailable, c.capacity);
        EXPECT_EQ(look_of(meal->incspeedbutton) == kAvailable, c.speed);
    }
}

TEST_F(MealTest, SevenCapacityPurchasesReachTenWithTheCounterEndingAtNineAndThenTheButtonIsMaxed) {
    build();
    prefs().set_int("totalbalance", 100);
    open();
    for (int bought = 1; bought <= 7; ++bought) {
        SCOPED_TRACE(bought);
        meal->increaseCapacity(12);
        int capacity = 3 + bought;
        EXPECT_EQ(meal->mouthcapacityfloat, static_cast<float>(capacity));
        EXPECT_FLOAT_EQ(meal->incfator, 1.f / static_cast<float>(capacity));
        EXPECT_EQ(prefs().get_int("totalbalance"), 100 - 12 * bought);
        EXPECT_EQ(meal->totalbalancetext->text, std::to_string(100 - 12 * bought));
        // Up to 8 the price stays shown; at 9 the maxed mark replaces it.
        // At 10 the look stays as it was.
        bool nine = capacity >= 9;
        EXPECT_EQ(look_of(meal->inccapacitybutton), (LookSeen{false, true, nine, !nine}));
        EXPECT_EQ(meal->capacitycountertext->text, std::to_string(std::min(capacity, 9)));
    }
    run(0.05);
    EXPECT_EQ(look_of(meal->inccapacitybutton), kMaxed);
    // At the cap a purchase still takes the price and changes nothing else.
    meal->increaseCapacity(12);
    EXPECT_EQ(prefs().get_int("totalbalance"), 4);
    EXPECT_EQ(meal->mouthcapacityfloat, 10);
    EXPECT_EQ(meal->capacitycountertext->text, "9");
}

TEST_F(MealTest, ThreeSpeedPurchasesShowFiftyHundredAndHundredFiftyAndLockTheButtonUntilTheNextStep) {
    build();
    prefs().set_int("totalbalance", 30);
    open();
    const char* texts[] = {"50", "100", "150"};
    for (int bought = 1; bought <= 3; ++bought) {
        SCOPED_TRACE(bought);
        meal->increaseChewSpeed(8);
        EXPECT_EQ(meal->mouthchewspeedval, 4 + 2 * bought);
        EXPECT_EQ(meal->speedcountertext->text, texts[bought - 1]);
        LookSeen l = look_of(meal->incspeedbutton);
        EXPECT_FALSE(l.enabled);
        EXPECT_TRUE(l.c0);
        run(0.05);
        EXPECT_EQ(look_of(meal->incspeedbutton), bought < 3 ? kAvailable : kMaxed);
    }
    EXPECT_EQ(prefs().get_int("totalbalance"), 6);
}

TEST_F(MealTest, ARefusedPurchaseShowsThePanelForSixTenthsPlaysTheClickAndChangesNothing) {
    build();
    prefs().set_int("totalbalance", 5);
    open();
    meal->increaseCapacity(12);
    EXPECT_TRUE(meal->notEnoughCoins->active_self());
    EXPECT_EQ(plays("click"), 1);
    run(0.3);
    meal->increaseChewSpeed(8);  // again within the 0.6 s: the first hide still ends it
    EXPECT_EQ(plays("click"), 2);
    run(0.25);
    EXPECT_TRUE(meal->notEnoughCoins->active_self());
    run(0.1);
    EXPECT_FALSE(meal->notEnoughCoins->active_self());
    EXPECT_EQ(prefs().get_int("totalbalance"), 5);
    EXPECT_EQ(meal->mouthcapacityfloat, 3);
    EXPECT_EQ(meal->mouthchewspeedval, 4);
    run(0.4);
    EXPECT_FALSE(meal->notEnoughCoins->active_self());
}

TEST_F(MealTest, EightBitesAtIncomeFourPayThirtyTwoAndFortyCoins) {
    build();
    prefs().set_int("totalbalance", 10);
    prefs().set_int("counter", 3);
    open();
    meal->incfator = 0;
    for (int i = 0; i < 8; ++i) {
        bite(piece(i));
        run(1.9);
    }
    EXPECT_EQ(prefs().get_int("totalbalance"), 42);
    EXPECT_EQ(prefs().get_int("counter"), 43);
    EXPECT_EQ(meal->totalbalancetext->text, "42");
}

TEST_F(MealTest, TheBalanceStopsAtTheLargestIntInsteadOfWrappingNegative) {
    build();
    prefs().set_int("totalbalance", INT_MAX - 2);
    open();
    bite(piece(0));
    EXPECT_EQ(prefs().get_int("totalbalance"), INT_MAX);
    EXPECT_EQ(meal->totalbalancetext->text, std::to_string(INT_MAX));
}

TEST_F(MealTest, ABiteLocksBothUpgradesUntilTheNextPhysicsStepFindsTheMoney) {
    build();
    prefs().set_int("totalbalance", 50);
    open();
    run(0.05);
    ASSERT_EQ(look_of(meal->inccapacitybutton), kAvailable);
    press_on(*piece(0));
    piece(0)->set_position(kMouth);
    while (!meal->oclosetomouth) frame();
    release();  // the bite comes after this frame's physics steps: the lock holds until the next
    EXPECT_FALSE(meal->inccapacitybutton->get_component<Button>()->enabled());
    EXPECT_TRUE(meal->inccapacitybutton->child(0)->active_self());
    EXPECT_FALSE(meal->incspeedbutton->get_component<Button>()->enabled());
    run(0.05);
    EXPECT_EQ(look_of(meal->inccapacitybutton), kAvailable);
    EXPECT_EQ(look_of(meal->incspeedbutton), kAvailable);
}

// The refresh writes a button only when its look changes; one that missed a change would leave
// the button stale. After every physics step each button must show what the rules make of the
// look it had before the step, whatever changed in between: the balance, a purchase (at price 0
// the look changes while the balance does not), or the capacity and speed themselves.
TEST_F(MealTest, EveryPhysicsStepGivesEachUpgradeButtonTheLookTheRulesMakeOfItsLookBefore) {
    build();
    prefs().set_int("totalbalance", 0);
    auto rule = [](LookSeen before, bool maxed, bool offered) {
        return maxed ? kMaxed : offered ? kAvailable : before;
    };
    LookSeen capacity_before = look_of(meal->inccapacitybutton), speed_before = look_of(meal->incspeedbutton);
    int steps = 0;
    probe->step = [&] {
        if (!meal->active_and_enabled()) return;  // the view is not open yet: nothing refreshes
        int balance = prefs().get_int("totalbalance");
        SCOPED_TRACE(::testing::Message() << "step " << steps << ", balance " << balance << ", capacity "
                                          << meal->mouthcapacityfloat << ", speed " << meal->mouthchewspeedval);
        EXPECT_EQ(look_of(meal->inccapacitybutton),
                  rule(capacity_before, meal->mouthcapacityfloat >= 10, balance > 11));
        EXPECT_EQ(look_of(meal->incspeedbutton), rule(speed_before, meal->mouthchewspeedval > 9, balance > 7));
        capacity_before = look_of(meal->inccapacitybutton);
        speed_before = look_of(meal->incspeedbutton);
        ++steps;
    };
    open();
    std::mt19937 rng(19);
    for (int round = 0; round < 400; ++round) {
        switch (rng() % 5) {
            case 0: prefs().set_int("totalbalance", static_cast<int>(rng() % 30)); break;
            case 1: meal->increaseCapacity(rng() % 2 ? 12 : 0); break;
            case 2: meal->increaseChewSpeed(rng() % 2 ? 8 : 0); break;
            case 3:
                meal->mouthcapacityfloat = static_cast<float>(3 + rng() % 8);
                meal->mouthchewspeedval = static_cast<int>(4 + rng() % 7);
                break;
            default: break;  // nothing changes: the look must still hold
        }
        capacity_before = look_of(meal->inccapacitybutton);
        speed_before = look_of(meal->incspeedbutton);
        for (int seen = steps, i = 0; steps == seen && i < 10; ++i) frame();
    }
    EXPECT_GE(steps, 400);
}
