// Before a piece becomes a bite: the pick-up under the pointer, the mouth trigger's enter and leave,
// the mouth's opening and closing ramps and the put-back of a piece let go outside the mouth.
// The drag itself is EatingDragClamp's. Runs in the frame tick (pick-up), after the physics step
// (trigger contacts), in the routine phase (ramps) and in tween completions (put-back).
#include <array>

#include "engine/camera.hpp"
#include "engine/physics.hpp"
#include "engine/tween.hpp"
#include "game/eating/eating_controller.hpp"
#include "game/feedback/vibration_manager.hpp"

namespace morsel::game {

// The ray passes through trigger volumes: they are zones, not things a finger touches. The mouth
// trigger encloses the spot where a piece is held at her lips, so a ray that stopped there could
// never reach a piece resting inside it.
Collider* EatingController::touched_volume() const {
    Camera* cam = Camera::main(world());
    if (!cam) return nullptr;
    const Input& in = world().input();
    Ray r = cam->screen_point_to_ray(in.x(), in.y());
    for (const RaycastHit& hit : world().physics().raycast_all(r.origin, r.direction))
        if (!hit.collider->is_trigger) return hit.collider;
    return nullptr;
}

void EatingController::pick_up() {
    Collider* hit = touched_volume();
    if (!hit || hit->object().tag() != kEatableTag) return;
    Object& piece = hit->object();
    source.source = piece.ref();
    source.weight = 1;
    if (head)
        if (auto* look = head->get_component<LookAtConstraint>()) look->set_source(0, source);
    selectedeatableobj = piece.ref();
    show(indicator, false);
    tempeatableobjpos = piece.position();
    tempeatableobjrotation = piece.euler_angles();
    // Only the picked piece can be dragged and reach the mouth.
    for (auto& p : eatablepieces)
        if (p && p->name() != piece.name()) set_piece_volume(p.get(), false);
}

void EatingController::on_trigger_enter(Collider& other) {
    if (other.object().tag() != kEatableTag) return;
    VibrationManager::Instance(world()).SoftVibration();
    oclosetomouth = true;
    isvomit = false;
    tempeatableobj = other.object().ref();
    start_routine(forwardAnimbefore());
}

void EatingController::on_trigger_exit(Collider& other) {
    if (other.object().tag() != kEatableTag) return;
    oclosetomouth = false;
    start_routine(backAnimbefore());
}

// Each ramp keeps its own running value; overlapping ramps both write and the last write wins.
Routine EatingController::forwardAnimbefore() {
    for (int v = blendvalbfeat; v <= 100; v += 5) {
        blendvalbfeat = v;
        if (eatanim1)
            if (auto* s = eatanim1->get_component<SkinnedMeshRenderer>())
                s->set_blend_shape_weight(48, static_cast<float>(v));
        if (eatanim2)
            if (auto* s = eatanim2->get_component<SkinnedMeshRenderer>())
                s->set_blend_shape_weight(0, static_cast<float>(v));
        if (v <= 84 && eatanim3)
            if (auto* s = eatanim3->get_component<SkinnedMeshRenderer>())
                s->set_blend_shape_weight(0, static_cast<float>(v));
        co_await next_frame();
    }
}

Routine EatingController::backAnimbefore() {
    for (int v = blendvalbfeat; v >= 0; v -= 5) {
        blendvalbfeat = v;
        set_mouth_weights(static_cast<float>(v));
        co_await next_frame();
    }
}

Routine EatingController::backAnim() {
    for (int v = blendvalbfeat; v >= 0; v -= 5) {
        blendvalbfeat = v;
        set_mouth_weights(static_cast<float>(v));
        co_await next_frame();
    }
}

// ---- put-back ----

std::vector<Vec3> EatingController::scales_for(std::string_view name) const {
    const std::array<std::pair<std::string_view, const Vec3*>, 13> outer{{
        {"cream roll", &creamrollscale},
        {"hot", &hotdogscale},
        {"potato", &potatoscale},
        {"lettuce", &lettucescale},
        {"watermelon", &watermelonscale},
        {"cinnamon", &cinamonrolescale},
        {"donut", &donutscale},
        {"egg", &eggscale},
        {"PinWheels", &pinwheelscale},
        {"sushi", &sushiscale},
        {"cheese", &cheesescale},
        {"sandwich", &sandwichscale},
        {"meat", &meatscale},
    }};
    const std::array<std::pair<std::string_view, const Vec3*>, 9> inside{{
        {"creamrollinside", &creamrollininsidescale},
        {"hotinside", &hotdoginsidescale},
        {"potatoinside", &potatoinsidescale},
        {"lettuceinside", &lettuceinsidescale},
        {"watermeloninside", &watermeloninsidescale},
        {"donutinside", &donutinsidescale},
        {"egginside", &egginsidescale},
        {"PinWheelsinside", &pinwheelinsidescale},
        {"sushiinside", &sushinsideiscale},
    }};
    std::vector<Vec3> out;
    auto first_match = [&](const auto& table) {
        for (auto& [fragment, scale] : table)
            if (name.find(fragment) != std::string_view::npos) {
                out.push_back(*scale);
                return;
            }
    };
    first_match(outer);
    first_match(inside);
    return out;
}

void EatingController::upFun(Ref<Object> ob) {
    Object* piece = ob.get();
    if (!piece) return;
    set_piece_volume(piece, false);
    Ref<EatingController> self(this);
    auto& tw = world().tweens();
    tw.local_move_y(ob, tempeatableobjpos.y, 0.15f, {.on_complete = [self, ob] {
                        if (!self || !ob) return;
                        self->world().tweens().scale(ob, {0, 0, 0}, 0.25f, {.on_complete = [self, ob] {
                                                         auto* me = self.get();
                                                         Object* p = ob.get();
                                                         if (!me || !p) return;
                                                         p->set_euler_angles(me->tempeatableobjrotation);
                                                         p->set_position(me->tempeatableobjpos);
                                                         for (Vec3 s : me->scales_for(p->name()))
                                                             me->world().tweens().scale(ob, s, 0.15f);
                                                         me->set_all_piece_volumes(true);
                                                         me->set_piece_volume(p, true);
                                                     }});
                    }});
}

}  // namespace morsel::game
