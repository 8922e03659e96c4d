// Pointer input. Every source (the window, a scenario, a test) pushes events into one queue;
// the World drains it at the start of a frame into this frame's pointer state.
#pragma once
#include <vector>

#include "engine/math.hpp"

namespace morsel {

struct PointerEvent {
    enum Kind { Press, Move, Release } kind;
    float x = 0, y = 0;  // screen pixels, origin top-left, in the project's screen size
};

class Input {
public:
    void push(PointerEvent e) { queue_.push_back(e); }
    void press(float x, float y) { push({PointerEvent::Press, x, y}); }
    void move(float x, float y) { push({PointerEvent::Move, x, y}); }
    void release(float x, float y) { push({PointerEvent::Release, x, y}); }

    bool pressed_this_frame() const { return pressed_; }
    bool released_this_frame() const { return released_; }
    bool held() const { return held_; }
    float x() const { return x_; }
    float y() const { return y_; }
    // Screen point with y measured from the bottom, as screen-space maths expects.
    Vec3 position() const { return {x_, screen_h_ - y_, 0}; }
    void set_screen_height(float h) { screen_h_ = h; }

    // Drains the queue: called once at the start of each frame. A press and a release queued in
    // the same frame both count, so a one-frame tap is never lost.
    void begin_frame() {
        pressed_ = released_ = false;
        for (auto& e : queue_) {
            x_ = e.x;
            y_ = e.y;
            if (e.kind == PointerEvent::Press) {
                pressed_ = true;
                held_ = true;
            } else if (e.kind == PointerEvent::Release) {
                released_ = true;
                held_ = false;
            }
        }
        queue_.clear();
    }

private:
    std::vector<PointerEvent> queue_;
    bool pressed_ = false, released_ = false, held_ = false;
    float x_ = 0, y_ = 0;
    float screen_h_ = 1920;
};

}  // namespace morsel
