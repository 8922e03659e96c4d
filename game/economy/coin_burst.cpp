#include "game/economy/coin_burst.hpp"

#include <algorithm>
#include <cmath>

#include "engine/tween.hpp"
#include "game/economy/move_coin_script.hpp"
#include "game/feedback/screen_point.hpp"
#include "game/keys.hpp"

namespace morsel::game {

namespace {

// Where each coin of a burst hops to before it flies, in pixels from the mouth (y up): a fan, so
// the coins read as several and not one. Fixed, so a burst never draws on the game's random.
constexpr float kHop[][2] = {{0, 110}, {-70, 90}, {70, 95}, {-35, 140}, {40, 130}};

}  // namespace

void CoinBurst::on_start() {
    stored = landed = read_named_int(world(), key);
    shown = static_cast<float>(landed);
    write_label();
}

void CoinBurst::on_frame_tick() {
    int now = read_named_int(world(), key);
    if (now > stored) {
        launch(now - stored);
    } else if (now < stored) {
        // Spent: the player must see the price go at once; coins still flying count for nothing.
        flights_.clear();
        landed = now;
        shown = static_cast<float>(now);
    }
    stored = now;

    // A coin is gone once MoveCoinScript has shrunk it into the target: its share has arrived.
    for (auto it = flights_.begin(); it != flights_.end();) {
        if (it->coin) {
            ++it;
            continue;
        }
        landed += it->share;
        it = flights_.erase(it);
        punch();
    }
    if (shown < static_cast<float>(landed)) {
        float gap = static_cast<float>(landed) - shown;
        float rate = std::max(gap, 4.f) / std::max(countSeconds, 0.01f);
        shown = std::min(static_cast<float>(landed), shown + rate * world().time().delta);
    } else {
        shown = static_cast<float>(landed);
    }
    write_label();
}

// The number swells a little as each coin lands, so the eye goes to it.
void CoinBurst::punch() {
    Text* t = label.get();
    if (!t) return;
    Ref<Object> o = t->object().ref();
    auto& tw = world().tweens();
    tw.kill_target(o);
    t->object().set_local_scale({1, 1, 1});
    tw.scale(o, {1.2f, 1.2f, 1}, 0.08f, {.loops = 2, .loop_type = LoopType::Yoyo});
}

void CoinBurst::write_label() {
    Text* t = label.get();
    if (!t) return;
    std::string want = std::to_string(static_cast<long long>(std::floor(shown)));
    if (t->text != want) t->text = want;
}

void CoinBurst::launch(int amount) {
    Object* to = target.get();
    auto* to_rect = to ? to->get_component<UiElement>() : nullptr;
    auto start = from ? screen_of(world(), *from) : std::nullopt;
    if (!to_rect || !start) {
        landed += amount;  // nowhere to fly: count straight away
        return;
    }
    int n = std::clamp(amount, 1, std::clamp(maxCoins, 1, 5));
    ScreenRect goal = to_rect->screen_rect();
    // A UI element is drawn at its rect moved by its world position (y up), so a coin with the
    // target's rect and a zero position under the target sits exactly on it.
    Vec3 base = to->position();
    Vec3 at{base.x + start->first - goal.center_x(), base.y - (start->second - goal.center_y()), 0};
    auto& tw = world().tweens();
    for (int i = 0; i < n; ++i) {
        Object* c = world().instantiate_template(coinTemplate, &object());
        if (!c) {
            landed += amount;
            return;
        }
        if (auto* img = c->get_component<UiElement>()) {
            img->rect_x = to_rect->rect_x, img->rect_y = to_rect->rect_y;
            img->rect_w = to_rect->rect_w, img->rect_h = to_rect->rect_h;
        }
        c->set_position(at);
        c->set_local_scale({0, 0, 0});
        Ref<Object> coin = c->ref();
        Ref<Object> dest = to->ref();
        Vec3 hop{at.x + kHop[i][0], at.y + kHop[i][1], 0};
        float delay = 0.07f * static_cast<float>(i);
        tw.scale(coin, {0.8f, 0.8f, 0.8f}, 0.2f, {.ease = Ease::OutBack, .delay = delay});
        tw.move(coin, hop, 0.2f, {.ease = Ease::OutQuad, .delay = delay, .on_complete = [coin, dest] {
                                      if (auto* m = coin ? coin->get_component<MoveCoinScript>() : nullptr)
                                          m->moveCoin(dest);
                                  }});
        int share = amount / n + (i == 0 ? amount % n : 0);
        flights_.push_back({coin, share});
    }
}

void register_CoinBurst() {
    registry()
        .add<CoinBurst>("CoinBurst")
        .field("label", &CoinBurst::label)
        .field("key", &CoinBurst::key)
        .field("from", &CoinBurst::from)
        .field("target", &CoinBurst::target)
        .field("coinTemplate", &CoinBurst::coinTemplate)
        .field("maxCoins", &CoinBurst::maxCoins)
        .field("countSeconds", &CoinBurst::countSeconds)
        .state("landed", &CoinBurst::landed)
        .error_check([](const CoinBurst& b, std::vector<std::string>& e) {
            if (!b.label) e.push_back("label: no text to count the balance in");
            if (b.key.empty()) e.push_back("key: no store key to show");
            if (!b.target) e.push_back("target: nowhere for the coins to fly");
        });
}

}  // namespace morsel::game
