#include "engine/engine_types.hpp"

#include "engine/object.hpp"

namespace morsel {

void register_engine_types() {
    static bool done = false;
    if (done) return;
    done = true;
}

}  // namespace morsel
