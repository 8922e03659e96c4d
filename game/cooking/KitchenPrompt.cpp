// The cheese kitchen's prompt line (see KitchenPrompt.hpp). Runs in the frame tick.
#include "game/cooking/KitchenPrompt.hpp"

#include "engine/physics.hpp"

namespace morsel::game {

namespace {
// Each tick follows the first set-up whose object is active, derives the step it waits for from
// its counter, flags and tappable objects, and uses that step as an index into the authored lines.
// A step of -1, an index past the end or an empty line hides the bar and blanks the label.
bool tappable(const Ref<Object>& o) {
    if (!o || !o->active_in_hierarchy()) return false;
    auto* c = o->get_component<Collider>();
    return c && c->enabled();
}
// A named empty string lets on_frame_tick bind a reference in both cases, so no text is copied
// each frame.
const std::string kNoLine;

}  // namespace

int KitchenPrompt::waiting_for(const KitchenController& k) {
    // The first match wins, so the order of these tests matters: with counter at 3 of 8 slots the
    // answer is Slices, even if the jar could already be tapped.
    if (k.counter < static_cast<int>(k.slicespositions.size())) return Slices;
    if (k.isslicecomplete) return CallPan;
    // An active pan of this name settles the answer here. If it cannot be tapped yet, the result
    // is -1 and not a later step.
    if (k.creampanmoveable && k.creampanmoveable->active_in_hierarchy() && k.creampanmoveable->name() == "creampan")
        return tappable(k.creampanmoveable) ? Pour : -1;
    if (tappable(k.sprinklejar)) return k.issprinklejarselected ? Sprinkle : OpenJar;
    if (tappable(k.oilbottle)) return k.oilbottle->name() == "oilanim" ? PourOil : Bottle;
    if (tappable(k.fryerbutton)) return Fryer;
    if (tappable(k.knife)) return Knife;
    if (k.knifedownbutton && k.knifedownbutton->active_in_hierarchy()) return Cut;
    return -1;
}

void KitchenPrompt::on_frame_tick() {
    const KitchenController* active = nullptr;
    for (auto& k : kitchencc)
        if (k && k->object().active_in_hierarchy()) {
            active = k.get();
            break;
        }
    int step = active ? waiting_for(*active) : -1;
    bool shown = step >= 0 && static_cast<size_t>(step) < lines.size() && !lines[static_cast<size_t>(step)].empty();
    if (bar) bar->set_active(shown);
    // Written only on a change: the label is read every frame, its text rarely differs.
    const std::string& want = shown ? lines[static_cast<size_t>(step)] : kNoLine;
    if (label && label->text != want) label->text = want;
}

void register_KitchenPrompt() {
    using P = KitchenPrompt;
    registry()
        .add<P>("KitchenPrompt")
        .field("kitchencc", &P::kitchencc)
        .field("label", &P::label)
        .field("bar", &P::bar)
        .field("lines", &P::lines, P::StepCount);
}

}  // namespace morsel::game
