// The feedback folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/feedback/Autorotate.hpp"
#include "game/feedback/GestureHint.hpp"
#include "game/feedback/PressAgain.hpp"
#include "game/feedback/ReadyPrompt.hpp"
#include "game/feedback/Toast.hpp"
#include "game/feedback/typewriter.hpp"

namespace morsel::game {

void register_feedback() {
    register_typewriterUI();
    register_typewriterUI_v2();
    register_Autorotate();
    register_GestureHint();
    register_ReadyPrompt();
    register_PressAgain();
    register_Toast();
}

}  // namespace morsel::game
