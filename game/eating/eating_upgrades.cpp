// Money during the meal: the pay per bite, the two upgrades (mouth capacity, chew speed), the looks
// of their buttons and the not-enough-coins panel. Capacity and speed are not persisted.
// Runs in the physics tick (button looks), at each bite, on button presses and a delayed call.
// The looks are written only when they change; see ShownLook.
#include <climits>
#include <string>

#include "engine/components.hpp"
#include "engine/ui.hpp"
#include "game/eating/eating_controller.hpp"
#include "game/keys.hpp"

namespace morsel::game {

namespace {

enum class Look { Available, Maxed, Locked };

void set_child(Object* button, size_t i, bool on) {
    if (Object* c = button->child(i)) c->set_active(on);
}

void set_button(Object* button, bool on) {
    if (auto* b = button->get_component<Button>()) b->set_enabled(on);
}

void apply(const Ref<Object>& ref, Look look) {
    Object* b = ref.get();
    if (!b) return;
    switch (look) {
        case Look::Available:
            set_button(b, true);
            set_child(b, 0, false);
            set_child(b, 1, false);
            set_child(b, 2, true);
            break;
        case Look::Maxed:
            set_button(b, false);
            set_child(b, 0, true);
            set_child(b, 1, true);
            set_child(b, 2, false);
            break;
        case Look::Locked:
            set_button(b, false);
            set_child(b, 0, true);
            break;
    }
}

// Writes the look unless the refresh already put it there.
template <class Shown>
void refresh(const Ref<Object>& ref, Look look, Shown& shown) {
    if (shown.look == static_cast<int>(look) && shown.button == ref.id()) return;
    apply(ref, look);
    shown = {ref.id(), static_cast<int>(look)};
}

void set_text(const Ref<Text>& t, const std::string& s) {
    if (t) t->text = s;
}

int minus(int balance, int price) { return saturating_add(balance, price == INT_MIN ? INT_MAX : -price); }

}  // namespace

void EatingController::addBalance() {
    int balance = saturating_add(read(world(), keys::totalbalance), read(world(), keys::income));
    write(world(), keys::totalbalance, balance);
    set_text(totalbalancetext, std::to_string(balance));
}

void EatingController::bite_lock() {
    if (mouthcapacityfloat < 10) {
        apply(inccapacitybutton, Look::Locked);
        capacity_look_ = {};
    }
    if (mouthchewspeedval <= 9) {
        apply(incspeedbutton, Look::Locked);
        speed_look_ = {};
    }
}

void EatingController::checkCapacityndSpeed() {
    int balance = read(world(), keys::totalbalance);
    if (mouthcapacityfloat >= 10)
        refresh(inccapacitybutton, Look::Maxed, capacity_look_);
    else if (balance > 11)
        refresh(inccapacitybutton, Look::Available, capacity_look_);
    if (mouthchewspeedval > 9)
        refresh(incspeedbutton, Look::Maxed, speed_look_);
    else if (balance > 7)
        refresh(incspeedbutton, Look::Available, speed_look_);
}

void EatingController::disableDECPanel() { show(notEnoughCoins, false); }

// Pays `price` from the balance when it covers it; else shows the notice for 0.6 s. The click
// sounds either way.
bool EatingController::pay(int price) {
    int balance = read(world(), keys::totalbalance);
    bool short_of_money = balance < price;
    if (short_of_money) {
        show(notEnoughCoins, true);
        invoke("disableDECPanel", 0.6f);
    } else {
        show(notEnoughCoins, false);
    }
    if (click) click->play();
    if (short_of_money) return false;
    balance = minus(balance, price);
    write(world(), keys::totalbalance, balance);
    set_text(totalbalancetext, std::to_string(balance));
    return true;
}

void EatingController::increaseCapacity(int price) {
    if (!pay(price)) return;
    if (mouthcapacityfloat >= 10) return;
    mouthcapacityfloat += 1;
    incfator = 1.f / mouthcapacityfloat;
    Object* b = inccapacitybutton.get();
    int level = static_cast<int>(mouthcapacityfloat);
    if (!b || level < 4 || level > 9) return;
    capacity_look_ = {};
    set_button(b, false);
    set_child(b, 0, true);
    set_child(b, 1, level == 9);
    set_child(b, 2, level != 9);
    set_text(capacitycountertext, std::to_string(level));
}

void EatingController::increaseChewSpeed(int price) {
    if (!pay(price)) return;
    if (mouthchewspeedval > 9) return;
    mouthchewspeedval += 2;
    apply(incspeedbutton, Look::Locked);
    speed_look_ = {};
    // The gain over the base speed 4, in percent.
    switch (mouthchewspeedval) {
        case 6: set_text(speedcountertext, "50"); break;
        case 8: set_text(speedcountertext, "100"); break;
        case 10: set_text(speedcountertext, "150"); break;
        default: break;
    }
}

}  // namespace morsel::game
