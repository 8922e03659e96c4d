// The meal itself: the dish set-up, the bite and its completion, chewing, the fullness bar with its
// blow weights and drain, the refusal and vomit, and the blink. Pick-up and put-back live in
// EatingMouth.cpp, money in EatingUpgrades.cpp, the end in EatingFinish.cpp.
// Runs at creation, at start, in the frame tick (pointer), the physics tick and tween completions.
#include "game/eating/eating_controller.hpp"

#include <initializer_list>
#include <utility>

#include "engine/physics.hpp"
#include "engine/tween.hpp"
#include "engine/ui.hpp"
#include "game/context.hpp"
#include "game/eating/eating_drag_clamp.hpp"
#include "game/economy/coin_wallet.hpp"
#include "game/feedback/vibration_manager.hpp"
#include "game/keys.hpp"

namespace morsel::game {

// Runs the meal as a chain of flags and timed steps. A release at the lips calls bite(), which
// raises the bar and tweens the piece into the mouth; that tween's completion tests for a full bar
// and sets shouldblendplay. The physics tick then acts on the flags: it chews, moves the blow
// shapes, drains the bar and steps the vomit. A full bar leads through refuse() and start_vomit()
// back to an empty one, with the piece colliders off meanwhile.
EatingController* EatingController::instance(World& w) { return game_context(w).eating.get(); }

namespace {
// The head's parent at rest, where it turns back to after a vomit.
constexpr Vec3 kHeadRest{29.3318f, 359.11588f, 359.56686f};
// Blend shape indices on the face, eatanim1; the two other mouth meshes use their shape 0 for the
// mouth instead.
constexpr int kMouthShape = 48, kBlowLeft = 20, kBlowRight = 21, kEyeLeft = 10, kEyeRight = 11;

SkinnedMeshRenderer* skin(const Ref<Object>& o) { return o ? o->get_component<SkinnedMeshRenderer>() : nullptr; }
}  // namespace

// ---- helpers shared by the parts ----

float EatingController::fill() const { return fillbar ? fillbar->fill_amount() : 0.f; }
// The bar's amount is the record of fullness used here. Without a bar fill() reads 0, so the
// refusal at 1 is not reached.
void EatingController::set_fill(float v) {
    if (fillbar) fillbar->set_fill_amount(v);
}

Object* EatingController::fill_panel() const {
    Object* frame = fillbar ? fillbar->object().parent() : nullptr;
    return frame ? frame->parent() : nullptr;
}

void EatingController::set_mouth_weights(float w) {
    if (auto* s = skin(eatanim1)) s->set_blend_shape_weight(kMouthShape, w);
    if (auto* s = skin(eatanim2)) s->set_blend_shape_weight(0, w);
    if (auto* s = skin(eatanim3)) s->set_blend_shape_weight(0, w);
}

void EatingController::set_piece_volume(Object* piece, bool on) {
    if (!piece) return;
    if (auto* c = piece->get_component<Collider>()) c->set_enabled(on);
}

void EatingController::set_all_piece_volumes(bool on) {
    for (auto& p : eatablepieces) set_piece_volume(p.get(), on);
}

void EatingController::set_own_volume(bool on) { set_piece_volume(&object(), on); }

void EatingController::show(const Ref<Object>& o, bool on) {
    if (o) o->set_active(on);
}

// The first object reference registered under that name decides: if it is empty, the search ends
// with null and does not go on to later components.
Object* EatingController::selected_plate_shape(const Object* decoration) {
    if (!decoration) return nullptr;
    for (auto& c : decoration->components()) {
        const TypeInfo* t = c->type();
        const FieldInfo* f = t ? t->field("selectedplateshape") : nullptr;
        if (!f || f->type != FieldType::ObjectRef) continue;
        Value v = f->get(*c);
        auto* r = v.get<RefValue>();
        return r ? Ref<Object>::from_id(r->id).get() : nullptr;
    }
    return nullptr;
}

void EatingController::check_content(const EatingController& c, std::vector<std::string>& w) {
    // Without letters the closing screen is short: the voice-over moves on 0.2 s later.
    if (c.alphabats.empty()) w.push_back("alphabats is empty: the voice-over shows no letters");
    // Index 48 is the highest of the face shapes, so a face with 49 shapes passes and has the blow
    // and eye shapes too.
    auto* face = skin(c.eatanim1);
    if (!face)
        w.push_back("eatanim1 has no SkinnedMeshRenderer: the mouth, blow and eye shapes drive nothing");
    else if (face->blend_shape_count() <= kMouthShape)
        w.push_back("eatanim1 has " + std::to_string(face->blend_shape_count()) +
                    " blend shapes; the mouth needs shape 48");
    bool offers_plate = false;
    if (Object* deco = c.roomdecorationcontroller.get())
        for (auto& comp : deco->components())
            if (comp->type() && comp->type()->field("selectedplateshape")) offers_plate = true;
    if (!offers_plate)
        w.push_back("roomdecorationcontroller: no component there registers \"selectedplateshape\"; no plate is shown");
}

// ---- creation and start ----

void EatingController::on_created() {
    claim_first(game_context(world()).eating, this);
    // Compared as unsigned, so a negative value matches no dish and element 0 is shown.
    const auto level = static_cast<unsigned>(read(world(), keys::levelcounter));
    // With three dishes and a level of 5 nothing matches and dish 0 is shown; an empty entry at
    // the matching index falls back the same way.
    bool matched = false;
    for (size_t i = 0; i < bakedfoods.size(); ++i)
        if (i == level && bakedfoods[i]) {
            bakedfoods[i]->set_active(true);
            matched = true;
        }
    if (!matched && !bakedfoods.empty()) show(bakedfoods[0], true);
}

void EatingController::on_start() {
    // Overwrites whatever income was stored before, so each meal starts again from 4.
    write(world(), keys::income, 4);
    // The balance is there from the first frame, not only after the first bite.
    if (totalbalancetext) totalbalancetext->text = std::to_string(read(world(), keys::totalbalance));
    // The share of the bar one bite adds: at a capacity of 3 it is about 0.333, so three bites
    // with no drain between them fill it. The capacity must not be 0.
    incfator = 1.f / mouthcapacityfloat;
    start_routine(playeyeanim());
    show(indicator, true);
    // The shape is read once, here, so a plate chosen after this point would not appear.
    if (Object* shape = selected_plate_shape(roomdecorationcontroller.get()))
        for (auto& p : plates)
            if (p && p->name() == shape->name()) p->set_active(true);
}

// ---- the bite ----

void EatingController::on_frame_tick() {
    Input& in = world().input();
    // Pick-up comes before the release test, so a press and release within one frame are both
    // handled, in that order.
    if (in.pressed_this_frame()) pick_up();
    if (!in.released_this_frame()) return;
    Object* picked = selectedeatableobj.get();
    if (!picked) return;
    // A bite starts only with the held piece at her lips; any other release sends it home, so no
    // piece is ever left hanging where nothing can pick it up again.
    if (!oclosetomouth || tempeatableobj.get() != picked) {
        start_routine(backAnim());
        upFun(picked->ref());
        return;
    }
    bite();
}

void EatingController::bite() {
    eatingcount += 1;
    // Two counts can reveal the finish button: eight on eatingcount, which a refusal leaves alone,
    // or six on eatcounter, which a full bar sets back to 0.
    if (eatingcount == 8) show(finishbutton, true);
    bite_lock();
    addBalance();
    blendvalbfeat = 0;
    oclosetomouth = false;
    // The drain is paused while the bar rises and turnOn() resumes it 1.5 s later. Clearing
    // ismouthblowdecrement lets the blow shapes follow the new fill.
    isdicrememt = false;
    ismouthblowdecrement = false;
    set_fill(fill() + incfator);
    invoke("turnOn", 1.5f);
    if (CoinWallet* coins = CoinWallet::instance(world())) {
        coins->addcoin(5);
        coins->totalCoins();  // the meal's box counts up with each bite
    }
    VibrationManager::Instance(world()).SoftVibration();
    eatcounter += 1;
    // The controller's own collider stays off through the swallow and the chewing; chew_step()
    // turns it on again when the last chew is done.
    set_own_volume(false);
    Object* eaten = tempeatableobj.get();
    // Pieces are compared by name, so one that shares the eaten piece's name is left as it was.
    for (auto& p : eatablepieces)
        if (p && (!eaten || p->name() != eaten->name())) set_piece_volume(p.get(), true);
    if (eaten) {
        set_piece_volume(eaten, false);
        // The drag must stop before the tweens start, or both would be moving the same piece.
        if (auto* drag = eaten->get_component<EatingDragClamp>()) drag->set_enabled(false);
        Object* swallow = object().child(0);
        Vec3 to = swallow ? swallow->position() : object().position();
        auto& tw = world().tweens();
        // The completion runs 0.4 s later, when the controller may be gone, so it holds a
        // reference and looks it up again instead of keeping a raw pointer.
        Ref<EatingController> self(this);
        Ref<Object> gone = eaten->ref();
        // Shrink and move run side by side for the same 0.4 s; only the move reports completion,
        // so bite_complete() runs once per bite.
        tw.scale(gone, {0, 0, 0}, 0.4f);
        tw.move(gone, to, 0.4f, {.on_complete = [self, gone] {
                    if (auto* me = self.get()) me->bite_complete(gone);
                }});
    }
    isspalshplay = false;
}

void EatingController::bite_complete(const Ref<Object>& eaten) {
    // The fullness check's first step runs while the eaten piece is still active.
    start_routine(checkCapacityAndEatable());
    shouldblendplay = true;
    show(tempeatableobj, false);
    // A piece picked up during the swallow stays held: clearing it would strand it where it is let go.
    if (selectedeatableobj == eaten) selectedeatableobj = {};
}

// ---- physics step: buttons, blow weights, drain, vomit, chewing ----

void EatingController::on_physics_tick() {
    checkCapacityndSpeed();
    if (auto* face = skin(eatanim1)) {
        // The weights follow the bar at 150 times its fill: a third full gives 50, full gives 150.
        // Once the right shape reaches 150 the writes stop, so the face stays swollen while the
        // bar drains, until a vomit sets ismouthblowdecrement.
        if (!ismouthblowdecrement) {
            if (face->get_blend_shape_weight(kBlowRight) < 150) {
                face->set_blend_shape_weight(kBlowLeft, fill() * 150);
                face->set_blend_shape_weight(kBlowRight, fill() * 150);
            }
        } else if (face->get_blend_shape_weight(kBlowRight) > 10) {
            // From 150 this takes six physics steps of 25 down to 0. The right shape's weight is
            // the test for both sides.
            face->set_blend_shape_weight(kBlowLeft, face->get_blend_shape_weight(kBlowLeft) - 25);
            face->set_blend_shape_weight(kBlowRight, face->get_blend_shape_weight(kBlowRight) - 25);
        }
    }
    // Each physics step takes 0.001, so a third of the bar lasts about 333 steps. The flag clears
    // itself once the bar is empty.
    if (isdicrememt) {
        if (fill() > 0)
            set_fill(fill() - 0.001f);
        else
            isdicrememt = false;
    }
    // A chew can still be running when the vomit starts. Chewing then writes the mouth weights
    // last, so its value is the one that stands for that step.
    if (isvomit) vomit_step();
    if (shouldblendplay) chew_step();
}

void EatingController::chew_step() {
    // With the default values the weight climbs from 0.2 to 40.2 in ten steps of 4 and falls back
    // in ten more, with one step spent on each turn. That makes 22 steps a chew, and a limit of 2
    // lets three chews through before this branch ends them.
    if (lipsflipcounter > lipsfliplimitt) {
        start_routine(checkEatableNull());
        set_mouth_weights(0);
        set_own_volume(true);
        shouldblendplay = false;
        lipsflipcounter = 0;
        return;
    }
    if (isforward) {
        if (chewspeedvalue >= 40) {
            if (!isspalshplay) {
                isspalshplay = true;
                // A bite that fills the bar is chewed without sound or splash. The flag is set
                // either way, so the effect is decided once per bite, at the first wide opening.
                if (fill() < 1) {
                    if (eatsound) eatsound->play();
                    if (auto* ps = splash ? splash->get_component<ParticleSystem>() : nullptr) ps->play();
                }
            }
            isforward = false;
            return;
        }
        chewspeedvalue += static_cast<float>(mouthchewspeedval);
    } else {
        if (chewspeedvalue <= 2) {
            isforward = true;
            lipsflipcounter += 1;
            return;
        }
        chewspeedvalue -= static_cast<float>(mouthchewspeedval);
    }
    set_mouth_weights(chewspeedvalue);
}

// ---- fullness, refusal and vomit ----

Routine EatingController::checkCapacityAndEatable() {
    // Nothing in this routine waits, so all of it runs in its first step. On a full bar it takes
    // back the colliders that bite() has just enabled, and the isvomit test keeps a second refusal
    // from starting during a vomit.
    if (fill() >= 1) {
        set_all_piece_volumes(false);
        eatcounter = 0;
        if (!isvomit) refuse();
    }
    if (eatcounter == 6) show(finishbutton, true);
    if (world().find_with_tag(kEatableTag) || isfinish) co_return;
    // The end of the meal found right at a bite: the bar and buttons stay until finishEating.
    start_routine(closingBurst(3.f));
}

void EatingController::refuse() {
    Object* h = head.get();
    Object* neck = h ? h->parent() : nullptr;
    if (!neck) return;
    // The constraint is switched off first because it would keep aiming the head at its target
    // while the parent turns away. Only the parent's y angle changes; start_vomit() follows after
    // 0.5 s, the delay plus the turn.
    if (auto* look = h->get_component<LookAtConstraint>()) look->set_enabled(false);
    Vec3 e = neck->euler_angles();
    Ref<EatingController> self(this);
    world().tweens().local_rotate(neck->ref(), {e.x, -27.f, e.z}, 0.3f, {.delay = 0.2f, .on_complete = [self] {
                                                                             if (auto* me = self.get())
                                                                                 me->start_vomit();
                                                                         }});
}

void EatingController::start_vomit() {
    // The previous vomit leaves this at -4, so it has to be reset or the opening ramp would start
    // below 0.
    vomitincval = 0;
    ismouthblowdecrement = true;
    isvomitanimforward = true;
    isvomit = true;
    Object* neck = head ? head->parent() : nullptr;
    if (!neck) return;
    Ref<EatingController> self(this);
    // Everything the refusal switched off comes back 2.3 s after the vomit starts. The steps of
    // the vomit must be over by then, since a later one would turn the controller's own collider
    // off again.
    world().tweens().local_rotate(neck->ref(), kHeadRest, 0.3f,
                                  {.delay = 2.f, .on_complete = [self] {
                                       auto* me = self.get();
                                       if (!me) return;
                                       if (me->head)
                                           if (auto* look = me->head->get_component<LookAtConstraint>())
                                               look->set_enabled(true);
                                       me->set_own_volume(true);
                                       me->ismouthblowdecrement = false;
                                       me->set_all_piece_volumes(true);
                                   }});
}

void EatingController::vomit_step() {
    // Repeated in every step because a chew that finishes during the vomit turns this collider on
    // again.
    set_own_volume(false);
    if (isvomitanimforward) {
        // The mouth opens by 6 a step and reaches 60 on the tenth, where the sound and particles
        // start in that same step. It then stays open for 50 steps.
        if (vomitincval <= 60) {
            vomitincval += 6;
            set_mouth_weights(vomitincval);
        }
        if (vomitincval >= 60) {
            if (vomitsound) vomitsound->play();
            isvomitanimforward = false;
            show(vomitparticle, true);
        }
    } else if (vomitincval >= 0) {
        vomitwaitcount += 1;
        // From the 51st waiting step on, the mouth closes by 4 a step: 56 first, 0 after fifteen
        // steps, and the step after that ends the vomit. The whole run is 76 physics steps.
        if (vomitwaitcount >= 51) {
            if (vomitincval <= 0) {
                show(vomitparticle, false);
                set_fill(0);
                vomitwaitcount = 0;
                isvomitanimforward = true;
                isvomit = false;
                vomitincval = 0;
                set_mouth_weights(0);
                start_routine(checkEatableNull());
            }
            // Also right after the end, which leaves the mouth at -4 until the next write.
            vomitincval -= 4;
            set_mouth_weights(vomitincval);
        }
    }
}

// ---- the blink ----

Routine EatingController::playeyeanim() {
    auto eyes = [this](int v) {
        eyeblendval = v;
        if (auto* s = skin(eatanim1)) {
            s->set_blend_shape_weight(kEyeLeft, static_cast<float>(v));
            s->set_blend_shape_weight(kEyeRight, static_cast<float>(v));
        }
    };
    // The eyes close through 0, 25, 50, 75 and 100, one value a frame, and open the same way back.
    // Both loops write 100, so they stay shut for two frames, and eyeblendval ends at 0, ready for
    // the next blink.
    for (int v = eyeblendval; v <= 100; v += 25) {
        eyes(v);
        co_await next_frame();
    }
    for (int v = 100; v >= 0; v -= 25) {
        eyes(v);
        co_await next_frame();
    }
    co_await wait(3.f);
    // Each blink starts the next as a new routine, so blinks follow one another about 3 s apart.
    start_routine(playeyeanim());
}

void register_EatingController() {
    using E = EatingController;
    auto e = registry().add<E>("EatingController");
    e.field("bakedfoods", &E::bakedfoods, 1)
        .field("plates", &E::plates)
        .field("roomdecorationcontroller", &E::roomdecorationcontroller)
        .field("eatablepieces", &E::eatablepieces, 1)
        .field("head", &E::head)
        .field("eatanim1", &E::eatanim1)
        .field("eatanim2", &E::eatanim2)
        .field("eatanim3", &E::eatanim3)
        .field("fillbar", &E::fillbar)
        .field("splash", &E::splash)
        .field("eatsound", &E::eatsound)
        .field("vomitsound", &E::vomitsound)
        .field("vomitparticle", &E::vomitparticle)
        .field("indicator", &E::indicator)
        .field("finishbutton", &E::finishbutton)
        .field("character", &E::character)
        .field("clappinghands", &E::clappinghands)
        .field("confetti", &E::confetti)
        .field("voiceovertextparent", &E::voiceovertextparent)
        .field("alphabats", &E::alphabats)
        .field("foodwasdeliciousvoiceover", &E::foodwasdeliciousvoiceover)
        .field("incspeedbutton", &E::incspeedbutton)
        .field("inccapacitybutton", &E::inccapacitybutton)
        .field("incomebutton", &E::incomebutton)
        .field("notEnoughCoins", &E::notEnoughCoins)
        .field("totalbalancetext", &E::totalbalancetext)
        .field("capacitycountertext", &E::capacitycountertext)
        .field("speedcountertext", &E::speedcountertext)
        .field("click", &E::click);
    // These strings are the field names content uses, odd spellings included, so renaming one
    // would cut existing content off from its member.
    for (auto [name, member] : std::initializer_list<std::pair<const char*, Vec3 E::*>>{
             {"creamrollscale", &E::creamrollscale},
             {"hotdogscale", &E::hotdogscale},
             {"potatoscale", &E::potatoscale},
             {"lettucescale", &E::lettucescale},
             {"watermelonscale", &E::watermelonscale},
             {"cinamonrolescale", &E::cinamonrolescale},
             {"donutscale", &E::donutscale},
             {"eggscale", &E::eggscale},
             {"pinwheelscale", &E::pinwheelscale},
             {"sushiscale", &E::sushiscale},
             {"cheesescale", &E::cheesescale},
             {"sandwichscale", &E::sandwichscale},
             {"meatscale", &E::meatscale},
             {"creamrollininsidescale", &E::creamrollininsidescale},
             {"hotdoginsidescale", &E::hotdoginsidescale},
             {"potatoinsidescale", &E::potatoinsidescale},
             {"lettuceinsidescale", &E::lettuceinsidescale},
             {"watermeloninsidescale", &E::watermeloninsidescale},
             {"donutinsidescale", &E::donutinsidescale},
             {"egginsidescale", &E::egginsidescale},
             {"pinwheelinsidescale", &E::pinwheelinsidescale},
             {"sushinsideiscale", &E::sushinsideiscale},
         })
        e.field(name, member);
    // Operations are reached by name as well: bite() schedules "turnOn" as a string, so that
    // string and the name registered here must stay the same.
    e.state("mouthcapacityfloat", &E::mouthcapacityfloat)
        .state("incfator", &E::incfator)
        .state("mouthchewspeedval", &E::mouthchewspeedval)
        .state("chewspeedvalue", &E::chewspeedvalue)
        .state("isforward", &E::isforward)
        .state("lipsflipcounter", &E::lipsflipcounter)
        .state("lipsfliplimitt", &E::lipsfliplimitt)
        .state("shouldblendplay", &E::shouldblendplay)
        .state("isspalshplay", &E::isspalshplay)
        .state("oclosetomouth", &E::oclosetomouth)
        .state("selectedeatableobj", &E::selectedeatableobj)
        .state("tempeatableobj", &E::tempeatableobj)
        .state("tempeatableobjpos", &E::tempeatableobjpos)
        .state("tempeatableobjrotation", &E::tempeatableobjrotation)
        .state("blendvalbfeat", &E::blendvalbfeat)
        .state("eatingcount", &E::eatingcount)
        .state("eatcounter", &E::eatcounter)
        .state("isdicrememt", &E::isdicrememt)
        .state("ismouthblowdecrement", &E::ismouthblowdecrement)
        .state("isvomit", &E::isvomit)
        .state("isvomitanimforward", &E::isvomitanimforward)
        .state("vomitincval", &E::vomitincval)
        .state("vomitwaitcount", &E::vomitwaitcount)
        .state("eyeblendval", &E::eyeblendval)
        .state("isfinish", &E::isfinish)
        .op("increaseCapacity", &E::increaseCapacity)
        .op("increaseChewSpeed", &E::increaseChewSpeed)
        .op("callFinishEating", &E::callFinishEating)
        .op("turnOn", &E::turnOn)
        .op("disableDECPanel", &E::disableDECPanel)
        .check(&E::check_content);
}

}  // namespace morsel::game
