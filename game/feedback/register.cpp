// The feedback folder's list of behaviour types: each registers itself in its own .cpp. A new
// type adds one call here. Runs once at start-up, from register_all().
#include "game/register.hpp"

#include "game/feedback/autorotate.hpp"
#include "game/feedback/gesture_hint.hpp"
#include "game/feedback/idle_life.hpp"
#include "game/feedback/landing_spot.hpp"
#include "game/feedback/press_again.hpp"
#include "game/feedback/ready_prompt.hpp"
#include "game/feedback/screen_fade.hpp"
#include "game/feedback/sparkle_burst.hpp"
#include "game/feedback/toast.hpp"
#include "game/feedback/triggered_typewriter.hpp"
#include "game/feedback/typewriter.hpp"

namespace morsel::game {

void register_feedback() {
    register_Typewriter();
    register_TriggeredTypewriter();
    register_Autorotate();
    register_GestureHint();
    register_ReadyPrompt();
    register_PressAgain();
    register_Toast();
    register_IdleLife();
    register_VoiceLineFace();
    register_SparkleBurst();
    register_ScreenFade();
    register_LandingSpot();
}

}  // namespace morsel::game
