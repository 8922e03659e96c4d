// The cheese kitchen up to the end of the sprinkling (see KitchenController.hpp); the frying and
// the cutting view are in KitchenFrying.cpp. Runs at start, in the frame and physics ticks, the
// swerve routine and tween completion steps.
#include "game/stations/kitchen_controller.hpp"

#include "engine/camera.hpp"
#include "engine/tween.hpp"
#include "engine/tween_animation.hpp"
#include "game/stations/cheese_color_selection.hpp"
#include "game/stations/clamp_drag_controller.hpp"

namespace morsel::game {

using namespace kitchen;

namespace kitchen {
// Like the other helpers in this namespace, it does nothing when given no object, so scenes may
// leave references unset.
void show(const Ref<Object>& o, bool on) {
    if (o) o->set_active(on);
}
// The station steps use this to decide when an object can be tapped: a collider goes on when its
// turn comes and off while the object is being moved.
void set_collider(Object* o, bool on) {
    if (!o) return;
    if (auto* c = o->get_component<Collider>()) c->set_enabled(on);
}
// Used as pause and resume: on_release switches an animator off when the finger lifts, and the
// next press or sprinkle step switches it on again.
void set_animator(Object* o, bool on) {
    if (!o) return;
    if (auto* a = o->get_component<Animator>()) a->set_enabled(on);
}
void play_particles(Object* o, bool on) {
    auto* p = o ? o->get_component<ParticleSystem>() : nullptr;
    if (!p) return;
    if (on)
        p->play();
    else
        p->stop();
}
// Starts the authored animation that draws attention to an object waiting for a tap, such as the
// pan or the jar, and does nothing if the object has none.
void play_tween_animation(Object* o) {
    if (!o) return;
    if (auto* a = o->get_component<TweenAnimation>()) a->play();
}
// Ends that animation before the station moves or scales the object itself, so that the two do not
// fight over the same transform.
void kill_tween_animation(Object* o) {
    if (!o) return;
    if (auto* a = o->get_component<TweenAnimation>()) a->kill();
}
// An object without a skinned mesh reads as 0, so the cream watch in the frame tick never sees it
// reach 70.
float weight0(Object* o) {
    auto* s = o ? o->get_component<SkinnedMeshRenderer>() : nullptr;
    return s ? s->get_blend_shape_weight(0) : 0.f;
}
void set_weight0(Object* o, float w) {
    if (auto* s = o ? o->get_component<SkinnedMeshRenderer>() : nullptr) s->set_blend_shape_weight(0, w);
}
}  // namespace kitchen

namespace {
// These camera values are passed to local moves and turns, so they are relative to the camera's
// parent; giving the camera another parent changes the views.
constexpr Vec3 kPanWaitCamera{3.89f, 1.51f, -5.911f};
constexpr Vec3 kPanPourCamera{1.94f, 2.31f, -6.34f};
constexpr Vec3 kJarCamera{1.88f, 2.43f, -6.15f};
constexpr Vec3 kJarCameraTurn{27.1f, 0, 0};
// Relative to the jar, because the lid is the jar's child 1.
constexpr Vec3 kLidOff{54.2f, 53, 0};
constexpr int kLastSprinkleStep = 430;  // 431 steps in all

CheeseColorSelection* selection(World& w) { return CheeseColorSelection::instance(w); }
}  // namespace

// Rebuilds the cached value from the authored fields on every call, so changed fields take effect
// at once. The reference returned points at that one cache, which the next call overwrites.
const SlicingMember& KitchenController::member() const {
    member_ = cheese_member(knifexpos, zoomcampos);
    return member_;
}

// With no colour selection in the world the station counts as not held.
bool KitchenController::holding() const {
    CheeseColorSelection* c = selection(world());
    return c && c->isdown;
}

// The lists of cutting halves may be shorter than the slices; a missing half is passed on as an
// empty reference. slices and slicespositions are indexed directly, so i must be valid for both.
void KitchenController::fall(size_t i) {
    auto half = [i](const std::vector<Ref<Object>>& v) { return i < v.size() ? v[i] : Ref<Object>{}; };
    fallSlice(slices[i], slicespositions[i], half(slicesforcuttingleft), half(slicesforcuttingright));
}

// Puts the two materials back to their authored starting colours. The oil colour is set before the
// fade begins, so the fade has a known starting point.
void KitchenController::on_start() {
    if (oillayermaterial) {
        oillayermaterial->color = oillayercolorbeforefade;
        world().tweens().fade(oillayermaterial, 0.3f, 0.1f);
    }
    if (beforefry) beforefry->color = beforefrycolor;
}

// ---- frame tick ----

void KitchenController::on_frame_tick() {
    hold_loop();

    // Cream watch: from 70 the pan takes no more presses, at exactly 100 the pour is done.
    if (Object* pan = creampanmoveable.get(); pan && pan->child_count() > 0) {
        float progress = weight0(pan->child(0));
        // Clearing the name stops dispatch from matching "creampan", so no new press can restart
        // the pour while the animation finishes. At 70 the name and the sound go, at 100 the pour
        // completes, and 101 is the mark that pour_completion leaves, which is skipped here.
        if (progress >= 70 && progress != 101) {
            pan->set_name("");
            if (creampoursound) creampoursound->stop();
        }
        // pour_completion sets the weight to 101 and detaches the cream, so the same cream does
        // not complete twice.
        if (progress == 100) pour_completion();
    }

    // Handled before the tap, so a tap in the same frame takes its count of releases after the
    // earlier touch has ended.
    if (world().input().released_this_frame()) on_release();

    if (auto t = tap()) {
        dispatch(*t);
        // Whatever the tap hit; a tap on nothing leaves the call-in waiting for one that hits.
        if (isslicecomplete) call_pan_in(*t);
    }
}

// Any lifted finger ends every held action at once, whatever it was pressing: sounds, slicing,
// sprinkling and the early part of the cream pour.
void KitchenController::on_release() {
    // Makes a jar turn still in progress out of date. If turn_jar_over noted 4 and the finger
    // lifts, the count is 5 when the turn completes, and no sprinkling starts.
    ++releases_;
    if (sprinklesound) sprinklesound->stop();
    if (creampoursound) creampoursound->stop();
    if (CheeseColorSelection* c = selection(world())) c->isdown = false;
    issprinkledown = false;
    set_animator(cheezopacity.get(), false);
    if (sprinklejar) play_particles(sprinklejar->child(0), false);
    if (Object* pan = creampanmoveable.get(); pan && pan->active_in_hierarchy() && pan->child_count() > 0) {
        Object* cream = pan->child(0);
        // Below the limit the pour pauses with the finger; from the limit on it runs to the end by
        // itself. With a limit of 60, a release at 40 stops the cream and one at 60 does not.
        if (weight0(cream) < creamfalllimit) set_animator(cream, false);
    }
    // Turns a jar that has been picked up upright again, so each new press has to tip it over
    // afresh.
    if (issprinklejarselected && sprinklejar) world().tweens().local_rotate(sprinklejar, {0, 0, 0}, 0.5f);
}

// Steps are chosen by object name, so these strings must match the names in the content. Renaming
// an object at run time switches its step off or on, as the cream pan does.
void KitchenController::dispatch(const Tap& t) {
    const std::string& name = t.object->name();
    if (name == "creampan")
        pour_start();
    else if (name == "oilbottle")
        present_bottle(t);
    else if (name == "oilanim")
        start_oil(t);
    else if (name == "knife")
        present_knife(t);
    else if (name == "fryeronoffbutton")
        start_fryer(t);
    else if (name == "sprinklejar") {
        // The first tap takes the lid off and brings the jar in; once that has set
        // issprinklejarselected, each later tap tips the jar.
        if (!issprinklejarselected)
            pick_up_jar(t);
        else
            turn_jar_over();
    }
}

// ---- slicing end and swerve end ----

void KitchenController::completion() {
    play_next_line();
    retire_line();
    show(colorselectionpannel, false);
    if (CheeseColorSelection* c = selection(world())) {
        show(c->updownbutton, false);
        // The button is hidden while a finger may still be on it, so the hold is dropped here
        // instead of waiting for its release.
        c->isdown = false;
    }
    // The finished slices go through the swerve effect before swerve_end brings the cream pan into
    // play.
    start_routine(SwerveEffect(sliceparent, 0));
}

// Starts the pan's animation, waits 2 s and moves the camera for 1 s. Only then is the pan
// tappable and isslicecomplete set, which lets the next tap that hits something call the pan in.
// Without a main camera the station stays at this step.
void KitchenController::swerve_end() {
    if (CheeseColorSelection* c = selection(world())) c->isdown = false;
    play_tween_animation(creampanmoveable.get());
    Camera* cam = Camera::main(world());
    if (!cam) return;
    Ref<KitchenController> self(this);
    world().tweens().local_move(cam->object().ref(), kPanWaitCamera, 1.f, {.delay = 2.f, .on_complete = [self] {
                                                                               KitchenController* me = self.get();
                                                                               if (!me) return;
                                                                               me->isslicecomplete = true;
                                                                               set_collider(me->creampanmoveable.get(),
                                                                                            true);
                                                                           }});
}

// ---- cream ----

void KitchenController::call_pan_in(const Tap& t) {
    // Runs for the first tap that hits an object after the swerve, whichever object that is.
    if (objselectionsound) objselectionsound->play();
    VibrationManager::Instance(world()).SoftVibration();
    // The tapped collider stays off until the pan is in place; setCreamPanView switches it on
    // again.
    if (Collider* c = t.collider.get()) c->set_enabled(false);
    // Cleared at once so that further taps do not call the pan in again.
    isslicecomplete = false;
    setCreamPanView(t.collider);
}

// Moves the pan for 0.5 s and then turns it for 0.5 s, so pouring becomes possible about 1 s after
// the tap. The camera moves and turns during the first half of that time.
void KitchenController::setCreamPanView(Ref<Collider> hitobj) {
    auto& tw = world().tweens();
    if (Camera* cam = Camera::main(world())) {
        tw.local_move(cam->object().ref(), kPanPourCamera, 0.5f);
        if (camzoom) tw.local_rotate(cam->object().ref(), camzoom->euler_angles(), 0.5f);
    }
    if (!creampanmoveable || !creampanposition) return;
    Ref<KitchenController> self(this);
    tw.local_move(creampanmoveable, creampanposition->position(), 0.5f, {.on_complete = [self, hitobj] {
                      KitchenController* me = self.get();
                      if (!me || !me->creampanmoveable || !me->creampanposition) return;
                      me->world().tweens().local_rotate(me->creampanmoveable, me->creampanposition->euler_angles(),
                                                        0.5f, {.on_complete = [self, hitobj] {
                                                            KitchenController* k = self.get();
                                                            if (!k || !k->creampanmoveable) return;
                                                            // The name is given last because dispatch starts the
                                                            // pour by it; given earlier, a tap could start
                                                            // pouring while the pan is still moving.
                                                            k->creampanmoveable->set_name("creampan");
                                                            if (Collider* c = hitobj.get()) c->set_enabled(true);
                                                        }});
                  }});
}

// Runs on each press of the pan until the cream watch takes its name away at 70. A release below
// creamfalllimit pauses the animator, and the next press enables it again.
void KitchenController::pour_start() {
    VibrationManager::Instance(world()).SoftVibration();
    Object* pan = creampanmoveable.get();
    if (!pan) return;
    kill_tween_animation(pan);
    // The animation just ended may have left the pan at any size, so the default scale is restored
    // before pouring.
    world().tweens().scale(pan->ref(), creampandefaultscale, 0.1f);
    if (Object* cream = pan->child(0)) {
        if (auto* a = cream->get_component<Animator>()) {
            a->set_enabled(true);
            a->play("creamblend");
        }
    }
    if (creampoursound) creampoursound->play();
}

// Called only from the cream watch, which has already checked that the pan exists and has a child;
// a new caller must make the same checks first.
void KitchenController::pour_completion() {
    play_next_line();
    retire_line();
    show(sliceparent, false);
    play_tween_animation(sprinklejar.get());
    Object* pan = creampanmoveable.get();
    set_collider(pan, false);
    Object* cream = pan->child(0);
    // Moves the weight past 100 so that it no longer matches the completion test.
    set_weight0(cream, 101);
    // Detached before the pan slides away, so the cream stays behind.
    cream->set_parent(nullptr, true);
    Ref<KitchenController> self(this);
    // The pan slides aside and is hidden, then the camera goes to the jar. The jar's collider is
    // switched on only when the camera arrives, so the jar cannot be tapped before it is in view.
    world().tweens().local_move_x(pan->ref(), 21.31f, 0.5f, {.on_complete = [self] {
                                      KitchenController* me = self.get();
                                      if (!me) return;
                                      show(me->creampanmoveable, false);
                                      Camera* cam = Camera::main(me->world());
                                      if (!cam || !me->zoomforjar) return;
                                      auto& tw = me->world().tweens();
                                      Ref<Object> c = cam->object().ref();
                                      tw.local_move(c, me->zoomforjar->position(), 0.5f, {.on_complete = [self] {
                                                        if (KitchenController* k = self.get())
                                                            set_collider(k->sprinklejar.get(), true);
                                                    }});
                                      tw.local_rotate(c, me->zoomforjar->euler_angles(), 0.5f);
                                  }});
}

// ---- sprinkles ----

void KitchenController::pick_up_jar(const Tap& t) {
    if (objselectionsound) objselectionsound->play();
    VibrationManager::Instance(world()).SoftVibration();
    if (sprinklelidsound) sprinklelidsound->play();
    Object* lid = sprinklejar ? sprinklejar->child(1) : nullptr;
    // Without a lid the chain below never starts and the jar is not marked as selected, so the
    // station stays at this step.
    if (!lid) {
        warn("the sprinkle jar has no lid at child 1");
        return;
    }
    Ref<KitchenController> self(this);
    Ref<Collider> hit = t.collider;
    // Four stages follow the tap: the lid comes off, the jar and the camera move, the camera
    // turns, and dragging is allowed. With three tweens of 0.5 s in a row, the last comes about
    // 1.5 s after the tap.
    world().tweens().local_move(lid->ref(), kLidOff, 0.5f, {.on_complete = [self, hit] {
                                    KitchenController* me = self.get();
                                    if (!me || !me->sprinklejar) return;
                                    kill_tween_animation(me->sprinklejar.get());
                                    me->issprinklejarselected = true;
                                    // Off while the jar flies to its place and on again after the
                                    // camera turn, so it cannot be tapped or dragged on the way.
                                    if (Collider* c = hit.get()) c->set_enabled(false);
                                    auto& tw = me->world().tweens();
                                    if (me->sprinklejartransform)
                                        tw.local_move(me->sprinklejar, me->sprinklejartransform->position(), 0.5f);
                                    Camera* cam = Camera::main(me->world());
                                    if (!cam) return;
                                    Ref<Object> c = cam->object().ref();
                                    tw.local_move(c, kJarCamera, 0.5f, {.on_complete = [self, c] {
                                                      KitchenController* k = self.get();
                                                      if (!k) return;
                                                      k->world().tweens().local_rotate(
                                                          c, kJarCameraTurn, 0.5f, {.on_complete = [self] {
                                                              KitchenController* j = self.get();
                                                              if (!j) return;
                                                              set_collider(j->sprinklejar.get(), true);
                                                              // ClampDragController ignores drags until this is
                                                              // set.
                                                              j->issprinklejarmove = true;
                                                          }});
                                                  }});
                                }});
}

void KitchenController::turn_jar_over() {
    Ref<KitchenController> self(this);
    // Remembers the number of releases at the press. If the number differs when the turn
    // completes, this press has ended, even if another finger is down by then.
    int press = releases_;
    world().tweens().local_rotate(
        sprinklejar, {180, 0, 0}, 0.5f, {.on_complete = [self, press] {
            KitchenController* me = self.get();
            // A finger lifted during the turn has already turned it back up:
            // the jar must not go on sprinkling with nobody holding it, nor
            // for a finger put down again elsewhere, nor once the jar is done.
            if (!me || me->sprinkle_ended_ || me->releases_ != press || !me->world().input().held()) return;
            // From here the physics tick counts sprinkle steps until on_release or sprinkle_end
            // clears the flag.
            me->issprinkledown = true;
            if (me->sprinklejar) play_particles(me->sprinklejar->child(0), true);
        }});
}

void KitchenController::on_physics_tick() {
    // Runs on every tick, before the early return, because the oil does not depend on the
    // sprinkling.
    pour_oil();
    if (!issprinkledown) return;
    // Counts only while the jar is held over, so lifting the finger pauses the progress without
    // losing it. A count of 430 still makes a step and becomes 431; the next held tick ends the
    // sprinkling.
    if (sprinklecounter <= kLastSprinkleStep) {
        // Played again whenever the clip has run out, which keeps the sound going while the jar
        // sprinkles.
        if (sprinklesound && !sprinklesound->is_playing()) sprinklesound->play();
        sprinklecounter += 1;
        // on_release switches this animator off, so every step makes sure it is on.
        set_animator(cheezopacity.get(), true);
    } else if (!sprinkle_ended_) {
        sprinkle_end();
    }
}

void KitchenController::sprinkle_end() {
    // Set first: it keeps the physics tick from ending the sprinkling twice and makes a jar turn
    // still in progress do nothing when it completes.
    sprinkle_ended_ = true;
    play_next_line();
    retire_line();
    if (sprinklesound) sprinklesound->stop();
    // Attached to creamblend so that the layer follows it from here on.
    if (cheezopacity && creamblend) cheezopacity->set_parent(creamblend.get(), true);
    show(sliceparent, false);
    if (cheezdarkbrownopacityobj) world().tweens().local_move_y(cheezdarkbrownopacityobj, 0.02f, 0.001f);
    issprinkledown = false;
    if (Object* jar = sprinklejar.get()) {
        set_collider(jar, false);
        // Dragging is switched off so that the finger, which is usually still down, does not pull
        // against the slide out of view.
        if (auto* drag = jar->get_component<ClampDragController>()) drag->set_enabled(false);
        play_particles(jar->child(0), false);
        // The completion step holds the jar itself and not the station, so the jar is hidden even
        // if the station has gone.
        world().tweens().local_move_x(jar->ref(), 12.92f, 1.f,
                                      {.on_complete = [jar = jar->ref()] { show(jar, false); }});
    }
    // Called by name, so the string must match the op registered below. The 1 s delay equals the
    // time the jar takes to slide out.
    invoke("FryCheez", 1.f);
}

// The strings are the names content uses, so they must stay the same when a C++ member is renamed.
void register_KitchenController() {
    using K = KitchenController;
    auto b = registry().add<K>("KitchenController");
    slicing_fields(b, {"cheesevoiceoverparent", "cheesevoiceoverparenttemp", "lipsaniobj", "normalchanimobj"});
    b.field("slicesforcuttingleft", &K::slicesforcuttingleft)
        .field("slicesforcuttingright", &K::slicesforcuttingright)
        .field("cheesedefaultmaterial", &K::cheesedefaultmaterial)
        .field("colorselectionpannel", &K::colorselectionpannel)
        .field("creampanmoveable", &K::creampanmoveable)
        .field("camzoom", &K::camzoom)
        .field("creampanposition", &K::creampanposition)
        .field("creampandefaultscale", &K::creampandefaultscale)
        .field("creamfalllimit", &K::creamfalllimit)
        .field("sprinklejar", &K::sprinklejar)
        .field("zoomforjar", &K::zoomforjar)
        .field("sprinklejartransform", &K::sprinklejartransform)
        .field("cheezopacity", &K::cheezopacity)
        .field("cheezdarkbrownopacityobj", &K::cheezdarkbrownopacityobj)
        .field("creamblend", &K::creamblend)
        .field("fryerlid", &K::fryerlid)
        .field("fryerbutton", &K::fryerbutton)
        .field("bubbleparticles", &K::bubbleparticles)
        .field("oilbottle", &K::oilbottle)
        .field("strainer", &K::strainer)
        .field("oillayer", &K::oillayer)
        .field("pouroilindicator", &K::pouroilindicator)
        .field("camtransformforstainer", &K::camtransformforstainer)
        .field("camtransformforbottle", &K::camtransformforbottle)
        .field("oilbottletransform", &K::oilbottletransform)
        .field("camtransformforoilbottlepour", &K::camtransformforoilbottlepour)
        .field("creamblendtransform", &K::creamblendtransform)
        .field("creamblendtransformbeforestainer", &K::creamblendtransformbeforestainer)
        .field("camtransformforonoffbutton", &K::camtransformforonoffbutton)
        .field("camtransformforfrycheese", &K::camtransformforfrycheese)
        .field("camtransformforforstainersetinfryer", &K::camtransformforforstainersetinfryer)
        .field("beforefry", &K::beforefry)
        .field("oillayermaterial", &K::oillayermaterial)
        .field("cutoffmat", &K::cutoffmat)
        .field("beforefrycolor", &K::beforefrycolor)
        .field("oillayercolorbeforefade", &K::oillayercolorbeforefade)
        .field("oillayercolor", &K::oillayercolor)
        .field("bottlerotation", &K::bottlerotation)
        .field("cutablecheezscale", &K::cutablecheezscale)
        .field("creamblendypos", &K::creamblendypos)
        .field("creamblendyposforoildip", &K::creamblendyposforoildip)
        .field("creamblendZpos", &K::creamblendZpos)
        .field("knifexpos", &K::knifexpos)
        .field("zoomcampos", &K::zoomcampos)
        .field("objselectionsound", &K::objselectionsound)
        .field("creampoursound", &K::creampoursound)
        .field("sprinklesound", &K::sprinklesound)
        .field("sprinklelidsound", &K::sprinklelidsound)
        .field("bottlelidsound", &K::bottlelidsound)
        .field("fryerbuttonsound", &K::fryerbuttonsound)
        .field("fryersound", &K::fryersound)
        .field("cakedipsound", &K::cakedipsound)
        .field("oilpourclip", &K::oilpourclip)
        .state("selectedslicematerial", &K::selectedslicematerial)
        .state("isslicecomplete", &K::isslicecomplete)
        .state("issprinklejarselected", &K::issprinklejarselected)
        .state("issprinklejarmove", &K::issprinklejarmove)
        .state("issprinkledown", &K::issprinkledown)
        .state("sprinklecounter", &K::sprinklecounter)
        .state("shdoilpour", &K::shdoilpour)
        .state("oilliquidvalue", &K::oilliquidvalue)
        .state("tempoilliquid", &K::tempoilliquid)
        .state("oilbottlematerials", &K::oilbottlematerials)
        .op("selectSliceColor", &K::selectSliceColor)
        .op("FryCheez", &K::FryCheez)
        .op("SetCheezForCuttingView", &K::SetCheezForCuttingView);
}

}  // namespace morsel::game
