#include "engine/handle.hpp"

namespace morsel {

std::vector<Slots::Slot>& Slots::table() {
    static std::vector<Slot> t(1);  // slot 0 is never used, so a zero handle is none
    return t;
}

std::vector<uint32_t>& Slots::free_list() {
    static std::vector<uint32_t> f;
    return f;
}

HandleId Slots::acquire(void* target, bool is_object) {
    auto& t = table();
    auto& f = free_list();
    uint32_t index;
    if (!f.empty()) {
        index = f.back();
        f.pop_back();
    } else {
        index = static_cast<uint32_t>(t.size());
        t.push_back({});
    }
    Slot& s = t[index];
    s.ptr = target;
    s.object = is_object;
    if (++s.gen == 0) s.gen = 1;
    return {index, s.gen};
}

void Slots::release(HandleId id) {
    auto& t = table();
    if (id.index == 0 || id.index >= t.size() || t[id.index].gen != id.gen) return;
    t[id.index].ptr = nullptr;
    if (++t[id.index].gen == 0) t[id.index].gen = 1;
    free_list().push_back(id.index);
}

}  // namespace morsel
