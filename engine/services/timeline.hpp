// The steps the stand-in services owe the game (load completions, ad events, captures), each due
// at a time on the player's clock. It delivers them from Services::update, before the World steps.
// It does not own the clock, and a step never runs from inside the call that scheduled it.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace morsel {

struct Time;

class Timeline {
public:
    explicit Timeline(const Time* time = nullptr) : time_(time) {}
    void set_time(const Time* time) { time_ = time; }
    // The player's clock, seconds; 0 until a Time is given.
    double now() const;

    // Runs `step` once the clock has reached now + `seconds` (negative counts as 0).
    void after(double seconds, std::function<void()> step);

    // Runs every due step in time order; steps due at the same time run in the order they were
    // scheduled. Steps scheduled while delivering wait for the next call, so a step that asks
    // again at once (a load retried on failure) runs once per frame, never in a loop.
    void deliver_due();

    size_t pending() const { return heap_.size(); }

private:
    struct Step {
        double at;
        uint64_t seq;
        std::function<void()> fn;
    };
    // Min-heap on (at, seq).
    static bool later(const Step& a, const Step& b) { return a.at != b.at ? a.at > b.at : a.seq > b.seq; }

    const Time* time_ = nullptr;
    std::vector<Step> heap_;
    uint64_t next_seq_ = 0;
};

}  // namespace morsel
