// Graphic: a user-interface component with a colour (images, raw images, labels). The tween
// service drives colour and alpha through this base; the ui module defines the concrete kinds.
#pragma once
#include "engine/object.hpp"

namespace morsel {

class Graphic : public Component {
public:
    Color color{1, 1, 1, 1};
    bool raycast_target = true;  // catches pointer rays
};

}  // namespace morsel
