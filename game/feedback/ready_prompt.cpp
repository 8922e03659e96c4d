/*
 * Each frame, works out whether the target can be tapped and switches the prompt to match,
 * touching it only on a change.
 */
#include "game/feedback/ready_prompt.hpp"

#include "engine/physics.hpp"

namespace morsel::game {

void ReadyPrompt::on_frame_tick() {
    Object* p = prompt.get();
    if (!p) return;
    Object* t = target.get();
    bool ready = t && t->active_in_hierarchy();
    // A target without a collider is ready as soon as it is active; a missing one keeps the prompt
    // hidden.
    if (ready)
        if (auto* c = t->get_component<Collider>()) ready = c->enabled();
    if (p->active_self() != ready) p->set_active(ready);
}

void register_ReadyPrompt() {
    registry()
        .add<ReadyPrompt>("ReadyPrompt")
        .field("prompt", &ReadyPrompt::prompt)
        .field("target", &ReadyPrompt::target)
        .error_check([](const ReadyPrompt& r, std::vector<std::string>& e) {
            if (!r.prompt) e.push_back("prompt: no instruction to show");
            if (!r.target) e.push_back("target: nothing to wait for");
        });
}

}  // namespace morsel::game
