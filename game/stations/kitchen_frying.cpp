// The cheese kitchen's second half: the coated cheese into the strainer, the oil bottle and its
// pour, the fryer, the frying and the opening of the cutting view. It does not cut: the knife's
// presentation is SlicingStation's and the cut CuttingController's. Runs in the delayed calls
// `FryCheez` and `SetCheezForCuttingView`, the frame tick's taps, the physics tick (the pour) and
// tween completion steps.
#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/tween.hpp"
#include "engine/tween_animation.hpp"
#include "game/keys.hpp"
#include "game/stations/kitchen_controller.hpp"

namespace morsel::game {

using namespace kitchen;

namespace {
// Local-space targets: the cap's is relative to the bottle it hangs under, the strainer's to the
// strainer's own parent. Moving either object under another parent changes where these numbers put
// it.
constexpr Vec3 kCapOff{14, 30, 0};
constexpr Vec3 kStrainerCamera{-4.48f, 2.83f, -8.3f};
constexpr Vec3 kStrainerInFryer{0, 3.74f, 1.5f};
constexpr CameraPose kCuttingOpen{{-4.51f, 5.99f, -9.5f}, {25.14f, 0, 0}};
constexpr CameraPose kCuttingView{{0.53f, 2.28f, -6.6f}, {19.833004f, 24.864239f, 355.46387f}};

Ref<Object> main_camera(World& w) {
    Camera* c = Camera::main(w);
    return c ? c->object().ref() : Ref<Object>{};
}

// A missing marker gives a default pose, not a refusal, so a caller that wants the camera left
// alone must test the marker first, as FryCheez() does.
CameraPose pose_of(const Ref<Object>& marker) {
    return marker ? CameraPose{marker->position(), marker->euler_angles()} : CameraPose{};
}

// The oil's stream: a particle effect the content hangs at the bottle's mouth, if it has one.
void pour_stream(Object* bottle, bool on) {
    if (auto* p = bottle ? bottle->get_component_in_children<ParticleSystem>(true) : nullptr)
        play_particles(&p->object(), on);
}

// One tween, id "0", serves both lid movements. FryCheez() plays it first; fry() asks for a
// restart because the same tween has been played by then.
void lid_tween(Object* lid, bool restart) {
    if (!lid) return;
    if (auto* a = lid->get_component<TweenAnimation>()) {
        if (restart) a->restart_by_id("0");
        a->play_by_id("0");
    }
}
}  // namespace

// Carries the coated cheese to the strainer in three chained moves of 0.5 s: to the marker before
// the strainer, to the one over it, then down to creamblendypos. The bottle becomes tappable after
// a further 1 s delay and 0.5 s camera move, so about 3 s after this call.
void KitchenController::FryCheez() {
    write(world(), keys::bakedfoodname, "cheese");
    auto& tw = world().tweens();
    Ref<Object> cam = main_camera(world());
    if (cam && camtransformforstainer) tw.local_move(cam, camtransformforstainer->position(), 0.5f);
    lid_tween(fryerlid.get(), false);
    // The three references are needed together, as the whole chain hangs on them. The camera and
    // the lid have already been set going at this point.
    if (!creamblend || !creamblendtransform || !creamblendtransformbeforestainer) return;
    tw.local_rotate(creamblend, creamblendtransform->euler_angles(), 0.1f);
    Ref<KitchenController> self(this);
    // The steps are written last to first because each lambda captures the one that follows it;
    // they run as over, down, into_strainer. Each looks the station up again through its Ref,
    // since either the station or the cheese may be gone when a tween ends.
    auto into_strainer = [self, cam] {
        KitchenController* me = self.get();
        if (!me || !me->creamblend) return;
        // From here the cheese travels with the strainer into the fryer, and its local coordinates
        // are the strainer's. The heights and offsets that fry() uses are therefore measured in
        // that space.
        if (me->strainer) me->creamblend->set_parent(me->strainer.get(), true);
        if (!cam || !me->camtransformforbottle) return;
        auto& t = me->world().tweens();
        // Only the move is delayed; the turn below starts at once and is over before the move
        // begins. The collider waits for the move, so the bottle can't be tapped before the camera
        // has arrived.
        t.local_move(cam, me->camtransformforbottle->position(), 0.5f, {.delay = 1.f, .on_complete = [self] {
                                                                            if (KitchenController* k = self.get())
                                                                                set_collider(k->oilbottle.get(), true);
                                                                        }});
        t.local_rotate(cam, me->camtransformforbottle->euler_angles(), 0.5f);
    };
    auto down = [self, into_strainer] {
        KitchenController* me = self.get();
        if (!me || !me->creamblend) return;
        me->world().tweens().local_move_y(me->creamblend, me->creamblendypos, 0.5f, {.on_complete = into_strainer});
    };
    auto over = [self, down] {
        KitchenController* me = self.get();
        if (!me || !me->creamblend || !me->creamblendtransform) return;
        me->world().tweens().local_move(me->creamblend, me->creamblendtransform->position(), 0.5f,
                                        {.on_complete = down});
    };
    tw.local_move(creamblend, creamblendtransformbeforestainer->position(), 0.5f, {.on_complete = over});
}

// ---- the oil ----

void KitchenController::present_bottle(const Tap& t) {
    VibrationManager::Instance(world()).SoftVibration();
    if (bottlelidsound) bottlelidsound->play();
    // Off while the bottle is being presented, so a second tap can't start the chain again. It
    // comes back after the cap (0.2 s), the lift (0.3 s) and the tilt (0.5 s), 1 s in all.
    if (Collider* c = t.collider.get()) c->set_enabled(false);
    Object* cap = t.object->child(1);
    if (!cap) {
        warn("the oil bottle has no cap at child 1");
        return;
    }
    Ref<KitchenController> self(this);
    Ref<Object> bottle = t.object;
    Ref<Collider> hit = t.collider;
    auto raised = [self, bottle, hit] {
        KitchenController* me = self.get();
        if (!me || !bottle) return;
        auto& tw = me->world().tweens();
        if (me->oilbottletransform) tw.local_move(bottle, me->oilbottletransform->position(), 0.5f);
        camera_to(me->world(), pose_of(me->camtransformforoilbottlepour), 0.5f);
        // Completion hangs on the tilt alone, which is enough because the move beside it has the
        // same length.
        tw.local_rotate(bottle, me->bottlerotation, 0.5f, {.on_complete = [self, hit] {
                            KitchenController* k = self.get();
                            if (!k) return;
                            if (Collider* c = hit.get()) c->set_enabled(true);
                            // The name is the bottle's state: KitchenPrompt reads "oilanim" as
                            // ready to pour and any other name as still to be opened. It changes
                            // only once the bottle is tilted, together with the indicator.
                            if (k->oilbottle) k->oilbottle->set_name("oilanim");
                            show(k->pouroilindicator, true);
                        }});
    };
    world().tweens().local_move(cap->ref(), kCapOff, 0.2f, {.on_complete = [self, bottle, raised] {
                                    KitchenController* me = self.get();
                                    if (!me || !bottle) return;
                                    me->world().tweens().local_move_y(bottle, 3.14f, 0.3f, {.on_complete = raised});
                                }});
}

// Starts the pour but moves no oil itself: it raises shdoilpour, and pour_oil() then advances the
// level on each physics step. The collider goes off so that one tap starts one pour.
void KitchenController::start_oil(const Tap& t) {
    show(pouroilindicator, false);
    shdoilpour = true;
    if (bottlelidsound && oilpourclip) bottlelidsound->play_one_shot(oilpourclip);
    VibrationManager::Instance(world()).SoftVibration();
    if (Collider* c = t.collider.get()) c->set_enabled(false);
    // Kept because pour_oil() runs long after the tap is gone, and needs this object both for the
    // blend weight and for stopping the stream.
    tempoilliquid = t.object;
    pour_stream(t.object.get(), true);
}

// Physics tick. Steps of 0.5 from 0 hit 54 and 100 exactly, so the marks compare for equality.
void KitchenController::pour_oil() {
    // The 108th step reaches 54 and the 200th reaches 100. One more step takes the value to 100.5,
    // which closes this guard, so each mark is met once. Another step size must still land on both
    // marks exactly, or their actions are skipped.
    if (!shdoilpour || oilliquidvalue > 100) return;
    oilliquidvalue += 0.5f;
    if (oilliquidvalue == 54) set_animator(oillayer.get(), true);
    if (oilliquidvalue == 100) pour_stream(tempoilliquid.get(), false);
    if (oilliquidvalue == 100 && oilbottle) {
        if (auto* r = oilbottle->get_component<SkinnedMeshRenderer>()) {
            // The list is edited as a copy and assigned back whole, so the slots after the first
            // keep their materials. An empty list gets its first entry by push_back, as index 0
            // does not exist yet.
            oilbottlematerials = r->materials;
            if (oilbottlematerials.empty())
                oilbottlematerials.push_back(cutoffmat);
            else
                oilbottlematerials[0] = cutoffmat;
            r->materials = oilbottlematerials;
        }
        Ref<KitchenController> self(this);
        // The way on to the fryer: the bottle waits 0.5 s, slides aside for 0.5 s, and only then
        // does the strainer move, about 1 s after the level reached 100.
        world().tweens().local_move_x(oilbottle, 14.73f, 0.5f, {.delay = 0.5f, .on_complete = [self] {
                                                                    if (KitchenController* me = self.get())
                                                                        me->strainer_into_fryer();
                                                                }});
    }
    if (tempoilliquid) set_weight0(tempoilliquid.get(), oilliquidvalue);
}

// Runs as a chain of about 2 s: camera in place by 0.75 s, strainer up by 1 s and in the fryer by
// 1.5 s, camera moved to the button by 1.75 s and turned by 2 s. The button's collider is enabled
// last, so the fryer can't be started while the strainer is still on its way.
void KitchenController::strainer_into_fryer() {
    camera_to(world(), pose_of(camtransformforforstainersetinfryer), 0.25f);
    Ref<Object> cam = main_camera(world());
    if (!cam) return;
    Ref<KitchenController> self(this);
    auto to_button = [self, cam] {
        KitchenController* me = self.get();
        if (!me || !me->camtransformforonoffbutton) return;
        me->world().tweens().local_move(
            cam, me->camtransformforonoffbutton->position(), 0.25f, {.on_complete = [self, cam] {
                KitchenController* k = self.get();
                if (!k || !k->camtransformforonoffbutton) return;
                k->world().tweens().local_rotate(cam, k->camtransformforonoffbutton->euler_angles(), 0.25f,
                                                 {.on_complete = [self] {
                                                     if (KitchenController* j = self.get())
                                                         set_collider(j->fryerbutton.get(), true);
                                                 }});
            }});
    };
    // The 0.5 s delay outlasts the 0.25 s camera move begun above, so the two don't pull the
    // camera at the same time. This one changes the position only and keeps the angle.
    world().tweens().local_move(cam, kStrainerCamera, 0.25f,
                                {.delay = 0.5f, .on_complete = [self, to_button] {
                                     KitchenController* me = self.get();
                                     if (!me || !me->strainer) return;
                                     // Up first, then across: the strainer rises to y 6.18 before
                                     // the next move takes it over and down to 3.74.
                                     me->world().tweens().local_move_y(
                                         me->strainer, 6.18f, 0.25f, {.on_complete = [self, to_button] {
                                             KitchenController* k = self.get();
                                             if (!k || !k->strainer) return;
                                             k->world().tweens().local_move(k->strainer, kStrainerInFryer, 0.5f,
                                                                            {.on_complete = to_button});
                                         }});
                                 }});
}

// ---- the fryer ----

void KitchenController::start_fryer(const Tap& t) {
    VibrationManager::Instance(world()).SoftVibration();
    if (Collider* c = t.collider.get()) c->set_enabled(false);
    if (fryerbuttonsound) fryerbuttonsound->play();
    // Counted from the tap, not from the start of the frying. The button takes 0.5 s and the
    // camera another 0.5 s before fry() runs, which leaves about 9 s of frying. Lengthening those
    // steps shortens the frying unless this delay grows too.
    invoke("SetCheezForCuttingView", 10.f);
    Ref<KitchenController> self(this);
    world().tweens().local_move_z(t.object, 1.734f, 0.5f, {.on_complete = [self] {
                                      KitchenController* me = self.get();
                                      if (!me) return;
                                      CameraPose p = pose_of(me->camtransformforfrycheese);
                                      auto& tw = me->world().tweens();
                                      Ref<Object> cam = main_camera(me->world());
                                      if (cam) {
                                          tw.local_move(cam, p.position, 0.5f);
                                          // fry() waits for the camera's turn to end, while the
                                          // bubbles and the fryer's sound start as soon as the
                                          // button is in.
                                          tw.local_rotate(cam, p.euler, 0.5f, {.on_complete = [self] {
                                                              if (KitchenController* k = self.get()) k->fry();
                                                          }});
                                      }
                                      show(me->bubbleparticles, true);
                                      if (me->fryersound) me->fryersound->play();
                                  }});
}

// Starts the effects of the frying side by side and waits for none of them;
// SetCheezForCuttingView() ends the scene on its own timer. The three moves of the cheese overlap,
// which works because each drives a different axis.
void KitchenController::fry() {
    auto& tw = world().tweens();
    if (oillayermaterial) {
        tw.color(oillayermaterial, oillayercolor, 8.f);
        tw.fade(oillayermaterial, 1.f, 15.f);
    }
    if (creamblend) tw.local_move_y(creamblend, creamblendyposforoildip, 1.f);
    if (cakedipsound) cakedipsound->play();
    play_next_line();
    retire_line();
    play_particles(bubbleparticles.get(), true);
    show(cheezdarkbrownopacityobj, true);
    set_animator(cheezdarkbrownopacityobj.get(), true);
    lid_tween(fryerlid.get(), true);
    if (!creamblend) return;
    tw.local_move_z(creamblend, creamblendZpos, 0.5f);
    // The swing captures the cheese itself, not the station, so its later legs need only the
    // cheese to be still there.
    Ref<Object> c = creamblend;
    // Local x goes to -0.3 by 5 s, to 0.29 by 10 s and back by 15 s. The cutting view opens about
    // 9 s in, so the cheese is hidden during the second leg.
    tw.local_move_x(c, -0.3f, 5.f, {.on_complete = [c] {
                        if (!c) return;
                        c->world().tweens().local_move_x(c, 0.29f, 5.f, {.on_complete = [c] {
                                                             if (c) c->world().tweens().local_move_x(c, -0.3f, 5.f);
                                                         }});
                    }});
}

// ---- the cutting view ----

void KitchenController::SetCheezForCuttingView() {
    // Ends the frying and swaps the fried objects for cutablecheez before anything is animated, so
    // the exchange doesn't depend on a camera. The camera then takes 0.5 s, the rise 0.3 s and the
    // scaling 0.2 s.
    if (fryersound) fryersound->stop();
    show(cheezopacity, false);
    show(cheezdarkbrownopacityobj, false);
    show(creamblend, false);
    show(cutablecheez, true);
    Ref<Object> cam = main_camera(world());
    if (!cam) return;
    auto& tw = world().tweens();
    tw.local_move(cam, kCuttingOpen.position, 0.5f);
    Ref<KitchenController> self(this);
    tw.local_rotate(cam, kCuttingOpen.euler, 0.5f, {.on_complete = [self] {
                        KitchenController* me = self.get();
                        if (!me) return;
                        // The bubbles stay on until the camera has turned away from the fryer.
                        show(me->bubbleparticles, false);
                        if (!me->cutablecheez) return;
                        me->world().tweens().local_move_y(me->cutablecheez, 2.2f, 0.3f, {.on_complete = [self] {
                                                              KitchenController* k = self.get();
                                                              if (!k || !k->cutablecheez) return;
                                                              k->world().tweens().scale(
                                                                  k->cutablecheez, k->cutablecheezscale, 0.2f,
                                                                  {.on_complete = [self] {
                                                                      KitchenController* j = self.get();
                                                                      if (!j) return;
                                                                      // Left to the end of the chain, so the shared steps
                                                                      // begin when the cheese has its height and its
                                                                      // cutablecheezscale, about 1 s after the call.
                                                                      j->shared_tail();
                                                                      camera_to(j->world(), kCuttingView, 0.5f);
                                                                  }});
                                                          }});
                    }});
}

}  // namespace morsel::game
