// Idle life for the people on screen: breathing, a small sway, blinking at irregular moments,
// brows and blush that follow the meal, a wiggle after a good bite and a wince when overfull.
// Only looks: every pose is laid over what the animations, tweens and look-at set (a value
// someone else wrote becomes the new base), and nothing of the game's state is read but the
// authored fill bar and mouth. Blinks come from its own generator, seeded from content, so the
// game's draws stay as they were and a run repeats exactly. Runs in the frame tick, on game time.
//
// VoiceLineFace: a talking character. While one of its voice lines plays its mouth moves and its
// speech bubble shows that line's words; otherwise the mouth rests and the bubble is gone.
#pragma once
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/random.hpp"
#include "engine/ui.hpp"
#include "engine/world.hpp"

namespace morsel::game {

// A value laid over another writer's: the base is whatever was there, unless it is what this
// layer wrote itself last time.
template <class T>
struct Overlay {
    T base{};
    T written{};
    bool laid = false;
    T take(const T& current) {
        if (!laid || !(current == written)) base = current;
        laid = true;
        return base;
    }
};

class IdleLife : public Behaviour {
public:
    // ---- authored ----
    Ref<Object> chest;     // breathes: a slow swell of its scale
    Ref<Object> body;      // sways, rises with each breath, wiggles and winces
    float breath = 0.03f;  // the chest's swell at the top of a breath, as a fraction
    float breath_rise = 0.008f;
    float breath_period = 3.6f;  // seconds
    float sway = 1.5f;           // degrees
    float sway_period = 5.3f;
    // Blinks with lids: these shapes of `lids` close the eyes at 100. Without lids, `eyes` squash
    // to blink; with them, they squash only to wince.
    Ref<SkinnedMeshRenderer> lids;
    std::vector<std::string> lid_shapes;
    std::vector<Ref<Object>> eyes;
    float blink_min = 2, blink_max = 5.5f;  // seconds between blinks
    int seed = 1;
    // The meal's signals: the fill bar (fullness) and the mouth opening for a bite.
    Ref<Image> fullness;
    Ref<SkinnedMeshRenderer> mouth;
    std::string mouth_shape = "mouth_open";
    // The mouth weight from which a bite is coming: above the chewing (to about 45) and the heave
    // of a refusal (60), below the mouth open for a piece (100).
    float bite_open = 65;
    float full_at = 0.65f;  // from this fill the brows knit
    float overfull_at = 1;  // the bite that fills the bar is one too many: she refuses it
    std::vector<Ref<Object>> brows;
    float brow_raise = 0.02f;              // local units up when a bite comes
    float brow_knit = 14;                  // degrees, inner ends down
    std::vector<Ref<MeshRenderer>> blush;  // each gets its own material, tinted by fullness
    Color blush_empty{0.96f, 0.73f, 0.64f, 1};
    Color blush_full{0.93f, 0.42f, 0.42f, 1};
    float wiggle = 6;     // degrees of the happy shimmy
    float wince = 0.06f;  // the chest's squash

    // ---- state ----
    int blinks = 0;        // begun so far
    float next_blink = 0;  // game seconds until the next one
    float blink_at = -1;   // seconds into the current blink; below 0: none
    float clock = 0;
    float wiggle_left = 0, wince_left = 0;
    float last_fill = 0;
    float raise = 0, knit = 0;  // eased 0..1

    void on_start() override;
    void on_frame_tick() override;
    // How closed the eyes are (0..1) by the blink alone.
    float lid_closure() const;

private:
    Random rng_;
    Overlay<Vec3> chest_scale_, body_pos_;
    Overlay<Quat> body_rot_;
    std::vector<Overlay<float>> lid_weights_;
    std::vector<Overlay<Vec3>> eye_scales_, brow_pos_;
    std::vector<Overlay<Quat>> brow_rot_;
    std::vector<MaterialRef> blush_materials_;
    void schedule_blink();
    void react(float dt);
    void pose();
};

class VoiceLineFace : public Behaviour {
public:
    // ---- authored ----
    // Where the lines are: the children of these objects (the queue and the spoken lines).
    std::vector<Ref<Object>> lines;
    // What each line says, by the line object's name.
    std::vector<std::string> line_names, line_texts;
    std::vector<Ref<SkinnedMeshRenderer>> mouths;
    int mouth_shape = 0;  // the shape index that opens the mouth
    float mouth_rest = 0, mouth_open = 70;
    // Drawn mouths (a portrait's): their height at rest, as a fraction of the open one.
    std::vector<Ref<Object>> mouth_objects;
    float mouth_object_rest = 0.3f;
    float syllables = 6;  // mouth cycles a second
    Ref<Object> bubble;   // shown while a line plays
    Ref<Text> bubble_text;

    // ---- state ----
    std::string speaking;  // the line playing now, by name; empty: none
    float talk_time = 0;

    void on_start() override;
    void on_frame_tick() override;
    // The line object whose sound plays now (the one that began last), or none.
    Object* playing_line() const;
    // Its words: the authored text, or none.
    std::string words_for(const std::string& line) const;

private:
    std::vector<Overlay<float>> mouth_weights_;
    std::vector<Overlay<Vec3>> mouth_scales_;
    std::vector<std::string> was_playing_;  // the lines playing at the last tick, by name
};

void register_IdleLife();
void register_VoiceLineFace();

}  // namespace morsel::game
