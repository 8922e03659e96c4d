// GestureHint: an animated hand that shows a gesture (tap, hold, or a drag from one place to
// another) the first few times a player meets it. It waits until its target is on screen and
// can take the gesture (its collider or button switched on), shows
// the hand over it and goes away for good at the first success: the moment a watched field of a
// behaviour changes (the bite count, the slice counter...) or the next step's object shows. Done hints are kept in the
// store, so a later run shows them again only after a long absence or when the player asks for them.
#pragma once
#include <string>

#include "engine/world.hpp"

namespace morsel::game {

class GestureHint : public Behaviour {
public:
    std::string key;              // the hint's own name in the store
    std::string gesture = "tap";  // "tap", "hold" or "drag"
    Ref<Object> target;           // where the finger goes...
    std::string targetTag;        // ...or the first active object with this tag
    std::string targetName;       // ...or with this name (a scene with several set-ups)
    Ref<Object> dragTo;           // a drag's end
    std::string dragToTag;
    std::string dragToName;
    std::string watchType;       // the behaviour type whose field tells success
    std::string watchField;      // an integer, number or true/false field of it
    Ref<Object> doneWhenActive;  // or success when this object shows (the step after)
    bool doneWhenTaken = false;  // or success when the thing shown stops taking the gesture
    float delay = 0.6f;          // seconds the target must be showing before the hand comes

    Ref<Object> hand;     // the live copy of the hand template
    Ref<Object> shownOn;  // what the hand points at
    bool shown = false;   // the hand is up
    bool done = false;    // succeeded, now or in an earlier run
    float waited = 0;     // seconds the target has been showing
    float phase = 0;      // seconds into the hand's loop

    void on_start() override;
    void on_frame_tick() override;

    // The store key a hint of that name is remembered under.
    static std::string store_key(std::string_view name);
    // Forgets every hint done so far, so each shows again the next time its gesture comes.
    static void reset_all(World& w);
    // Forgets them when the last run was at least kAbsenceDays before `today` (days since
    // 1970), and records today; once per world.
    static void note_day(World& w, int today);

private:
    Object* find_target(const Ref<Object>& ref, const std::string& tag, const std::string& name) const;
    bool read_watch(float& out) const;
    int count_tagged() const;
    int shownTakers = 0;
    float watched_start = 0;
    bool armed = false;
    void finish();
};

inline constexpr int kHintAbsenceDays = 14;

// A button's handle on the hints: the settings panel's "show hints again".
class HintSettings : public Behaviour {
public:
    Ref<Object> doneNote;  // shown once the hints are back
    void showHintsAgain();
};

void register_GestureHint();

}  // namespace morsel::game
