// The cheese kitchen's prompt line (see KitchenPrompt.hpp). Runs in the frame tick.
#include "game/stations/kitchen_prompt.hpp"

#include "engine/physics.hpp"

namespace morsel::game {

namespace {
bool tappable(const Ref<Object>& o) {
    if (!o || !o->active_in_hierarchy()) return false;
    auto* c = o->get_component<Collider>();
    return c && c->enabled();
}
const std::string kNoLine;

}  // namespace

int KitchenPrompt::waiting_for(const KitchenController& k) {
    if (k.counter < static_cast<int>(k.slicespositions.size())) {
        // The colour comes first, and only once its panel is up; a player who holds without
        // one lays the slices in the plain colour.
        const Object* panel = k.colorselectionpannel.get();
        if (!panel || k.selectedslicematerial || k.counter > 0) return Slices;
        return panel->active_in_hierarchy() ? Colour : -1;
    }
    if (k.isslicecomplete) return CallPan;
    // Laid, the slices wave and settle before the pan may be called (it keeps its name until then).
    if (k.creampanmoveable && k.creampanmoveable->name() == "creampanmoveable" &&
        k.counter == static_cast<int>(k.slicespositions.size()))
        return Settling;
    if (k.creampanmoveable && k.creampanmoveable->active_in_hierarchy() && k.creampanmoveable->name() == "creampan")
        return tappable(k.creampanmoveable) ? Pour : -1;
    if (tappable(k.sprinklejar)) return k.issprinklejarselected ? Sprinkle : OpenJar;
    if (tappable(k.oilbottle)) return k.oilbottle->name() == "oilanim" ? PourOil : Bottle;
    if (tappable(k.fryerbutton)) return Fryer;
    if (tappable(k.knife)) return Knife;
    if (k.knifedownbutton && k.knifedownbutton->active_in_hierarchy()) return Cut;
    if (k.shdoilpour && k.oilliquidvalue < 100) return OilPouring;
    if (k.bubbleparticles && k.bubbleparticles->active_in_hierarchy()) return Frying;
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
