// The decoration folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/decoration/reception_controller.hpp"
#include "game/decoration/room_decoration_controller.hpp"

namespace morsel::game {

void register_decoration() {
    register_RoomDecorationController();
    register_ReceptionController();
}

}  // namespace morsel::game
