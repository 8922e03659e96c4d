// The room view's choices, the plating and the hand-over (see the header). The index-taking
// choices refuse an index outside their parent with an error in the log instead of acting on part
// of it. Runs in button operations, the frame tick, one routine and tween completion steps.
#include "game/decoration/room_decoration_controller.hpp"

#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/physics.hpp"
#include "engine/services/services.hpp"
#include "engine/tween.hpp"
#include "engine/tween_animation.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/feedback/vibration_manager.hpp"

namespace morsel::game {

namespace {

// Tags are the content's contract with the eat view, which takes "eatable" pieces as bites.
constexpr const char* kPieceTag = "platedecorateobj";
// tapPiece gives this tag to a tapped piece. The change also serves as the count of what is left:
// plating is over when no object carries kPieceTag.
constexpr const char* kEatableTag = "eatable";

// Camera poses for the fixed layout of the room: plate close-up, plate from above, eating.
constexpr Vec3 kPlatePosition{0.45f, 4.52f, -6.3f};
constexpr Vec3 kPlateEuler{64.83f, 348.68f, 352.93f};
constexpr Vec3 kPiecesPosition{0.51f, 5.11f, -6.3f};
constexpr Vec3 kPiecesEuler{69.01592f, 346.51913f, 350.5828f};
constexpr Vec3 kEatingPosition{2.22f, 3.35f, -9.05f};
constexpr Vec3 kEatingEuler{15.811051f, 342.4078f, 357.46118f};
// A target position in the plate's parent, not an offset: the plate ends at z 1.26 wherever it
// stood before.
constexpr Vec3 kPlateForward{0, 0, 1.26f};
// One duration for the camera and plate tweens. A move and a turn started together therefore end
// together, and the turn's completion can stand for both.
constexpr float kMove = 0.5f;

void play(const Ref<AudioSource>& a) {
    if (auto* s = a.get()) s->play();
}

void set_active(const Ref<Object>& o, bool on) {
    if (auto* p = o.get()) p->set_active(on);
}

// An object without a TweenAnimation is left alone, so the animation on a choice's parent is
// optional.
void play_and_restart(const Ref<Object>& o) {
    auto* p = o.get();
    auto* anim = p ? p->get_component<TweenAnimation>() : nullptr;
    if (!anim) return;
    anim->play();
    anim->restart();
}

// Gives an empty Ref when there is no main camera. Callers test it and run their follow-up step
// directly, so the sequence goes on without the camera moves.
Ref<Object> main_camera(World& w) {
    Camera* c = Camera::main(w);
    return c ? c->object().ref() : Ref<Object>();
}

}  // namespace

// A row's position in kSections is the section number: glassSelection passes 0 and plateSelection
// 4. Reordering the rows means changing those numbers, and the ones passed to openSection, as
// well.
struct RoomDecorationController::Section {
    Ref<Object> RoomDecorationController::*button;
    Ref<Object> RoomDecorationController::*panel;
    bool RoomDecorationController::*flag;
};

// In the order of the section buttons: glass, table, wall, decoration, plate.
const RoomDecorationController::Section RoomDecorationController::kSections[5] = {
    {&RoomDecorationController::glassselectionbutton, &RoomDecorationController::glasspanel,
     &RoomDecorationController::isglassselected},
    {&RoomDecorationController::tableselectionbutton, &RoomDecorationController::tablepanel,
     &RoomDecorationController::istableselected},
    {&RoomDecorationController::wallselectionbutton, &RoomDecorationController::wallpanel,
     &RoomDecorationController::iswallselected},
    {&RoomDecorationController::decorationselectionbutton, &RoomDecorationController::decorationpanel,
     &RoomDecorationController::isdecorationselected},
    {&RoomDecorationController::plateselectionbutton, &RoomDecorationController::platepanel,
     &RoomDecorationController::isplateselected},
};

void RoomDecorationController::on_start() {
    for (size_t i = 0; i < allsecbuttons.size(); ++i) {
        Object* b = allsecbuttons[i].get();
        if (!b) continue;
        // Each button is renamed to its index in the list, "0", "1" and so on. An empty entry is
        // skipped but still uses up its number.
        b->set_name(std::to_string(i));
        if (Object* first = b->child(0)) first->set_active(false);
    }
    // Every second visit of this running game asks for a rating; the count is not persisted.
    int& visits = game_context(world()).room_visits;
    ++visits;
    // Visits 2, 4 and 6 ask, visits 1, 3 and 5 do not. The tests run left to right, so services()
    // is reached only when the world has services.
    if (visits % 2 == 0 && world().has_services() && world().services().ads) world().services().ads->request_review();
}

// ---- room choices ----

void RoomDecorationController::openSection(int section) {
    // The section number indexes kSections directly, so it must be 0 to 4. Opening a section shows
    // its panel and resets the other buttons, but sets no flag: only a choice inside the panel
    // does that.
    play(flipsoundeffect);
    for (int k = 0; k < 5; ++k) {
        if (k == section) continue;
        Object* b = (this->*kSections[k].button).get();
        if (!b) continue;
        // Child 0 of a section button is its open look and child 1 the mark that beginChoice turns
        // on. Either may be absent.
        Object* mark = b->child(1);
        if (mark && mark->active_self()) continue;  // a chosen section keeps its look
        if (auto* img = b->get_component<Image>()) img->set_enabled(true);
        if (Object* first = b->child(0)) first->set_active(false);
    }
    if (Object* b = (this->*kSections[section].button).get()) {
        // The open look replaces the button's own image, so one goes off as the other comes on.
        // This applies to a section that already has a choice, too.
        if (auto* img = b->get_component<Image>()) img->set_enabled(false);
        if (Object* first = b->child(0)) first->set_active(true);
    }
    set_active(this->*kSections[section].panel, true);
    for (int k = 0; k < 5; ++k)
        if (k != section) set_active(this->*kSections[k].panel, false);
}

void RoomDecorationController::beginChoice(int section) {
    play(flipsoundeffect);
    if (Object* b = (this->*kSections[section].button).get()) {
        // Only the Button component is disabled; the image is left as it is. The mark turned on
        // below is what openSection reads to leave this button alone later.
        if (auto* button = b->get_component<Button>()) button->set_enabled(false);
        if (Object* mark = b->child(1)) mark->set_active(true);
    }
    play(objselectionsound);
}

void RoomDecorationController::setChosen(int section) {
    this->*kSections[section].flag = true;
    // The sections can be chosen in any order: whichever choice sets the fifth flag brings up the
    // start button. Choosing again in a section just sets its flag once more.
    if (allChosen()) set_active(StartPlateDecoButton, true);
}

bool RoomDecorationController::allChosen() const {
    return isglassselected && istableselected && iswallselected && isdecorationselected && isplateselected;
}

// Accepts 0 to count - 1. With 3 children, index 2 passes and index 3 is logged and refused; a
// missing parent counts as 0 children and refuses every index. Callers test this before any sound,
// flag or object changes, so a refused choice leaves the room as it was.
bool RoomDecorationController::childIndexOk(const char* op, int index, const Ref<Object>& parent,
                                            const char* parent_name) const {
    const Object* p = parent.get();
    int count = p ? static_cast<int>(p->child_count()) : 0;
    if (index >= 0 && index < count) return true;
    log_error(world(), std::string(op) + "(" + std::to_string(index) + "): no child " + std::to_string(index) + " in " +
                           parent_name + " (" + std::to_string(count) + " children); nothing changed");
    return false;
}

void RoomDecorationController::glassSelection(int index) {
    if (!childIndexOk("glassSelection", index, glassparent, "glassparent")) return;
    // No null test is needed here: childIndexOk passes only for a live parent that has this child.
    Object* parent = glassparent.get();
    beginChoice(0);
    play_and_restart(glassparent);  // before the flag, where the plate's comes after it
    setChosen(0);
    for (size_t i = 0; i < parent->child_count(); ++i) parent->child(i)->set_active(static_cast<int>(i) == index);
}

void RoomDecorationController::plateSelection(int index) {
    if (!childIndexOk("plateSelection", index, plateparent, "plateparent")) return;
    Object* parent = plateparent.get();
    beginChoice(4);
    setChosen(4);
    play_and_restart(plateparent);
    Object* chosen = parent->child(static_cast<size_t>(index));
    chosen->set_active(true);
    // The hand-over depends on this reference: enableEatView attaches the food to the plate and
    // moves it, and showEatView hides it.
    selectedplate = chosen->ref();
    selectedplateshape = chosen->ref();
    for (size_t i = 0; i < parent->child_count(); ++i)
        if (static_cast<int>(i) != index) parent->child(i)->set_active(false);
}

void RoomDecorationController::decorationSelection(int index) {
    if (!childIndexOk("decorationSelection", index, decorationsparent, "decorationsparent")) return;
    Object* parent = decorationsparent.get();
    beginChoice(3);
    setChosen(3);
    // The other children are hidden on each choice, so a second choice swaps the decoration
    // instead of adding to it.
    for (size_t i = 0; i < parent->child_count(); ++i)
        if (static_cast<int>(i) != index) parent->child(i)->set_active(false);
    parent->child(static_cast<size_t>(index))->set_active(true);
    play_and_restart(decorationsparent);
}

// Matching is by name, not identity, so the chosen object need not be in the list. Variants that
// share the name are all shown, and if none matches, all are hidden. `chosen` must be alive, which
// both callers check first.
void RoomDecorationController::showVariantsNamed(const std::vector<Ref<Object>>& variants, const Ref<Object>& chosen) {
    const std::string name = chosen->name();  // a copy: the chosen object may be one of the variants
    for (auto& v : variants)
        if (Object* o = v.get()) o->set_active(o->name() == name);
}

void RoomDecorationController::tableSelection(Ref<Object> _selectedtable) {
    // Tested before beginChoice, so a table that is gone neither marks the section as chosen nor
    // reaches showVariantsNamed, which reads the name without a test.
    if (!_selectedtable) {
        log_error(world(), "tableSelection: the chosen table is gone; nothing changed");
        return;
    }
    beginChoice(1);
    setChosen(1);
    showVariantsNamed(tables, _selectedtable);
}

void RoomDecorationController::wallSelection(Ref<Object> _selectedwall) {
    // The same guard as in tableSelection, for the same reason: the name is read further down.
    if (!_selectedwall) {
        log_error(world(), "wallSelection: the chosen wall is gone; nothing changed");
        return;
    }
    beginChoice(2);
    setChosen(2);
    showVariantsNamed(walls, _selectedwall);
}

void RoomDecorationController::onClick(int index) {
    for (size_t i = 0; i < allsecbuttons.size(); ++i) {
        Object* b = allsecbuttons[i].get();
        Object* first = b ? b->child(0) : nullptr;
        if (!first) continue;
        // The index is only compared, never used for access, so one outside the list hides the
        // first child of every button. collect_binding_errors reports such a binding.
        if (static_cast<int>(i) == index) {
            first->set_active(true);
            continue;
        }
        if (auto* img = first->get_component<Image>()) img->raycast_target = false;
        first->set_active(false);
    }
}

// ---- plating ----

void RoomDecorationController::startPlateDecoration() {
    play(flipsoundeffect);
    set_active(StartPlateDecoButton, false);
    // All five buttons and panels go, including the panel still open from the last choice, so
    // plating starts with a clear view.
    for (auto& s : kSections) {
        set_active(this->*s.button, false);
        set_active(this->*s.panel, false);
    }
    // The call is made by name after 1.5 seconds, so this string must match the operation
    // registered at the end of the file.
    invoke("startplateDecorationWithWait", 1.5f);
}

void RoomDecorationController::startplateDecorationWithWait() {
    Ref<RoomDecorationController> self(this);
    // Kept as one step because it runs either at once, without a camera, or when the camera's turn
    // ends. It holds a Ref since the controller may be gone by then.
    auto voiceover = [self] {
        if (auto* c = self.get()) {
            play(c->platevoiceover);
            set_active(c->outerfoodpanel, true);
        }
    };
    Ref<Object> cam = main_camera(world());
    if (!cam) return voiceover();
    auto& tw = world().tweens();
    tw.local_move(cam, kPlatePosition, kMove);
    tw.local_rotate(cam, kPlateEuler, kMove, {.on_complete = voiceover});
}

void RoomDecorationController::selectOuterFoodPanel() { set_active(outerfoodpanel, true); }

void RoomDecorationController::selectOuterFood(int index) {
    // One index picks both the food on the plate and its counterpart for eating, so it must be
    // valid in both parents. The second test is skipped when the first fails, so one bad index
    // logs one error.
    if (!childIndexOk("selectOuterFood", index, outerfoodparent, "outerfoodparent") ||
        !childIndexOk("selectOuterFood", index, outfoodeatableparent, "outfoodeatableparent"))
        return;
    Object* outer = outerfoodparent.get();
    Object* eatable = outfoodeatableparent.get();
    play(flipsoundeffect);
    play(objselectionsound);
    // The finish button appears with the first food chosen, so the player cannot finish with
    // nothing on the plate.
    set_active(finishplatefoodbtn, true);
    for (size_t i = 0; i < outer->child_count(); ++i) {
        if (static_cast<int>(i) == index) continue;
        outer->child(i)->set_active(false);
        // The loop runs over the outer foods, and the eatable parent may have fewer children, so
        // this one is tested. The chosen index needs no test after childIndexOk.
        if (Object* e = eatable->child(i)) e->set_active(false);
    }
    outer->child(static_cast<size_t>(index))->set_active(true);
    eatable->child(static_cast<size_t>(index))->set_active(true);
}

void RoomDecorationController::finishPlateFoodSelection() {
    set_active(outerfoodpanel, false);
    set_active(finishplatefoodbtn, false);
    Ref<RoomDecorationController> self(this);
    // The piece colliders are switched on as the last step, once the camera has stopped above the
    // plate, because on_frame_tick finds pieces by casting a ray at their colliders.
    auto enable_pieces = [self] {
        if (auto* c = self.get())
            for (auto& v : c->outerfoodpieces)
                if (auto* col = v.get()) col->set_enabled(true);
    };
    Ref<Object> cam = main_camera(world());
    if (!cam) return enable_pieces();
    // Here the turn starts after the move has ended, so the two take 1 second together, while the
    // other camera changes run both at once in half a second.
    world().tweens().local_move(cam, kPiecesPosition, kMove, {.on_complete = [cam, enable_pieces] {
                                    if (!cam) return;
                                    cam->world().tweens().local_rotate(cam, kPiecesEuler, kMove,
                                                                       {.on_complete = enable_pieces});
                                }});
}

void RoomDecorationController::selectPlateDecorationFood(Ref<Object> food) {
    play(flipsoundeffect);
    selectedsmallfood = food;
    // A food without a renderer still becomes selectedsmallfood, but the stored materials keep
    // their previous values.
    auto* r = food ? food->get_component<MeshRenderer>() : nullptr;
    if (!r) return;
    // These two foods keep their whole material list in selectedmats; any other food keeps a
    // single material in selectedmat.
    if (food->name() == "donut" || food->name() == "watermelon")
        selectedmats = r->materials;
    else
        selectedmat = r->material();
}

// ---- tapping the pieces ----

void RoomDecorationController::on_frame_tick() {
    // Held, not just pressed: a drag across the plate taps every piece it crosses.
    Input& in = world().input();
    if (!in.held()) return;
    Collider* hit = world().physics().raycast_screen(in.x(), in.y());
    // A tapped piece no longer has this tag, so holding the pointer over it for more frames does
    // not tap it again.
    if (!hit || hit->object().tag() != kPieceTag) return;
    tapPiece(*hit);
}

void RoomDecorationController::tapPiece(Collider& volume) {
    Object& piece = volume.object();
    VibrationManager::Instance(world()).SoftVibration();
    play(tapbakesound);
    // The new tag must be set before the search below. Otherwise the last piece would find itself
    // and the eat view would never start.
    piece.set_tag(kEatableTag);
    // With three pieces, the first two taps still find one left and the third finds none, so the
    // hand-over starts on that tap.
    if (!world().find_with_tag(kPieceTag)) start_routine(enableEatView());
    if (auto* anim = piece.get_component<TweenAnimation>()) anim->play();
    // With its collider off, a finished piece no longer blocks the ray to pieces behind it.
    volume.set_enabled(false);
    finishLook(piece);
}

void RoomDecorationController::finishLook(Object& piece) {
    auto* own = piece.get_component<MeshRenderer>();
    // The parent's renderer supplies the finished look: the piece takes over its materials. A
    // piece at the top level has no parent and so no source.
    auto* from = piece.parent() ? piece.parent()->get_component<MeshRenderer>() : nullptr;
    // Handled before the renderer test because a donut borrows nothing from its parent: it shows
    // its own child 0 instead. Only its renderer is switched off, since deactivating the whole
    // object would hide the child as well.
    if (piece.name() == "donut") {
        if (own) own->set_enabled(false);
        if (Object* filled = piece.child(0)) filled->set_active(true);
        return;
    }
    if (!own || !from) {
        log_error(world(), "piece " + object_path(piece) + ": it or its parent has no renderer; its look is unchanged");
        return;
    }
    if (piece.name() == "watermelon") {
        // Slots 0 and 1 are read from the parent and written on the piece, so both lists need at
        // least two entries.
        if (own->materials.size() < 2 || from->materials.size() < 2) {
            log_error(world(), "watermelon " + object_path(piece) +
                                   ": it and its parent need two materials each; its look is unchanged");
            return;
        }
        // Starting from the piece's own list keeps any further slots: own a, b, c with parent x, y
        // gives x, y, c.
        tempmats = own->materials;
        tempmats[0] = from->materials[0];
        tempmats[1] = from->materials[1];
        own->materials = tempmats;
        return;
    }
    own->set_material(from->material());
}

// ---- hand-over ----

Routine RoomDecorationController::enableEatView() {
    co_await wait(1.5f);
    // Read after the wait, so it is the plate as it stands when the hand-over really begins.
    Object* plate = selectedplate.get();
    // The food is attached before the plate moves, so it travels along. It also disappears with
    // the plate when showEatView hides that.
    if (Object* outer = outerfoodparent.get(); outer && plate) outer->set_parent(plate, true);
    // Without a plate there is no tween to wait for, so the camera step is called directly.
    if (!plate) {
        moveCameraToEating();
        co_return;
    }
    Ref<RoomDecorationController> self(this);
    world().tweens().local_move(selectedplate, kPlateForward, kMove, {.on_complete = [self] {
                                    if (auto* c = self.get()) c->moveCameraToEating();
                                }});
}

void RoomDecorationController::moveCameraToEating() {
    Ref<Object> cam = main_camera(world());
    // Without a camera the eat view opens at once, so the hand-over still finishes.
    if (!cam) return showEatView();
    Ref<RoomDecorationController> self(this);
    auto& tw = world().tweens();
    tw.local_move(cam, kEatingPosition, kMove);
    tw.local_rotate(cam, kEatingEuler, kMove, {.on_complete = [self] {
                        if (auto* c = self.get()) c->showEatView();
                    }});
}

void RoomDecorationController::showEatView() {
    // The new view is switched on before the old one goes off. The plate is hidden separately, so
    // it disappears whether or not it belongs to normalview.
    set_active(eatview, true);
    set_active(normalview, false);
    set_active(selectedplate, false);
}

// ---- content checks ----

void RoomDecorationController::collect_binding_errors(std::vector<std::string>& out) const {
    struct Indexed {
        const char* op;
        const Object* parent;
        const char* parent_name;
    };
    // selectOuterFood is listed twice because its index must fit both parents; each parent that is
    // too short gets its own message.
    const Indexed indexed[] = {
        {"glassSelection", glassparent.get(), "glassparent"},
        {"plateSelection", plateparent.get(), "plateparent"},
        {"decorationSelection", decorationsparent.get(), "decorationsparent"},
        {"selectOuterFood", outerfoodparent.get(), "outerfoodparent"},
        {"selectOuterFood", outfoodeatableparent.get(), "outfoodeatableparent"},
    };
    auto children = [](const Object* o) { return o ? static_cast<int>(o->child_count()) : 0; };
    // Looks at the buttons of the whole world, since a button that calls this controller can sit
    // on any object.
    world().for_each_object([&](Object& o) {
        auto* button = o.get_component<Button>();
        if (!button) return;
        for (auto* list : {&button->on_click, &button->on_pointer_down, &button->on_pointer_up})
            for (auto& b : *list) {
                const TypeInfo* t = registry().find(b.component);
                const int* arg = b.arg.get<int>();
                // Keeps only bindings that target this object, name a component type this
                // controller is an instance of, and carry an integer. Operations with an object
                // argument, such as tableSelection, are passed over.
                if (b.target != object().id() || !t || !t->is_instance_of_me(*this) || !arg) continue;
                auto report = [&](const char* what, int count, const char* unit) {
                    // The same range as childIndexOk: with 4 children, an argument of 3 passes and
                    // 4 is reported.
                    if (*arg >= 0 && *arg < count) return;
                    out.push_back("button " + object_path(o) + " calls " + b.op + "(" + std::to_string(*arg) +
                                  "), but " + what + " has " + std::to_string(count) + " " + unit);
                };
                for (auto& x : indexed)
                    if (b.op == x.op) report(x.parent_name, children(x.parent), "children");
                // onClick works on the button list rather than on a parent's children, so its
                // limit is the size of that list.
                if (b.op == "onClick") report("allsecbuttons", static_cast<int>(allsecbuttons.size()), "entries");
            }
    });
}

void RoomDecorationController::collect_problems(std::vector<std::string>& out) const {
    auto children = [](const Object* o) { return o ? static_cast<int>(o->child_count()) : 0; };
    // selectOuterFood refuses an index missing from either parent: with 5 outer foods and 4
    // eatable ones, index 4 could not be chosen.
    if (children(outfoodeatableparent.get()) < children(outerfoodparent.get()))
        out.push_back("outfoodeatableparent has fewer children than outerfoodparent");
    for (auto& v : outerfoodpieces) {
        const Collider* c = v.get();
        if (!c) continue;
        const Object& piece = c->object();
        const Object* parent = piece.parent();
        const auto* own = piece.get_component<MeshRenderer>();
        const auto* from = parent ? parent->get_component<MeshRenderer>() : nullptr;
        // on_frame_tick ignores a piece with another tag, so it could not be tapped, and the
        // search for the last piece would not count it.
        if (piece.tag() != kPieceTag)
            out.push_back("piece " + object_path(piece) + " is not tagged \"" + kPieceTag + "\"");
        if (piece.name() == "donut") {
            // finishLook turns the donut's renderer off, so without a child to show, the donut
            // would vanish when tapped.
            if (piece.child_count() == 0) out.push_back("donut " + object_path(piece) + " has no child to show");
        } else if (!own || !from) {
            // This and the next test mirror the conditions in finishLook, so content that would
            // log an error at a tap is reported by the check. A change to one needs the same
            // change in the other.
            out.push_back("piece " + object_path(piece) + ": it and its parent need a MeshRenderer");
        } else if (piece.name() == "watermelon" && (own->materials.size() < 2 || from->materials.size() < 2)) {
            out.push_back("watermelon " + object_path(piece) + ": it and its parent need two materials each");
        }
    }
}

void register_RoomDecorationController() {
    using R = RoomDecorationController;
    // Operation names are more than labels: collect_binding_errors compares them with its own
    // strings and invoke finds the delayed step by name. Renaming one here means changing those
    // strings too.
    registry()
        .add<R>("RoomDecorationController")
        .field("glassparent", &R::glassparent)
        .field("plateparent", &R::plateparent)
        .field("decorationsparent", &R::decorationsparent)
        .field("tables", &R::tables)
        .field("walls", &R::walls)
        .field("glasspanel", &R::glasspanel)
        .field("tablepanel", &R::tablepanel)
        .field("wallpanel", &R::wallpanel)
        .field("decorationpanel", &R::decorationpanel)
        .field("platepanel", &R::platepanel)
        .field("glassselectionbutton", &R::glassselectionbutton)
        .field("tableselectionbutton", &R::tableselectionbutton)
        .field("wallselectionbutton", &R::wallselectionbutton)
        .field("decorationselectionbutton", &R::decorationselectionbutton)
        .field("plateselectionbutton", &R::plateselectionbutton)
        .field("allsecbuttons", &R::allsecbuttons)
        .field("StartPlateDecoButton", &R::StartPlateDecoButton)
        .field("outerfoodparent", &R::outerfoodparent)
        .field("outfoodeatableparent", &R::outfoodeatableparent)
        .field("outerfoodpanel", &R::outerfoodpanel)
        .field("finishplatefoodbtn", &R::finishplatefoodbtn)
        .field("outerfoodpieces", &R::outerfoodpieces)
        .field("eatview", &R::eatview)
        .field("normalview", &R::normalview)
        .field("objselectionsound", &R::objselectionsound)
        .field("tapbakesound", &R::tapbakesound)
        .field("flipsoundeffect", &R::flipsoundeffect)
        .field("platevoiceover", &R::platevoiceover)
        .state("isglassselected", &R::isglassselected)
        .state("istableselected", &R::istableselected)
        .state("iswallselected", &R::iswallselected)
        .state("isdecorationselected", &R::isdecorationselected)
        .state("isplateselected", &R::isplateselected)
        .state("selectedplate", &R::selectedplate)
        .state("selectedplateshape", &R::selectedplateshape)
        .state("selectedsmallfood", &R::selectedsmallfood)
        .state("selectedmat", &R::selectedmat)
        .state("selectedmats", &R::selectedmats)
        .state("tempmats", &R::tempmats)
        .op("selectGlassPanel", &R::selectGlassPanel)
        .op("selectTablePanel", &R::selectTablePanel)
        .op("selectWallPanel", &R::selectWallPanel)
        .op("selectDecorationPanel", &R::selectDecorationPanel)
        .op("selectPlatePanel", &R::selectPlatePanel)
        .op("glassSelection", &R::glassSelection)
        .op("plateSelection", &R::plateSelection)
        .op("decorationSelection", &R::decorationSelection)
        .op("tableSelection", &R::tableSelection)
        .op("wallSelection", &R::wallSelection)
        .op("onClick", &R::onClick)
        .op("startPlateDecoration", &R::startPlateDecoration)
        .op("startplateDecorationWithWait", &R::startplateDecorationWithWait)  // the delayed call
        .op("selectOuterFoodPanel", &R::selectOuterFoodPanel)
        .op("selectInnerFoodPanel", &R::selectInnerFoodPanel)
        .op("selectOuterFood", &R::selectOuterFood)
        .op("finishPlateFoodSelection", &R::finishPlateFoodSelection)
        .op("selectPlateDecorationFood", &R::selectPlateDecorationFood)
        .error_check([](const R& c, std::vector<std::string>& e) { c.collect_binding_errors(e); })
        .check([](const R& c, std::vector<std::string>& w) { c.collect_problems(w); });
}

}  // namespace morsel::game
