// The slicing stations' shared mechanics (see SlicingStation.hpp). Runs in the station's frame
// tick, in the swerve routine and in the completion steps of the tweens it starts.
#include "game/stations/slicing_station.hpp"

#include "engine/camera.hpp"
#include "engine/tween.hpp"
#include "game/common.hpp"

namespace morsel::game {

namespace {

// Carries out the steps the slicing stations share, with timings, haptics and positions taken from
// the station's SlicingMember. While the station reports holding, the hold loop drops one slice
// after another and calls completion() when the slots run out. The wave, the cutting view and the
// knife's entry are started by the station itself, and a tapped knife goes through numbered steps
// chained by tween completions. Those callbacks hold Refs and test them again, because the station
// or an object may be gone when a tween ends. The voice-over queue is simply the child order under
// voiceoverparent.
void show(const Ref<Object>& o, bool on) {
    if (o) o->set_active(on);
}

void set_collider(Object* o, bool on) {
    if (!o) return;
    if (auto* c = o->get_component<Collider>()) c->set_enabled(on);
}

void set_material(Object* o, const MaterialRef& m) {
    if (!o) return;
    if (auto* r = o->get_component<MeshRenderer>()) r->set_material(m);
}

ParticleSystem* particles_of(Object* knife) {
    Object* c = knife ? knife->child(0) : nullptr;
    return c ? c->get_component<ParticleSystem>() : nullptr;
}

// Turns the blade about its local Z, keeping its X and Y.
void blade_to(Object* knife, float z) {
    Object* blade = knife ? knife->child(1) : nullptr;
    if (!blade) return;
    // The angles are read afresh on each call. The 0.3 s turn is shorter than the 0.5 s slides in
    // knife_step, so one turn is over before the next step reads them.
    Vec3 e = blade->local_euler_angles();
    knife->world().tweens().local_rotate(blade->ref(), {e.x, e.y, z}, 0.3f);
}

}  // namespace

// Builds the cheese settings around two values supplied by the caller: knifexpos is the knife's
// last stop and zoomcampos the camera's last position. With step6_euler empty, that final camera
// move does not turn the view.
SlicingMember cheese_member(float knifexpos, Vec3 zoomcampos) {
    return {
        .cadence = 4,
        .slice_haptic = &VibrationManager::LightVibration,
        .fall = SliceFall::Colour,
        .swerve_dx = 0.02f,
        .knife_haptic = &VibrationManager::SoftVibration,
        .knife_voice = KnifeVoice::AtOnce,
        .drag_sound_at_tap = true,
        .stop_a = 2.39f,
        .stop_b = 1.04f,
        .stop_c = knifexpos,
        .step6_position = zoomcampos,
        .step6_euler = std::nullopt,
        .buttons = KnifeButtons::AtStep6,
        .cutting_view = {},
    };
}

void camera_to(World& w, const CameraPose& pose, float seconds) {
    Camera* cam = Camera::main(w);
    if (!cam) return;
    w.tweens().local_move(cam->object().ref(), pose.position, seconds);
    w.tweens().local_rotate(cam->object().ref(), pose.euler, seconds);
}

void SlicingStation::warn(const std::string& what) const { log_warning(world(), object().name() + ": " + what); }

void SlicingStation::slicing_errors(const SlicingStation& s, std::vector<std::string>& e) {
    // Spare slices are accepted, since the hold loop ends at the last slot and leaves them where
    // they are.
    if (s.slices.size() < s.slicespositions.size())
        e.push_back("slices has " + std::to_string(s.slices.size()) + " entries for " +
                    std::to_string(s.slicespositions.size()) + " slicespositions; each slot needs a slice");
    if (s.slicesounds.empty()) e.push_back("slicesounds is empty; every falling slice plays one of them");
    if (Object* k = s.knife.get()) {
        if (k->child_count() < 2)
            e.push_back("knife has " + std::to_string(k->child_count()) +
                        " children; it needs its particle effect (child 0) and blade pivot (child 1)");
        else if (!k->child(0)->get_component<ParticleSystem>())
            e.push_back("knife's child 0 has no ParticleSystem");
    }
}

// ---- hold loop and slice falls ----

void SlicingStation::hold_loop() {
    if (!holding()) return;
    const SlicingMember& m = member();
    // The number of slots, not of slices, decides the end. completion() is called on each held
    // frame from then on, so an override must end the hold or tolerate repeats. With no slots at
    // all the first held frame completes.
    if (counter < 0 || static_cast<size_t>(counter) >= slicespositions.size()) {
        completion();
        return;
    }
    checkcounter += 1;
    // A cadence of zero or less lays nothing, and testing it first avoids a division by zero.
    // drop_fall and colour_fall add one more to checkcounter, so at cadence 4 the first slice
    // falls on the fourth held frame (count 4, then 5) and the next one three held frames later,
    // at 8.
    if (m.cadence <= 0 || checkcounter % m.cadence != 0) return;
    (VibrationManager::Instance(world()).*m.slice_haptic)();
    auto i = static_cast<size_t>(counter);
    if (i < slices.size())
        fall(i);
    else
        warn("no slice for slot " + std::to_string(i) + "; skipped");
    // Advances even when the slice was missing, so a gap in the list cannot keep the loop from
    // reaching completion().
    counter += 1;
}

void SlicingStation::play_slice_sound() {
    if (slicesounds.empty()) {
        warn("slicesounds is empty; the slice falls in silence");
        return;
    }
    int i = world().random().range(0, static_cast<int>(slicesounds.size()));
    if (auto* a = slicesounds[static_cast<size_t>(i)].get()) a->play();
}

void SlicingStation::drop_fall(Ref<Object> o, Ref<Object> pos) {
    // The count and the sound come before the reference test, so a missing slice or slot still
    // takes its turn and is heard.
    checkcounter += 1;
    play_slice_sound();
    if (!o || !pos) return;
    auto& tw = world().tweens();
    // Two yoyo loops go out and back, so the slice ends at its starting rotation. The squash after
    // landing returns to the starting scale in the same way.
    tw.rotate(o, {0, -1, 0}, 0.03f, {.ease = Ease::Linear, .loops = 2, .loop_type = LoopType::Yoyo});
    tw.local_move(o, pos->position(), 0.1f, {.on_complete = [o] {
                      Object* s = o.get();
                      if (!s) return;
                      Vec3 k = s->local_scale();
                      s->world().tweens().scale(o, {k.x - 0.03f, k.y - 0.03f, k.z - 0.08f}, 0.03f,
                                                {.ease = Ease::Linear, .loops = 2, .loop_type = LoopType::Yoyo});
                  }});
}

void SlicingStation::colour_fall(Ref<Object> o, Ref<Object> pos, Ref<Object> left, Ref<Object> right) {
    checkcounter += 1;
    play_slice_sound();
    // The falling slice is coloured at once, but left and right only when it lands. If the slice
    // or slot is missing, no tween starts and those two keep their material.
    set_material(o.get(), slice_material());
    if (!o || !pos) return;
    Ref<SlicingStation> self(this);
    world().tweens().local_move(o, pos->position(), 0.1f, {.on_complete = [self, left, right] {
                                    SlicingStation* me = self.get();
                                    if (!me) return;
                                    // Asked again: a colour chosen while the slice fell applies.
                                    MaterialRef m = me->slice_material();
                                    set_material(left.get(), m);
                                    set_material(right.get(), m);
                                }});
}

// ---- swerve wave ----

Routine SlicingStation::SwerveEffect(Ref<Object> parent, int count) {
    Object* p = parent.get();
    // Handles one child per call and starts itself again for the next child a frame later, so the
    // pulses overlap as a wave. With three children, counts 0, 1 and 2 pulse and count 3 reaches
    // swerve_end(), while the last pulse is still running. A missing or empty parent goes straight
    // to swerve_end(), so the station still moves on.
    if (p && count >= 0 && static_cast<size_t>(count) < p->child_count()) {
        Object* c = p->child(static_cast<size_t>(count));
        Vec3 k = c->local_scale();
        // A station without swerve_dx pulses in z only.
        float dx = member().swerve_dx.value_or(0.f);
        world().tweens().scale(c->ref(), {k.x + dx, k.y, k.z + 0.02f}, 0.1f, {.loops = 2, .loop_type = LoopType::Yoyo});
        count += 1;
        co_await next_frame();
        start_routine(SwerveEffect(parent, count));
        co_return;
    }
    swerve_end();
}

// ---- voice-over queue ----

void SlicingStation::play_next_line() {
    Object* q = voiceoverparent.get();
    if (!q || q->child_count() == 0) return;
    show(lipsyncobj, true);
    show(normalobj, false);
    // Playing leaves the line at the head of the queue. Until retire_line() moves it away, another
    // call plays the same line again.
    if (auto* a = q->child(0)->get_component<AudioSource>()) a->play();
}

void SlicingStation::retire_line() {
    Object* q = voiceoverparent.get();
    if (!q || q->child_count() == 0) return;
    if (!voiceovertempparent) {
        warn("no voice-over temporary parent; the line stays queued");
        return;
    }
    // Moving the head to the other parent makes the following line child 0. This is why callers
    // play first and retire afterwards; the reverse order would skip a line.
    q->child(0)->set_parent(voiceovertempparent.get(), true);
}

// ---- tap dispatch ----

std::optional<SlicingStation::Tap> SlicingStation::tap() const {
    Input& in = world().input();
    if (!in.pressed_this_frame()) return std::nullopt;
    auto hit = world().physics().raycast_screen_hit(in.x(), in.y());
    if (!hit || !hit->collider) return std::nullopt;
    // The collider is kept next to its object so that present_knife can switch off exactly the one
    // that was hit.
    return Tap{hit->collider->object().ref(), Ref<Collider>(hit->collider)};
}

// ---- cutting view ----

void SlicingStation::open_cutting_view() {
    camera_to(world(), member().cutting_view, 0.5f);
    // The laid slices are swapped for the cuttable piece as the camera starts moving, not when it
    // arrives.
    show(cutablecheez, true);
    show(sliceparent, false);
}

void SlicingStation::shared_tail() {
    if (!cutablecheez) return;
    Ref<SlicingStation> self(this);
    auto& tw = world().tweens();
    // The steps run one after another: the turn takes 0.01 s, the move 1 s and the knife's entry
    // 0.5 s, so the knife is ready about 1.5 s after the call.
    tw.local_rotate(cutablecheez, cutablecheezrot, 0.01f, {.on_complete = [self] {
                        SlicingStation* me = self.get();
                        if (!me || !me->cutablecheez) return;
                        me->world().tweens().local_move(me->cutablecheez, me->cutablecheezpos, 1.f,
                                                        {.on_complete = [self] {
                                                            if (SlicingStation* s = self.get())
                                                                s->knife_in(s->knifeposition);
                                                        }});
                    }});
}

void SlicingStation::knife_in(Vec3 to) {
    if (!knife) return;
    knife->set_active(true);
    // The callback captures this local copy; naming the member inside the lambda would capture the
    // station's pointer instead, which may be dangling by then.
    Ref<Object> k = knife;
    world().tweens().local_move(k, to, 0.5f, {.on_complete = [k] { set_collider(k.get(), true); }});
}

// ---- knife presentation ----

void SlicingStation::present_knife(const Tap& t) {
    const SlicingMember& m = member();
    play_next_line();
    // Other settings retire the line later, in step 4 or step 6 of knife_step. Until then it stays
    // at the head of the queue.
    if (m.knife_voice == KnifeVoice::AtOnce) retire_line();
    (VibrationManager::Instance(world()).*m.knife_haptic)();
    if (m.drag_sound_at_tap && knifedragsound) knifedragsound->play();
    Object* k = t.object.get();
    if (!k) return;
    if (auto* p = particles_of(k))
        p->play();
    else
        warn("the knife has no particle effect at child 0");
    // Off for the whole presentation, so a second tap cannot start another chain of steps on the
    // moving knife.
    if (Collider* c = t.collider.get()) c->set_enabled(false);
    knife_step(t.object, 3);
}

void SlicingStation::knife_step(Ref<Object> k, int step) {
    Object* o = k.get();
    if (!o) return;
    const SlicingMember& m = member();
    Ref<SlicingStation> self(this);
    // The step number is captured by value, so the slide begun in step 3 continues with 4. Steps
    // 3, 4 and 5 take 0.5 s each, which puts step 6 about 1.5 s after the tap; step 6 does not use
    // this callback, so the chain ends there.
    auto next = [self, k, step] {
        if (SlicingStation* me = self.get()) me->knife_step(k, step + 1);
    };
    auto& tw = world().tweens();
    switch (step) {
        case 3:
            blade_to(o, 110);
            tw.local_move_x(k, m.stop_a, 0.5f, {.on_complete = next});
            break;
        case 4:
            blade_to(o, 50);
            if (m.knife_voice == KnifeVoice::AtStep4) retire_line();
            // With drag_sound_at_tap set, this is the second time the sound starts: once at the
            // tap and once for the slide to stop_b.
            if (knifedragsound) knifedragsound->play();
            tw.local_move_x(k, m.stop_b, 0.5f, {.on_complete = next});
            break;
        case 5:
            blade_to(o, 110);
            tw.local_move_x(k, m.stop_c, 0.5f, {.on_complete = next});
            break;
        case 6: {
            blade_to(o, 86);
            if (auto* p = particles_of(o)) p->stop();
            if (m.knife_voice == KnifeVoice::AtStep6) retire_line();
            Camera* cam = Camera::main(world());
            if (m.buttons == KnifeButtons::AtStep6) show_cut_buttons();
            if (!cam) {
                // With no camera there is no move to wait for, so the buttons appear at once;
                // otherwise the player could not go on to the cut.
                if (m.buttons == KnifeButtons::AfterCamera) show_cut_buttons();
                break;
            }
            Ref<Object> c = cam->object().ref();
            std::function<void()> done;
            if (m.buttons == KnifeButtons::AfterCamera)
                done = [self] {
                    if (SlicingStation* me = self.get()) me->show_cut_buttons();
                };
            tw.local_move(c, m.step6_position, 1.f, {.on_complete = std::move(done)});
            // Runs beside the move for the same 1 s. The buttons wait on the move alone.
            if (m.step6_euler) tw.local_rotate(c, *m.step6_euler, 1.f);
            break;
        }
        default: break;
    }
}

void SlicingStation::show_cut_buttons() {
    show(knifecuttingindicator, true);
    show(knifedownbutton, true);
}

}  // namespace morsel::game
