// Typewriter text started by enable, start or a 2D contact, cleared or completed when the contact
// ends. It only writes the label's text; the reveal is a routine (routine phase), the triggers come
// from lifecycle and 2D contacts.
#pragma once
#include <string>

#include "engine/world.hpp"

namespace morsel {
class Text;
class RichText;
}  // namespace morsel

namespace morsel::game {

class TriggeredTypewriter : public Behaviour {
public:
    enum options { clear = 0, complete = 1 };

    Ref<Text> text;
    Ref<RichText> richLabel;
    float delayBeforeStart = 0;
    float timeBtwChars = 0.1f;
    std::string leadingChar;
    bool leadingCharBeforeDelay = false;
    bool startOnEnable = false;
    bool clearAtStart = false;
    bool startOnCollision = false;
    options collisionExitOptions = clear;

    std::string writer;  // taken when created

    void on_created() override;
    void on_start() override;
    void on_enable() override;
    void on_disable() override { stop_all_routines(); }
    void on_collision_enter_2d(Collider&) override;
    void on_collision_exit_2d(Collider&) override;

    void StartTypewriter();
};

void register_TriggeredTypewriter();

}  // namespace morsel::game
