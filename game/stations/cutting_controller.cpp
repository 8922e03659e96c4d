// The final cut (see CuttingController.hpp). Runs in the frame tick, the physics tick, the blend
// routine and the delayed call `changeView`.
#include "game/stations/cutting_controller.hpp"

#include "engine/tween_animation.hpp"
#include "engine/ui.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/keys.hpp"
#include "game/scenes.hpp"

namespace morsel::game {

namespace {

// Null when the reference is empty or the object has no skinned mesh; callers test for it.
SkinnedMeshRenderer* skin(const Ref<Object>& o) { return o ? o->get_component<SkinnedMeshRenderer>() : nullptr; }

// Adds to the current turn, so calling it each frame accumulates. The two halves get opposite
// signs.
void turn_y(Object* o, float degrees) {
    if (!o) return;
    Vec3 e = o->euler_angles();
    o->set_euler_angles({e.x, e.y + degrees, e.z});
}

void play_parting(Object* o) {
    if (!o) return;
    if (auto* a = o->get_component<TweenAnimation>()) a->play();
}

}  // namespace

// Gives no sound while this object is inactive, so both starting and stopping the loop are skipped
// then.
AudioSource* CuttingController::cutting_sound() const {
    return object().active_in_hierarchy() ? object().get_component<AudioSource>() : nullptr;
}

// Starts or resumes the cut. The animator is switched off first so that it does not drive the face
// while the blend shapes are set by hand. Each press starts the smile ramp again from 0.
void CuttingController::knifeDown() {
    if (smilecharacter) {
        if (auto* anim = smilecharacter->get_component<Animator>()) anim->set_enabled(false);
    }
    if (auto* s = skin(smilecharacter)) s->set_blend_shape_weight(0, 0);
    start_routine(blendplay());
    if (knifecuttingindicator) knifecuttingindicator->set_active(false);
    if (auto* a = cutting_sound()) a->play();
    knifedown = true;
}

// Pauses the cut: the knife and the halves stay where they are until the next press. The smile
// ramp is not stopped here and runs on to its end.
void CuttingController::knifUp() {
    if (auto* a = cutting_sound()) a->stop();
    knifedown = false;
}

// Raises shape 2 by 1 each frame, from 0 to 100, which takes 101 frames. The mesh is looked up
// every time because the character may go away meanwhile.
Routine CuttingController::blendplay() {
    for (int w = 0; w <= 100; ++w) {
        if (auto* s = skin(smilecharacter)) s->set_blend_shape_weight(2, static_cast<float>(w));
        co_await next_frame();
    }
}

void CuttingController::on_frame_tick() {
    if (!knifedown) return;
    Object* k = knife.get();
    // The step is per frame, not per second: a knife 0.5 above ylimit needs about 50 held frames,
    // and each half turns by about 50 times rotval. With no knife the cut ends at once.
    if (k && k->position().y > ylimit) {
        counter += 1;
        if (counter % 2 == 0) VibrationManager::Instance(world()).SoftVibration();
        Vec3 p = k->position();
        k->set_position({p.x, p.y - 0.01f, p.z});
        turn_y(cheezleftpiece.get(), rotval);
        turn_y(cheezrightpiece.get(), -rotval);
        return;
    }
    knifedown = false;
    // The finger is usually still down: the button hidden below never hears the release, so the
    // cutting loop ends here with the cut.
    if (auto* a = cutting_sound()) a->stop();
    if (Object* b = world().find("knifedownbutton")) b->set_active(false);
    play_parting(cheezrightpiece.get());
    play_parting(cheezleftpiece.get());
    if (scenecanvas) scenecanvas->set_active(false);
    // The call is made by name, so this string must match the op registered below. The delay
    // leaves time for the parting animations.
    invoke("changeView", 2.3f);
}

void CuttingController::changeView() {
    if (miniView) miniView->set_active(false);
    // Cleared so that the physics tick does not call enableEating as well, which would pay a
    // second time.
    shouldtransit = false;
    enableEating();
}

void CuttingController::on_physics_tick() {
    if (!shouldtransit) return;
    Image* img = transitionimage ? transitionimage->get_component<Image>() : nullptr;
    if (img) img->set_fill_amount(img->fill_amount() + 1);
    // With no image to fill, the transition counts as finished. The flag is cleared before the
    // call so that it ends only once.
    if (!img || img->fill_amount() >= 1) {
        shouldtransit = false;
        enableEating();
    }
}

// Both kinds of station pay 100 and load the room, but only the cheese station moves its pattern
// on. The sum saturates, so a balance near the integer limit stops there.
void CuttingController::enableEating() {
    if (ischeese) {
        // The kitchen showed set-up 0 for a pattern outside the cycle, so the next day is 1.
        int shown = read(world(), keys::cheesepattern);
        if (shown < 0 || shown > 3) write(world(), keys::cheesepattern, 0);
        // A stored 2 becomes 3, a 3 wraps to 0, and a 7, reset to 0 above, becomes 1.
        advance_wrapping(world(), keys::cheesepattern, 3);
        world().load_scene(scenes::Room);
        write(world(), keys::totalbalance, saturating_add(read(world(), keys::totalbalance), 100));
    } else {
        write(world(), keys::totalbalance, saturating_add(read(world(), keys::totalbalance), 100));
        world().load_scene(scenes::Room);
    }
}

void register_CuttingController() {
    using C = CuttingController;
    registry()
        .add<C>("CuttingController")
        .field("knife", &C::knife)
        .field("cheezleftpiece", &C::cheezleftpiece)
        .field("cheezrightpiece", &C::cheezrightpiece)
        .field("knifecuttingindicator", &C::knifecuttingindicator)
        .field("ylimit", &C::ylimit)
        .field("rotval", &C::rotval)
        .field("smilecharacter", &C::smilecharacter)
        .field("scenecanvas", &C::scenecanvas)
        .field("miniView", &C::miniView)
        .field("transitionimage", &C::transitionimage)
        .field("ischeese", &C::ischeese)
        .field("shouldtransit", &C::shouldtransit)
        .state("knifedown", &C::knifedown)
        .state("counter", &C::counter)
        .op("knifeDown", &C::knifeDown)
        .op("knifUp", &C::knifUp)
        .op("changeView", &C::changeView)
        .op("enableEating", &C::enableEating);
}

}  // namespace morsel::game
