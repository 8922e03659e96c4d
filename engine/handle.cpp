// Slot tables and the directory that finds a handle's table. No frame phase: handles are made
// and released whenever objects and components are.
#include "engine/handle.hpp"

namespace morsel {

std::vector<Slots*>& Slots::directory() {
    // Never freed, so a handle released during static teardown still finds the directory. Entry 0
    // stays empty: a zero handle names no world.
    static auto* d = new std::vector<Slots*>(1, nullptr);
    return *d;
}

Slots::Slots() : world_(static_cast<uint32_t>(directory().size())), slots_(1) {  // slot 0: none
    directory().push_back(this);
}

Slots::~Slots() { directory()[world_] = nullptr; }

HandleId Slots::acquire(void* target, const std::type_info& type, bool is_object) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = count_++;
        slots_.push_back({});
    }
    Slot& s = slots_[index];
    s.ptr = target;
    s.type = &type;
    s.object = is_object;
    if (++s.gen == 0) s.gen = 1;
    return {index, s.gen, world_};
}

void Slots::release(HandleId id) {
    auto& d = directory();
    Slots* s = id.world < d.size() ? d[id.world] : nullptr;
    if (!s || id.index == 0 || id.index >= s->count_ || s->slots_[id.index].gen != id.gen) return;
    Slot& slot = s->slots_[id.index];
    slot.ptr = nullptr;
    slot.type = nullptr;
    if (++slot.gen == 0) slot.gen = 1;
    s->free_.push_back(id.index);
}

}  // namespace morsel
