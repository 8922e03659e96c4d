// TweenAnimation: a tween configured in content on a scene object and started by play, restart or
// kill (optionally by id, acting on every TweenAnimation of the same object with that id).
// It does not animate by itself: it hands one tween to the World's TweenService, which steps it
// in the tween phase. Autoplay starts it the first time the component is enabled.
#pragma once
#include <string>

#include "engine/behaviour.hpp"
#include "engine/tween.hpp"

namespace morsel {

class TweenAnimation : public Behaviour {
public:
    // Authored. property: "move", "local_move", "local_move_x|y|z", "rotate", "local_rotate",
    // "scale", "color", "fade" (the last two on the object's Graphic, else nothing).
    std::string property = "move";
    Vec3 end_vec{};       // move, rotate (Euler degrees), scale
    Color end_color{};    // color
    float end_float = 0;  // local_move_x|y|z, fade
    float duration = 1;   // game seconds
    std::string ease = "OutQuad";
    int loops = 1;                      // -1 for ever
    std::string loop_type = "restart";  // or "yoyo"
    float delay = 0;                    // game seconds
    std::string id;
    bool autoplay = true;

    TweenAnimation() = default;
    // A copy takes the authored values only: it has its own tween, none yet.
    TweenAnimation(const TweenAnimation& o);

    // Starts the tween from the current value, unless it is already running.
    void play();
    // Ends the running tween without its completion.
    void kill();
    // Puts the value back where the first play found it and plays again.
    void restart();
    void play_by_id(std::string id);
    void restart_by_id(std::string id);

    bool playing() const { return tween_.active(); }
    Tween tween() const { return tween_; }

    void on_enable() override;

    // Authored strings that name nothing; empty when the component is well formed.
    std::string problem() const;

private:
    bool read_value(float out[4]) const;
    void write_value(const float v[4]);

    Tween tween_;
    bool autoplayed_ = false;
    bool has_start_ = false;
    float start_[4] = {};
};

// Registers TweenAnimation with the registry (fields and operations). Idempotent.
void register_tween_types();

}  // namespace morsel
