// The end of the meal: the check after each chewing and vomit, the finish button, the closing show
// (camera, final animation, clapping), the haptic bursts, the voice-over with its letters and the
// load of the cooking scene named by "levelcounter". Runs in routines and tween completion steps.
#include "engine/camera.hpp"
#include "engine/tween.hpp"
#include "engine/tween_animation.hpp"
#include "engine/ui.hpp"
#include "game/eating/eating_controller.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/keys.hpp"
#include "game/scenes.hpp"

namespace morsel::game {

namespace {

constexpr Vec3 kCameraEnd{0.41f, 2.85f, -9.05f};
constexpr Vec3 kCameraEndEuler{10.939414f, 356.2745f, 357.7905f};

void play_animation(Object* o) {
    if (!o) return;
    if (auto* a = o->get_component<TweenAnimation>()) a->play();
}

}  // namespace

Routine EatingController::checkEatableNull() {
    if (world().find_with_tag(kEatableTag) || isfinish) co_return;
    if (fillbar) fillbar->object().set_active(false);
    show(incspeedbutton, false);
    show(inccapacitybutton, false);
    show(incomebutton, false);
    start_routine(closingBurst(0.5f));
}

// The closing show, a burst of five soft pulses a frame apart, confetti, then the voice-over.
Routine EatingController::closingBurst(float confetti_seconds) {
    isfinish = true;
    closing_show();
    co_await wait(1.f);
    for (int i = 0; i < 5; ++i) {
        VibrationManager::Instance(world()).SoftVibration();
        co_await next_frame();
    }
    show(confetti, true);
    co_await wait(confetti_seconds);
    if (Object* panel = fill_panel()) panel->set_active(false);
    show(finishbutton, false);
    start_routine(finishEating());
}

void EatingController::callFinishEating() {
    show(finishbutton, false);
    start_routine(finishEating());
}

Routine EatingController::finishEating() {
    if (fillbar) fillbar->object().set_active(false);
    show(incspeedbutton, false);
    show(inccapacitybutton, false);
    show(incomebutton, false);
    if (Object* panel = fill_panel()) panel->set_active(false);
    show(finishbutton, false);
    closing_show();
    co_await wait(0.2f);
    for (int i = 0; i < 5; ++i) {
        VibrationManager::Instance(world()).SoftVibration();
        co_await next_frame();
    }
    show(confetti, true);
    co_await wait(0.2f);
    if (foodwasdeliciousvoiceover) foodwasdeliciousvoiceover->play();
    // The chewing moves her lips for nine cycles while the voice-over plays.
    shouldblendplay = true;
    lipsfliplimitt = 8;
    show(voiceovertextparent, true);
    start_routine(voiceovertextWriter());
}

Routine EatingController::voiceovertextWriter() {
    for (auto& letter : alphabats) {
        show(letter, true);
        co_await wait(0.04f);
    }
    // Also with no letters at all, so the meal never stays on its closing screen.
    co_await wait(0.2f);
    waitnext();
}

void EatingController::waitnext() {
    switch (read(world(), keys::levelcounter)) {
        case 0: world().load_scene(scenes::SandWhich); break;
        case 1: world().load_scene(scenes::Meat); break;
        case 2: world().load_scene(scenes::kitchen_scene); break;
        default: break;
    }
}

void EatingController::closing_show() {
    if (character) play_animation(character->child(1));
    Camera* cam = Camera::main(world());
    if (!cam) return;
    Ref<Object> camera = cam->object().ref();
    Ref<Object> hands = clappinghands;
    auto& tw = world().tweens();
    tw.local_move(camera, kCameraEnd, 0.5f);
    tw.local_rotate(camera, kCameraEndEuler, 0.5f, {.on_complete = [hands] {
                        Object* h = hands.get();
                        if (!h || !h->child(0) || !h->child(1)) return;
                        auto& t = h->world().tweens();
                        t.local_move(h->child(0), {0.018f, 0.016f, 0.001f}, 0.2f);
                        // One handle fits the completion's in-place room; two would allocate.
                        t.local_move(h->child(1), {0.182f, 0.012f, 0.037f}, 0.2f, {.on_complete = [hands] {
                                         if (Object* pair = hands.get()) {
                                             play_animation(pair->child(0));
                                             play_animation(pair->child(1));
                                         }
                                     }});
                    }});
}

}  // namespace morsel::game
