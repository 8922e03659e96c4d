/*
 * Two triggers lead to burst(): on_enable() pops the element in and bursts, and on_frame_tick()
 * watches the scale until it first reaches full size. burst() places copies of the template around
 * the element's centre and hands each to four tweens; the fade's completion destroys the copy, so
 * nothing here keeps a list of them.
 */
#include "game/feedback/sparkle_burst.hpp"

#include <algorithm>
#include <cmath>

#include "engine/tween.hpp"
#include "engine/ui.hpp"

namespace morsel::game {

void SparkleBurst::on_enable() {
    if (!onShow) return;
    // Whatever scale the object has when enabled is the size the pop grows back to.
    Vec3 full = object().local_scale();
    object().set_local_scale({full.x * popFrom, full.y * popFrom, full.z});
    world().tweens().scale(object().ref(), full, 0.35f, {.ease = Ease::OutBack});
    burst();
}

void SparkleBurst::on_frame_tick() {
    if (!onLand || landed_) return;
    // Just under 1, so a tween that stops a rounding error short still counts. landed_ is not
    // reset here, so a landing bursts once even if the object is enabled again.
    if (object().local_scale().x < 0.999f) return;
    landed_ = true;
    burst();
}

void SparkleBurst::burst() {
    auto* self = get_component<UiElement>();
    if (!self) return;
    ++bursts;
    // Centred on the element as it will be once grown, whatever its scale is now.
    float cx = self->rect_x + self->rect_w * 0.5f, cy = self->rect_y + self->rect_h * 0.5f;
    Vec3 off = object().position();
    // Rect y and position y run in opposite directions, hence the minus here and the plus for
    // rect_y below.
    cx += off.x, cy -= off.y;
    // On the element's parent and after it, so they draw over it and its neighbours but do not
    // grow and spin with it.
    Object* holder = object().parent() ? object().parent() : &object();
    auto& tw = world().tweens();
    int n = std::clamp(count, 1, 24);
    for (int i = 0; i < n; ++i) {
        Object* s = world().instantiate_template(sparkleTemplate, holder);
        if (!s) return;
        auto* img = s->get_component<UiElement>();
        if (!img) {
            world().destroy(s);
            return;
        }
        // Alternate near and far, big and small, so the ring twinkles instead of marching.
        bool far = i % 2 == 0;
        float size = img->rect_w * (far ? 1.f : 0.7f);
        Vec3 at = s->position();
        img->rect_w = img->rect_h = size;
        // The copy's own position is taken back out, since it adds to the rect. With cx 300, size
        // 40 and at.x 10, rect_x is 270, and 270 + 10 + 20 puts the centre back at 300.
        img->rect_x = cx - size * 0.5f - at.x;
        img->rect_y = cy - size * 0.5f + at.y;
        // The quarter step turns the ring off the axes: with 8 sparkles they sit at 11.25 degrees,
        // 56.25 and so on.
        float angle = 6.2831853f * (static_cast<float>(i) + 0.25f) / static_cast<float>(n);
        float reach = distance * (far ? 1.f : 0.65f);
        Vec3 to{at.x + std::cos(angle) * reach, at.y + std::sin(angle) * reach, at.z};
        Ref<Object> sp = s->ref();
        s->set_local_scale({0.3f, 0.3f, 1});
        tw.scale(sp, {1, 1, 1}, 0.2f, {.ease = Ease::OutBack});
        tw.move(sp, to, seconds, {.ease = Ease::OutCubic});
        tw.local_rotate(sp, {0, 0, far ? 90.f : -90.f}, seconds, {.ease = Ease::Linear});
        // Delay and fade add up to `seconds`, so the copy is destroyed as its flight ends. At 0.7
        // the fade waits 0.28 and runs 0.42.
        tw.fade(Ref<Graphic>(img), 0, seconds * 0.6f,
                {.ease = Ease::InQuad, .delay = seconds * 0.4f, .on_complete = [sp] {
                     if (Object* o = sp.get()) o->world().destroy(o);
                 }});
    }
}

void register_SparkleBurst() {
    registry()
        .add<SparkleBurst>("SparkleBurst")
        .field("onLand", &SparkleBurst::onLand)
        .field("onShow", &SparkleBurst::onShow)
        .field("popFrom", &SparkleBurst::popFrom)
        .field("count", &SparkleBurst::count)
        .field("distance", &SparkleBurst::distance)
        .field("seconds", &SparkleBurst::seconds)
        .field("sparkleTemplate", &SparkleBurst::sparkleTemplate)
        .state("bursts", &SparkleBurst::bursts)
        .error_check([](const SparkleBurst& b, std::vector<std::string>& e) {
            if (b.sparkleTemplate.empty()) e.push_back("sparkleTemplate: no template to copy");
        });
}

}  // namespace morsel::game
