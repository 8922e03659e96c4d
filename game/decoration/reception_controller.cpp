// The reception's timeline and order (see the header). Each step of the order finds its dish by
// the exact name of the tapped item, so one table drives the choice, the gesture and the picture.
// Runs at scene start, in the frame tick, in routines and in tween completion steps.
#include "game/decoration/reception_controller.hpp"

#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/physics.hpp"
#include "engine/tween.hpp"
#include "game/context.hpp"
#include "game/keys.hpp"

namespace morsel::game {

// Rows hold pointers to members, not objects, so one constant table serves any controller and the
// scene's own objects are fetched through `this->*` when a step needs them. A tap on "itemmeat"
// stores "Meat", moves the figure to chblendposmeat in 0.2 seconds and finally shows
// meatorderimage.
struct ReceptionController::Dish {
    const char* item;
    const char* scene;  // stored under "scenename": the dish's cooking scene, as spelled there
    Ref<Object> ReceptionController::*marker;
    float move;  // seconds for the ordering figure to reach the marker
    Ref<Object> ReceptionController::*picture;
};

namespace {

using R = ReceptionController;
// In the order the names are tested.
const R::Dish kDishes[] = {
    {"itemmeat", "Meat", &R::chblendposmeat, 0.2f, &R::meatorderimage},
    {"itemsandwich", "SandWhich", &R::chblendpossandwich, 0.4f, &R::sandwichorderimage},
    {"itemcheese", "kitchen scene", &R::chblendposcheese, 0.4f, &R::cheeseorderimage},
};

// The weight changes by one per frame, so this also sets the length of the gesture: 0 to 35 takes
// 36 frames each way, however long a frame lasts.
constexpr int kGestureTop = 35;  // blend weight at the top of the ordering gesture
constexpr float kPromptSeconds = 3;

// Gives an empty Ref when the world has no main camera. It is looked up again at each use, so no
// step relies on a camera found earlier.
Ref<Object> main_camera(World& w) {
    Camera* c = Camera::main(w);
    return c ? c->object().ref() : Ref<Object>();
}

void play(const Ref<AudioSource>& a) {
    if (auto* s = a.get()) s->play();
}

// An unbound or destroyed object is skipped, so a missing picture or button leaves the rest of the
// step working.
void set_active(const Ref<Object>& o, bool on) {
    if (auto* p = o.get()) p->set_active(on);
}

// The walking model carries either kind of animation component.
void enable_animation(Object& o, bool on) {
    if (auto* a = o.get_component<Animator>()) a->set_enabled(on);
    if (auto* a = o.get_component<Animation>()) a->set_enabled(on);
}

}  // namespace

ReceptionController* ReceptionController::instance(World& w) { return game_context(w).reception.get(); }

// Returns nullptr for a dead item or a name outside the table, which is how taps on other
// colliders are filtered out. Later steps look the dish up again from the item, so the item must
// stay alive and keep its name until enableOrderImage has run.
const ReceptionController::Dish* ReceptionController::dish_named(const Ref<Object>& item) {
    const Object* o = item.get();
    if (!o) return nullptr;
    for (auto& d : kDishes)
        if (o->name() == d.item) return &d;
    return nullptr;
}

void ReceptionController::on_created() { claim_first(game_context(world()).reception, this); }

void ReceptionController::on_start() { moveCharacter(); }

// ---- arrival ----

void ReceptionController::moveCharacter() {
    // The completion steps in this file hold a Ref instead of `this`: a tween can outlast the
    // controller, and then get() gives nullptr and the chain simply ends.
    Ref<ReceptionController> self(this);
    world().tweens().local_rotate(character, {0, 90, 0}, 1, {.on_complete = [self] {
                                      if (auto* s = self.get()) s->walk();
                                  }});
}

void ReceptionController::walk() {
    Ref<ReceptionController> self(this);
    world().tweens().local_move_x(character, 1.42f, 3, {.on_complete = [self] {
                                      if (auto* s = self.get()) {
                                          // The walk animation stops on arrival; playblendReverse
                                          // switches it back on before it asks for "idle".
                                          if (auto* c = s->character.get()) enable_animation(*c, false);
                                          s->start_routine(s->turnCharacter());
                                      }
                                  }});
    // The camera slides for the same 3 seconds as the customer, so both arrive together. Only the
    // customer's tween carries the chain on.
    world().tweens().local_move_x(main_camera(world()), 1.45f, 3);
}

Routine ReceptionController::turnCharacter() {
    Ref<ReceptionController> self(this);
    world().tweens().local_rotate(character, {0, 180, 0}, 1, {.on_complete = [self] {
                                      if (auto* s = self.get()) s->showMenu();
                                  }});
    // The co_await makes this function a coroutine, as its Routine return type requires. The menu
    // is started by the tween's completion, not by this wait.
    co_await next_frame();
}

void ReceptionController::showMenu() {
    // The ordering figure takes the walking model's place here; playblendReverse swaps them back.
    set_active(blendcharacter, true);
    set_active(character, false);
    auto& tw = world().tweens();
    tw.local_move(menu, {1.43f, 0.96f, -3.66f}, 0.2f);
    tw.local_rotate(menu, {0.7000028f, 180, 0}, 0.2f);
    Ref<Object> cam = main_camera(world());
    tw.local_move(cam, {1.43f, 2.2f, -4.09f}, 1);
    Ref<ReceptionController> self(this);
    // Move and turn both last 1 second, so the turn's completion marks the end of both and the
    // prompt appears over a still camera.
    tw.local_rotate(cam, {66.44f, 0, 0}, 1, {.on_complete = [self] {
                        if (auto* s = self.get()) s->showPrompt();
                    }});
}

void ReceptionController::showPrompt() {
    // A choice made while the customer was still arriving has already answered the prompt.
    if (ordered) return;
    Object* prompt = chooseorderimage.get();
    if (!prompt) return;
    prompt->set_active(true);
    start_routine(removePrompt(prompt->ref()));
}

Routine ReceptionController::removePrompt(Ref<Object> prompt) {
    co_await wait(kPromptSeconds);
    // The prompt is looked up again after the wait because it may be gone by then. It is destroyed
    // even if choose has already hidden it.
    if (Object* p = prompt.get()) world().destroy(p);
}

// ---- the choice ----

void ReceptionController::on_frame_tick() {
    Input& in = world().input();
    if (!in.pressed_this_frame()) return;
    auto hit = world().physics().raycast_screen_hit(in.x(), in.y());
    if (!hit || !hit->collider) return;
    Object& item = hit->collider->object();
    // This tick does not test `ordered`. A second order is prevented by choose disabling
    // menuitemcolliders, so the collider of each dish has to be in that list.
    if (const Dish* d = dish_named(item.ref())) choose(item, *d);
}

void ReceptionController::choose(Object& item, const Dish& dish) {
    ordered = true;
    set_active(chooseorderimage, false);
    write(world(), keys::scenename, dish.scene);
    play(selectionsound);
    for (auto& c : menuitemcolliders)
        if (auto* v = c.get()) v->set_enabled(false);
    // Child 0 of a menu item is its selection mark; an item without children just shows none.
    if (Object* mark = item.child(0)) mark->set_active(true);
    start_routine(playcharacterAnim(item.ref()));
}

// ---- the order act ----

Routine ReceptionController::playcharacterAnim(Ref<Object> hitobj) {
    co_await next_frame();
    const Dish* d = dish_named(hitobj);
    const Object* marker = d ? (this->*(d->marker)).get() : nullptr;
    // The rest of the act, up to the next button, hangs on the tween below, so each dish needs its
    // marker bound.
    if (!marker) co_return;
    Ref<ReceptionController> self(this);
    // The marker's local position becomes the figure's local position, so the two match on screen
    // only if their parents share the same space.
    world().tweens().local_move(blendcharacter, marker->local_position(), d->move, {.on_complete = [self, hitobj] {
                                    if (auto* s = self.get()) s->start_routine(s->playblend(hitobj));
                                }});
}

void ReceptionController::setGesture(float weight) {
    Object* o = blendcharacter.get();
    if (!o) return;
    auto* mesh = o->get_component<SkinnedMeshRenderer>();
    // The figure's own renderer is preferred; its children are searched only when it has none.
    if (!mesh) mesh = o->get_component_in_children<SkinnedMeshRenderer>(true);
    if (mesh) mesh->set_blend_shape_weight(0, weight);
}

Routine ReceptionController::playblend(Ref<Object> hitobj) {
    for (int w = 0; w <= kGestureTop; ++w) {
        setGesture(static_cast<float>(w));
        co_await next_frame();
    }
    co_await wait(1);
    start_routine(playblendReverse(hitobj));
}

Routine ReceptionController::playblendReverse(Ref<Object> hitobj) {
    // Counting down to and including 0 leaves the figure fully out of the gesture.
    for (int w = kGestureTop; w >= 0; --w) {
        setGesture(static_cast<float>(w));
        co_await next_frame();
    }
    co_await wait(1);

    auto& tw = world().tweens();
    play(whoosh);
    // The completion step captures the card itself, so the card is hidden after its slide even if
    // the controller has gone.
    Ref<Object> card = menu;
    tw.local_move_x(menu, 12.54f, 0.3f, {.on_complete = [card] { set_active(card, false); }});
    if (Object* c = character.get()) {
        c->set_active(true);
        enable_animation(*c, true);
        if (auto* a = c->get_component<Animator>()) a->play("idle");
        if (auto* a = c->get_component<Animation>()) a->play("idle");
    }
    // The walking model is placed in 0.1 seconds and the figure hidden after 0.15, so the one is
    // in position before the other disappears.
    tw.local_move(character, {1.4933058f, -2.8219626f, -2.2265337f}, 0.1f);
    tw.scale(character, {0.3811496f, 0.3811496f, 0.3811496f}, 0.1f);
    Ref<Object> figure = blendcharacter;
    tw.local_move(blendcharacter, {1.52f, 0.66f, -2.01f}, 0.15f,
                  {.on_complete = [figure] { set_active(figure, false); }});
    Ref<Object> cam = main_camera(world());
    tw.local_move(cam, {1.45f, 2.27f, -6.02f}, 0.5f);
    Ref<ReceptionController> self(this);
    // At 0.5 seconds the camera tweens are the longest of this group, so the picture and button
    // come up after the card and both characters have settled.
    tw.local_rotate(cam, {8.31f, 0, 0}, 0.5f, {.on_complete = [self, hitobj] {
                        if (auto* s = self.get()) s->enableOrderImage(hitobj);
                    }});
}

void ReceptionController::enableOrderImage(Ref<Object> hitobj) {
    // The picture depends on the dish being found, but the next button is shown in either case.
    if (const Dish* d = dish_named(hitobj)) set_active(this->*(d->picture), true);
    set_active(nextbutton, true);
}

void register_ReceptionController() {
    registry()
        .add<R>("ReceptionController")
        .field("character", &R::character)
        .field("menu", &R::menu)
        .field("blendcharacter", &R::blendcharacter)
        .field("nextbutton", &R::nextbutton)
        .field("chooseorderimage", &R::chooseorderimage)
        .field("chblendposmeat", &R::chblendposmeat)
        .field("chblendpossandwich", &R::chblendpossandwich)
        .field("chblendposcheese", &R::chblendposcheese)
        .field("menuitemcolliders", &R::menuitemcolliders)
        .field("meatorderimage", &R::meatorderimage)
        .field("sandwichorderimage", &R::sandwichorderimage)
        .field("cheeseorderimage", &R::cheeseorderimage)
        .field("whoosh", &R::whoosh)
        .field("selectionsound", &R::selectionsound)
        .state("ordered", &R::ordered);
}

}  // namespace morsel::game
