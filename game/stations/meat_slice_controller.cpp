// The meat station (see MeatSliceController.hpp). Runs at start, in the frame tick, the sheet and
// peel routines, the delayed calls `waitcall` and `SetCheezForCuttingView`, and tween completions.
#include "game/stations/meat_slice_controller.hpp"

#include "engine/camera.hpp"
#include "engine/tween.hpp"
#include "engine/tween_animation.hpp"
#include "game/keys.hpp"

namespace morsel::game {

namespace {
// Frame ticks per peeled slice while the peel is held. It counts frames, not time, so the pace
// follows the frame rate.
constexpr int kPeelCadence = 4;
constexpr Vec3 kSheetGone{0.1f, 5.85f, -57.7f};
constexpr CameraPose kOverMeat{{1.78f, 5.4f, -5}, {68.1f, 0, 0}};
constexpr float kSliceGoneX = -22, kSliceGoneY = 7.27f;
constexpr float kTrayGoneZ = -104.2f;

void show(const Ref<Object>& o, bool on) {
    if (o) o->set_active(on);
}

// Gives null for a missing object or mesh, so the blend routines below still run through their
// frames and reach their later steps.
SkinnedMeshRenderer* skin(Object* o) { return o ? o->get_component<SkinnedMeshRenderer>() : nullptr; }

// A marker's world pose, as the camera's local pose.
CameraPose pose_of(const Ref<Object>& marker) { return {marker->position(), marker->euler_angles()}; }
}  // namespace

void MeatSliceController::zoomCam() {
    // The test must come first: this file's pose_of() dereferences its marker without checking it.
    if (!camzoom) {
        warn("no camzoom; the camera stays where it is");
        return;
    }
    camera_to(world(), pose_of(camzoom), 1.f);
}

// Only raises the flag; the laying itself is done by hold_loop(), called from each frame tick
// while isdown stays set.
void MeatSliceController::pointDown() {
    show(taphold, false);
    isdown = true;
}

void MeatSliceController::on_frame_tick() {
    // Laying and peeling never share a frame.
    if (isdown)
        hold_loop();
    else if (peeldown)
        peel();
    // Taps are read after the hold, so both can act in one frame. Objects are recognised by name,
    // so renaming the sheet or the knife in the content cuts it off from its step.
    if (auto t = tap()) {
        const std::string& name = t->object->name();
        if (name == "plasticsheet")
            pull_sheet(*t);
        else if (name == "knife")
            present_knife(*t);
    }
}

// ---- the plastic sheet ----

void MeatSliceController::pull_sheet(const Tap& t) {
    VibrationManager::Instance(world()).SoftVibration();
    // Off for good as far as this file goes, so the sheet can't be tapped into a second routine.
    if (Collider* c = t.collider.get()) c->set_enabled(false);
    if (peelsound) peelsound->play();
    start_routine(playplasticsheetBlend(t.object));
}

// The reference is taken by value because the routine outlives the call that started it. The
// weight climbs from 0 to 100 in steps of 5, one per frame, so the peel takes 21 frames before the
// sheet flies off.
Routine MeatSliceController::playplasticsheetBlend(Ref<Object> hitobj) {
    play_next_line();
    for (int w = 0; w <= 100; w += 5) {
        if (auto* s = skin(hitobj.get())) s->set_blend_shape_weight(0, static_cast<float>(w));
        co_await next_frame();
    }
    if (hitobj) {
        Ref<MeatSliceController> self(this);
        world().tweens().local_move(hitobj, kSheetGone, 1.f, {.on_complete = [self] {
                                        if (auto* me = self.get()) me->look_over_meat();
                                    }});
    }
    // Reached as soon as the sheet's flight has been started, not when it lands.
    retire_line();
}

// The peel button appears only when the camera is over the meat, so holding can't begin earlier.
// With no camera to wait for, it appears at once.
void MeatSliceController::look_over_meat() {
    Camera* cam = Camera::main(world());
    if (!cam) {
        show(peelpointupdownbutton, true);
        return;
    }
    Ref<MeatSliceController> self(this);
    auto& tw = world().tweens();
    Ref<Object> c = cam->object().ref();
    tw.local_move(c, kOverMeat.position, 0.5f, {.on_complete = [self] {
                      if (auto* me = self.get()) show(me->peelpointupdownbutton, true);
                  }});
    tw.local_rotate(c, kOverMeat.euler, 0.5f);
}

// ---- the peeling ----

void MeatSliceController::peel() {
    // Checked before counting, so the end comes on the tick after the last slice was started. With
    // three slices they start on ticks 4, 8 and 12, and tick 13 calls peel_end(); an empty list
    // ends on the first tick.
    if (peelcounter < 0 || static_cast<size_t>(peelcounter) >= peelmeatslices.size()) {
        peel_end();
        return;
    }
    peelcheckcounter += 1;
    if (peelcheckcounter % kPeelCadence != 0) return;
    VibrationManager::Instance(world()).SoftVibration();
    // Not waited for: a blend lasts 11 frames and the next slice starts 4 frames later, so up to
    // three slices peel at once.
    start_routine(peelsliceblend(peelmeatslices[static_cast<size_t>(peelcounter)]));
    peelcounter += 1;
}

Routine MeatSliceController::peelsliceblend(Ref<Object> currentslice) {
    for (int w = 0; w <= 100; w += 10) {
        if (auto* s = skin(currentslice.get())) s->set_blend_shape_weight(0, static_cast<float>(w));
        co_await next_frame();
    }
    if (meatslicesound) meatslicesound->play();
    // Looked up again because the slice may have gone during the frames waited above. Its own
    // local z is kept, so each slice leaves along its own line.
    Object* s = currentslice.get();
    if (!s) co_return;
    world().tweens().local_move(currentslice, {kSliceGoneX, kSliceGoneY, s->local_position().z}, 0.1f,
                                {.on_complete = [currentslice] { show(currentslice, false); }});
}

void MeatSliceController::peel_end() {
    play_next_line();
    show(peelpointupdownbutton, false);
    // Without this the next frame tick would call peel() and end the peeling again. The last slice
    // is still blending at this moment; the tray waits 1 s before it leaves.
    peeldown = false;
    Ref<MeatSliceController> self(this);
    auto next = [self] {
        if (auto* me = self.get()) me->turn_to_slicing();
    };
    if (!slicetray) {
        warn("no slicetray; the slicing view opens at once");
        next();
        return;
    }
    world().tweens().local_move_z(slicetray, kTrayGoneZ, 0.3f, {.delay = 1.f, .on_complete = next});
}

void MeatSliceController::turn_to_slicing() {
    retire_line();
    if (whoosh) whoosh->play();
    Camera* cam = Camera::main(world());
    // Both ways out show the same button and hint. With a camera and marker they wait for the 1 s
    // turn, so laying can't start during the move.
    if (!cam || !camzoomslicefall) {
        show(pointupdownbutton, true);
        show(taphold, true);
        return;
    }
    Ref<MeatSliceController> self(this);
    CameraPose p = pose_of(camzoomslicefall);
    auto& tw = world().tweens();
    Ref<Object> c = cam->object().ref();
    tw.local_move(c, p.position, 1.f);
    tw.local_rotate(c, p.euler, 1.f, {.on_complete = [self] {
                        if (auto* me = self.get()) {
                            show(me->pointupdownbutton, true);
                            show(me->taphold, true);
                        }
                    }});
}

// ---- the end of the slicing ----

void MeatSliceController::completion() {
    Object* q = voiceoverparent.get();
    if (q && q->child_count() > 0) {
        show(lipsyncobj, true);
        show(normalobj, false);
        // The line plays once however often completion() is called; the two character objects are
        // set again on each call.
        if (!issoundplay) {
            issoundplay = true;
            if (auto* a = q->child(0)->get_component<AudioSource>()) a->play();
        }
    }
    invoke("waitcall", 1.f);
}

// isrotate lets the first call through and drops later ones, as every completion() schedules
// another. The cutting view follows 0.8 s after this, about 1.8 s after the first completion.
void MeatSliceController::waitcall() {
    if (isrotate) return;
    isrotate = true;
    show(pointupdownbutton, false);
    // Cleared here as well as hiding the button, so that a finger still held down doesn't keep the
    // frame tick calling hold_loop().
    isdown = false;
    show(peelpointupdownbutton, false);
    Object* container = sliceparent ? sliceparent->parent() : nullptr;
    if (auto* a = container ? container->get_component<TweenAnimation>() : nullptr)
        a->play();
    else
        warn("the parent of sliceparent has no TweenAnimation to play");
    invoke("SetCheezForCuttingView", 0.8f);
    retire_line();
}

// Records "meat" under the same key where the cheese kitchen records "cheese", before the view
// opens.
void MeatSliceController::SetCheezForCuttingView() {
    write(world(), keys::bakedfoodname, "meat");
    open_cutting_view();
    shared_tail();
}

void register_MeatSliceController() {
    using M = MeatSliceController;
    // The operation names registered below include the strings this file passes to invoke(),
    // "waitcall" and "SetCheezForCuttingView"; keep the two in step when renaming.
    auto b = registry().add<M>("MeatSliceController");
    slicing_fields(b, {"meatvoiceoversparent", "meatvoiceoverstempparent", "lipsanimobj", "normalchanimobj"});
    b.field("camzoom", &M::camzoom)
        .field("camzoomslicefall", &M::camzoomslicefall)
        .field("peelmeatslices", &M::peelmeatslices)
        .field("peelpointupdownbutton", &M::peelpointupdownbutton)
        .field("pointupdownbutton", &M::pointupdownbutton)
        .field("taphold", &M::taphold)
        .field("slicetray", &M::slicetray)
        .field("peelsound", &M::peelsound)
        .field("meatslicesound", &M::meatslicesound)
        .field("whoosh", &M::whoosh)
        .state("peelcounter", &M::peelcounter)
        .state("peelcheckcounter", &M::peelcheckcounter)
        .state("peeldown", &M::peeldown)
        .state("isdown", &M::isdown)
        .state("isrotate", &M::isrotate)
        .state("issoundplay", &M::issoundplay)
        .op("pointDown", &M::pointDown)
        .op("pointUp", &M::pointUp)
        .op("peelpointdown", &M::peelpointdown)
        .op("peelpointup", &M::peelpointup)
        .op("zoomCam", &M::zoomCam)
        .op("waitcall", &M::waitcall)
        .op("SetCheezForCuttingView", &M::SetCheezForCuttingView)
        .error_check([](const M& m, std::vector<std::string>& e) {
            // An empty slot passes, since the peeling tolerates one. A slice without the mesh
            // would also run, but with no visible peel, so it is reported with its index.
            for (size_t i = 0; i < m.peelmeatslices.size(); ++i) {
                Object* s = m.peelmeatslices[i].get();
                if (s && !s->get_component<SkinnedMeshRenderer>())
                    e.push_back("peelmeatslices[" + std::to_string(i) +
                                "] has no SkinnedMeshRenderer; its blend shape 0 is the peel");
            }
        });
}

}  // namespace morsel::game
