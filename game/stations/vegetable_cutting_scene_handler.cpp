// The vegetable cutting (see VegetableCuttingSceneHandler.hpp). Runs at creation and start, in
// the frame tick, in delayed calls, the slices' removal routines and tween completion steps.
#include "game/stations/vegetable_cutting_scene_handler.hpp"

#include "engine/camera.hpp"
#include "engine/tween.hpp"
#include "game/common.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/keys.hpp"

namespace morsel::game {

namespace {

// Held frames per chop. The count lives in speedCounter, which a release does not clear, so three
// held frames, a release and two more held frames still make one chop.
constexpr int kChopFrames = 5;
// Compared in enablenext with the stored index after it was advanced: indices 0, 1 and 2 are cut,
// and a stored 3 ends the station.
constexpr int kVegetables = 3;

// An unset reference is skipped, so a scene may leave these objects out.
void show(const Ref<Object>& o, bool on) {
    if (o) o->set_active(on);
}

void hide_children(const Ref<Object>& parent) {
    if (!parent) return;
    for (Object* c : parent->children()) c->set_active(false);
}

}  // namespace

// `counter` already includes the current chop, because OnAnim raises it before Cut asks. Chops 1
// to 14 of the Cucumber move by -0.041 and later ones by -0.028. Names match by exact case, and an
// unlisted name gives 0, which Cut takes as no move.
float VegetableCuttingSceneHandler::knife_step(std::string_view name, int counter) {
    if (name == "Cucumber") return counter <= 14 ? -0.041f : -0.028f;
    if (name == "tomato") return -0.061f;
    if (name == "onion") return -0.09f;
    return 0;
}

// Empty entries are passed over, and the check goes on after a finding so that one run reports
// each slice lacking a body.
void VegetableCuttingSceneHandler::collect_errors(const VegetableCuttingSceneHandler& v, std::vector<std::string>& e) {
    for (size_t i = 0; i < v.mainObjects.size(); ++i) {
        Object* veg = v.mainObjects[i].get();
        if (!veg) continue;
        for (Object* s : veg->children())
            if (!s->get_component<Rigidbody>())
                e.push_back("mainObjects[" + std::to_string(i) + "] " + veg->name() + ": slice " + s->name() +
                            " has no Rigidbody; a chop flings it");
    }
}

void VegetableCuttingSceneHandler::on_created() {
    // Every visit cuts the three vegetables from the first.
    write(world(), keys::Sabzi, 0);
}

void VegetableCuttingSceneHandler::on_start() { load_vegetable(false); }

// The index comes from the Sabzi key, which on_frame_tick advances before the camera swing.
// `from_enablenext` marks a follow-up load, which first puts away the slices of the vegetable
// before it.
void VegetableCuttingSceneHandler::load_vegetable(bool from_enablenext) {
    if (from_enablenext) {
        show(mainButton, false);
        hide_children(tempparent);
    }
    // Clearing the press as well means the player must press again for the new vegetable, and its
    // first chop needs five fresh held frames.
    speedCounter = 0;
    isPressed = false;
    counter = 0;
    if (!from_enablenext) show(mainButton, false);
    mainCounter = read(world(), keys::Sabzi);
    // The negative test comes first because the cast would turn -1 into a huge index; the size
    // test then guards the element access after it.
    if (mainCounter < 0 || static_cast<size_t>(mainCounter) >= mainObjects.size() ||
        !mainObjects[static_cast<size_t>(mainCounter)]) {
        // Content with fewer vegetables ends the station early instead of leaving it stuck.
        log_warning(world(), object().name() + ": no vegetable at mainObjects[" + std::to_string(mainCounter) +
                                 "]; the cutting ends here");
        activeObject = {};
        // With counter at 0, a limit of -1 can neither allow a chop nor match in on_frame_tick, so
        // finish is not started again from there.
        limit = -1;
        finish();
        return;
    }
    activeObject = mainObjects[static_cast<size_t>(mainCounter)];
    // The authored scale must be read before it is zeroed, since the tween below grows the
    // vegetable back to it.
    activeObjectScale = activeObject->local_scale();
    activeObject->set_local_scale({0, 0, 0});
    // Taken once at load, because Cut moves slices to tempparent and the live child count shrinks.
    // Six slices give a limit of 6 for the whole vegetable.
    limit = static_cast<int>(activeObject->child_count());
    // The station plays at double speed; nothing sets it back.
    world().time().time_scale = 2;
    activeObject->set_active(true);
    world().tweens().scale(activeObject, activeObjectScale, 1.f);
    show(mainButton, true);
}

// The tick that makes the last chop also closes the vegetable, while that chop's Cut is still
// pending. A vegetable without children has limit 0 and closes on its first tick without a chop.
void VegetableCuttingSceneHandler::on_frame_tick() {
    if (isPressed) {
        speedCounter += 1;
        if (speedCounter % kChopFrames == 0 && counter < limit) {
            VibrationManager::Instance(world()).LightVibration();
            OnAnim();
        }
    }
    if (counter != limit) return;
    isPressed = false;
    show(mainButton, false);
    // Moves the counter off the limit so that this block runs once per vegetable, not on each
    // frame of the camera swing. load_vegetable sets it back to 0.
    counter = 100;
    mainCounter = mainCounter < 4 ? mainCounter + 1 : 0;
    // Stored before the swing starts, because the completion step and enablenext read the key
    // again.
    write(world(), keys::Sabzi, mainCounter);
    Camera* cam = Camera::main(world());
    if (!cam) {
        enablenext();
        return;
    }
    Ref<Object> camera = cam->object().ref();
    // The swing may outlast this component, so the completion step holds a reference and checks it
    // instead of capturing `this`.
    Ref<VegetableCuttingSceneHandler> self(this);
    world().tweens().local_move_x(camera, 7.63f, 0.5f, {.on_complete = [self, camera] {
                                      VegetableCuttingSceneHandler* me = self.get();
                                      if (!me) return;
                                      auto& tw = me->world().tweens();
                                      int next = read(me->world(), keys::Sabzi);
                                      // 1 or 2 means another vegetable follows, so the knife goes
                                      // back to its starting X. After the third the value is 3 and
                                      // the knife stays.
                                      if ((next == 1 || next == 2) && me->Knife)
                                          tw.local_move_x(me->Knife, -0.45f, 0.5f);
                                      tw.local_move_x(camera, 1.79f, 0.5f);
                                      me->enablenext();
                                  }});
}

// Only starts the chop: the knife goes down for 0.1 s, and Cut, called after the same time, parts
// the slice and lifts the knife.
void VegetableCuttingSceneHandler::OnAnim() {
    counter += 1;
    if (knife) knife->play();
    if (Knife) world().tweens().local_move_y(Knife, 0.4f, 0.1f);
    invoke("Cut", 0.1f);
}

void VegetableCuttingSceneHandler::Cut() {
    if (particleFx) particleFx->play();
    Object* veg = activeObject.get();
    Object* slice = veg ? veg->child(0) : nullptr;
    if (Knife) {
        auto& tw = world().tweens();
        tw.local_move_y(Knife, 1.3f, 0.1f);
        // The step is added to the present X, so steps build up: three completed onion steps move
        // the knife by -0.27.
        if (float step = veg ? knife_step(veg->name(), counter) : 0.f; step != 0)
            tw.local_move_x(Knife, Knife->local_position().x + step, 0.1f);
    }
    if (!slice) {
        log_warning(world(), object().name() + ": a chop found no slice left to cut");
        return;
    }
    if (auto* rb = slice->get_component<Rigidbody>()) {
        // A kinematic body does not answer to forces, so this must be cleared before the push.
        rb->is_kinematic = false;
        rb->add_force(Vec3{1, 0, 0} * 400.f, ForceMode::Acceleration);
        destroyRigidbody(Ref<Rigidbody>(rb));
    } else {
        log_warning(world(), object().name() + ": slice " + slice->name() + " has no Rigidbody; it is not flung");
    }
    // Leaving the vegetable makes the next slice child 0 for the following Cut, and lets
    // hide_children put the cut ones away later.
    if (tempparent) slice->set_parent(tempparent.get(), true);
}

void VegetableCuttingSceneHandler::destroyRigidbody(Ref<Rigidbody> rb) { start_routine(removeLater(rb)); }

// Removes the body alone; the slice object stays under its parent. The reference is checked again
// after the wait because the body may be gone by then.
Routine VegetableCuttingSceneHandler::removeLater(Ref<Rigidbody> rb) {
    co_await wait(1.6f);
    if (Rigidbody* b = rb.get()) world().destroy(b);
}

void VegetableCuttingSceneHandler::enablenext() {
    if (Object* q = sandwichvoiceoverparent.get(); q && q->child_count() > 0) {
        show(lipsanimobj, true);
        show(normalchanimobj, false);
        Object* line = q->child(0);
        if (auto* a = line->get_component<AudioSource>()) a->play();
        // Moving the spoken line out of the queue makes the next line child 0 for the next call.
        if (sandwichvoiceoverparenttemp) line->set_parent(sandwichvoiceoverparenttemp.get(), true);
    }
    if (read(world(), keys::Sabzi) == kVegetables)
        finish();
    else
        load_vegetable(true);
}

// Reached after the third vegetable or when load_vegetable finds none. With or without a camera it
// ends in waitdisable, so the controls still appear.
void VegetableCuttingSceneHandler::finish() {
    hide_children(tempparent);
    Camera* cam = Camera::main(world());
    if (!cam) {
        invoke("waitdisable", 0.001f);
        return;
    }
    Ref<Object> camera = cam->object().ref();
    Ref<VegetableCuttingSceneHandler> self(this);
    auto& tw = world().tweens();
    // The delay lets the half-second return move from on_frame_tick end before this one takes over
    // the camera's position. The rotation below has no delay and starts at once.
    tw.local_move(camera, {1.98f, 2.69f, -7.57f}, 1.f, {.delay = 1.f, .on_complete = [self] {
                                                            if (auto* me = self.get())
                                                                me->invoke("waitdisable", 0.001f);
                                                        }});
    tw.local_rotate(camera, {23, 0, 0}, 1.f);
}

void VegetableCuttingSceneHandler::waitdisable() {
    show(pointdownbutton, true);
    show(cuttingactivity, false);
    show(tapandhold, true);
    if (whoosh) whoosh->play();
}

void register_VegetableCuttingSceneHandler() {
    using V = VegetableCuttingSceneHandler;
    // The strings are the names used for lookup: invoke("Cut") and invoke("waitdisable") need
    // their ops here. OnButtonPressed is reached by name as "OnBunttonPressed", so both spellings
    // matter.
    registry()
        .add<V>("VegetableCuttingSceneHandler")
        .field("mainObjects", &V::mainObjects)
        .field("tempparent", &V::tempparent)
        .field("Knife", &V::Knife)
        .field("knife", &V::knife)
        .field("whoosh", &V::whoosh)
        .field("particleFx", &V::particleFx)
        .field("mainButton", &V::mainButton)
        .field("cuttingactivity", &V::cuttingactivity)
        .field("pointdownbutton", &V::pointdownbutton)
        .field("tapandhold", &V::tapandhold)
        .field("sandwichvoiceoverparent", &V::sandwichvoiceoverparent)
        .field("sandwichvoiceoverparenttemp", &V::sandwichvoiceoverparenttemp)
        .field("lipsanimobj", &V::lipsanimobj)
        .field("normalchanimobj", &V::normalchanimobj)
        .state("mainCounter", &V::mainCounter)
        .state("activeObject", &V::activeObject)
        .state("activeObjectScale", &V::activeObjectScale)
        .state("limit", &V::limit)
        .state("counter", &V::counter)
        .state("isPressed", &V::isPressed)
        .state("speedCounter", &V::speedCounter)
        .op("OnBunttonPressed", &V::OnButtonPressed)
        .op("OnReleased", &V::OnReleased)
        .op("Cut", &V::Cut)
        .op("waitdisable", &V::waitdisable)
        .error_check(&V::collect_errors);
}

}  // namespace morsel::game
