// The nail station's operations. Its two numbers live in the store: "levelcounter", shared with
// the day cycle, and "totalcoin", which only the claim changes.
#include "game/stations/nail_station.hpp"

#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/drag_move.hpp"
#include "engine/tween.hpp"
#include "engine/tween_animation.hpp"
#include "engine/ui.hpp"
#include "game/common.hpp"
#include "game/context.hpp"
#include "game/keys.hpp"
#include "game/scenes.hpp"

namespace morsel::game {

// Stamps a chosen decal material on a sample shape, the hand's nails and the preview finger's
// nail, then adjusts the pose from a small table keyed by texture name. on_created fills the coin
// and level labels from the store and offers this station to the game context, where instance()
// looks it up. The remaining operations do not depend on one another: the pencil arrives through a
// chain of tweens that ends by enabling its drag, while the level step and the coin claim write
// their new number back to the store.
NailStation* NailStation::instance(World& w) { return game_context(w).nail_station.get(); }

namespace {

// The material of whatever renderer the object has; false when it has none.
bool set_renderer_material(Object* o, const MaterialRef& m) {
    // The plain mesh renderer is tried first, so an object carrying both kinds has only that one
    // changed. The comma expression drops whatever set_material gives back and returns true.
    if (!o) return false;
    if (auto* r = o->get_component<MeshRenderer>()) return r->set_material(m), true;
    if (auto* r = o->get_component<SkinnedMeshRenderer>()) return r->set_material(m), true;
    return false;
}

// One row tells how a texture's decal is placed. The move applies to the sample shape (ShapeY) or
// to the finger's nail (NailPosition, NailY), while scale goes to the finger's nail in each case.
struct DecalShape {
    const char* texturename;
    enum Move { None, ShapeY, NailPosition, NailY } move;
    Vec3 to;  // NailPosition: the position; ShapeY, NailY: y only
    float scale;
};
// Positions and scales are targets, not offsets, so stamping the same texture twice ends in the
// same pose. A name without a row, such as "1", changes the materials but starts no tween.
constexpr DecalShape kDecalShapes[] = {
    {"0", DecalShape::None, {}, 1.126416f},
    {"2", DecalShape::ShapeY, {0, 0.097f, 0}, 1.1319f},
    {"3", DecalShape::NailPosition, {-0.035f, 0.116f, -0.033f}, 1.639783f},
    {"4", DecalShape::NailPosition, {-0.002f, 0.06f, 0.004f}, 1.406f},
    {"5", DecalShape::NailY, {0, 0.04f, 0}, 1.5124f},
};
constexpr float kMoveSeconds = 0.1f, kScaleSeconds = 0.2f;

}  // namespace

void NailStation::on_created() {
    if (auto* t = amounttext.get()) t->text = std::to_string(read(world(), keys::totalcoin));
    // Level 0 is raised to 1 before the label is written, so a fresh store shows ":1".
    if (read(world(), keys::levelcounter) == 0) write(world(), keys::levelcounter, 1);
    if (auto* t = leveltext.get()) t->text = ":" + std::to_string(read(world(), keys::levelcounter));
    claim_first(game_context(world()).nail_station, this);
}

void NailStation::on_frame_tick() {
    // A press anywhere counts, not just one on a nail. Clearing the flag below makes later presses
    // do nothing until it is set again.
    if (!world().input().pressed_this_frame() || !shouldmakestump) return;
    if (auto* o = decaleindicator.get()) o->set_active(false);
    shouldmakestump = false;
}

Object* NailStation::fingernail() const {
    Object* f = finger.get();
    Object* holder = f ? f->child(0) : nullptr;
    return holder ? holder->child(1) : nullptr;
}

void NailStation::setDecale(int index, Ref<Object> shape, std::string texturename) {
    // The sign is tested before the cast, which would turn -1 into a huge index. A bad index
    // leaves before any material or tween is touched.
    if (index < 0 || static_cast<size_t>(index) >= decalematerial.size()) {
        log_warning(world(), "setDecale: no decal " + std::to_string(index) + " (there are " +
                                 std::to_string(decalematerial.size()) + "); nothing stamped");
        return;
    }
    const MaterialRef& m = decalematerial[static_cast<size_t>(index)];
    log_info(world(), (m ? m->name : std::string("null")) + " (Material) " + std::to_string(index));
    set_renderer_material(shape.get(), m);
    // The hand's nails are switched on as they are painted, so they may start hidden; the finger's
    // nail is only painted.
    for (auto& n : handnails)
        if (Object* o = n.get()) {
            o->set_active(true);
            set_renderer_material(o, m);
        }
    Object* nail = fingernail();
    set_renderer_material(nail, m);

    // Texture "3", for example, slides the finger's nail to its listed position in 0.1 s while it
    // scales to 1.639783 on each axis over 0.2 s. Texture "2" moves the sample shape to y 0.097
    // instead, yet still scales the nail.
    for (const DecalShape& row : kDecalShapes) {
        if (texturename != row.texturename) continue;
        auto& tw = world().tweens();
        switch (row.move) {
            case DecalShape::None: break;
            case DecalShape::ShapeY: tw.local_move_y(shape, row.to.y, kMoveSeconds); break;
            case DecalShape::NailPosition: tw.local_move(Ref<Object>(nail), row.to, kMoveSeconds); break;
            case DecalShape::NailY: tw.local_move_y(Ref<Object>(nail), row.to.y, kMoveSeconds); break;
        }
        tw.scale(Ref<Object>(nail), {row.scale, row.scale, row.scale}, kScaleSeconds);
        return;
    }
}

void NailStation::changeTaskSpriteMode(int tasknum) {
    if (tasknum < 0 || static_cast<size_t>(tasknum) >= tasksprites.size()) {
        log_warning(world(), "changeTaskSpriteMode: no task icon " + std::to_string(tasknum));
        return;
    }
    if (auto* img = tasksprites[static_cast<size_t>(tasknum)].get()) img->sprite = replaceablesprite;
}

void NailStation::activeNextStampDecaleButton() {
    if (auto* o = nextstampdecalebutton.get()) o->set_active(true);
}

void NailStation::activePencil() {
    Object* p = pencil.get();
    if (!p) return;
    p->set_active(true);
    // The tweens run on the pencil's parent because that object carries the drag component. A
    // pencil without a parent is shown where it stands and nothing else happens.
    Ref<Object> holder(p->parent());
    if (!holder) return;
    auto& tw = world().tweens();
    // Move and turn share the same 0.5 s, and only the turn carries the continuation. The camera
    // then moves for 1 s and turns for 0.5 s, so dragging starts about 2 s after the call.
    tw.local_move(holder, {1.128631f, 1.96f, 1.710101f}, 0.5f);
    // The camera moves in after the pencil has turned into place; the drag comes last, so the
    // pencil cannot be pulled away while the view is still moving.
    tw.local_rotate(holder, {-36.835f, 71.66f, -35.427f}, 0.5f, {.on_complete = [holder] {
                        // Each step tests its Refs again, since the objects may be gone when a
                        // tween ends. Without a main camera the chain stops and the drag component
                        // is left as it was.
                        if (!holder) return;
                        World& w = holder->world();
                        Camera* cam = Camera::main(w);
                        if (!cam) return;
                        Ref<Object> view(&cam->object());
                        w.tweens().local_move(view, {1.53f, 3.1f, 1.77f}, 1.f, {.on_complete = [view, holder] {
                                                  if (!view) return;
                                                  view->world().tweens().local_rotate(
                                                      view, {71.855f, 268.52f, 21.986f}, 0.5f,
                                                      {.on_complete = [holder] {
                                                          if (!holder) return;
                                                          if (auto* d = holder->get_component<DragToMove>())
                                                              d->set_enabled(true);
                                                      }});
                                              }});
                    }});
}

void NailStation::loadMainMenuScene() {
    // Stored before the load, so a station created in the new scene reads the raised number: 3
    // becomes 4 and its label shows ":4".
    write(world(), keys::levelcounter, saturating_add(read(world(), keys::levelcounter), 1));
    world().load_scene(scenes::nailRoom);
}

void NailStation::claimRewardCoin() {
    // Triples the whole saved total: 40 becomes 120, and a second call makes it 360. Saturating
    // keeps a large total from overflowing int.
    int coins = saturating_mul(read(world(), keys::totalcoin), 3);
    write(world(), keys::totalcoin, coins);
    if (auto* t = amounttext.get()) t->text = std::to_string(coins);
    if (Object* o = currencyimage.get())
        if (auto* a = o->get_component<TweenAnimation>()) a->play();
}

void register_NailStation() {
    using M = NailStation;
    // The registered name differs from the class name. Content goes by these strings, so a C++
    // member can be renamed as long as its string stays.
    registry()
        .add<M>("MethodController")
        .field("decalematerial", &M::decalematerial)
        .field("nextstampdecalebutton", &M::nextstampdecalebutton)
        .field("finger", &M::finger)
        .field("pencil", &M::pencil)
        .field("decaleindicator", &M::decaleindicator)
        .field("currencyimage", &M::currencyimage)
        .field("handnails", &M::handnails)
        .field("tasksprites", &M::tasksprites)
        .field("replaceablesprite", &M::replaceablesprite)
        .field("shouldmakestump", &M::shouldmakestump)
        .field("amounttext", &M::amounttext)
        .field("leveltext", &M::leveltext)
        .op("setDecale", &M::setDecale)
        .op("changeTaskSpriteMode", &M::changeTaskSpriteMode)
        .op("activeNextStampDecaleButton", &M::activeNextStampDecaleButton)
        .op("activePencil", &M::activePencil)
        .op("loadMainMenuScene", &M::loadMainMenuScene)
        .op("claimRewardCoin", &M::claimRewardCoin)
        .error_check([](const M& m, std::vector<std::string>& e) {
            // An unset finger passes; only one that is set but lacks the nested nail is reported.
            if (!m.finger) return;
            if (!m.fingernail()) e.push_back("finger: needs child 1 of its child 0, the nail");
        })
        .error_check([](const M& m, std::vector<std::string>& e) {
            if (m.pencil && m.pencil->parent() && !m.pencil->parent()->get_component<DragToMove>())
                e.push_back("pencil: its parent needs a DragToMove for the pencil to be dragged");
        });
}

}  // namespace morsel::game
