// A behaviour that writes every contact hook it is told as "<own object> <hook> <other object>"
// (with `with_x`, followed by " @<own x>"), and a world setting of one physics step a frame: shared by the tests that
// compare two ways of finding contacts by the events they tell.
#pragma once
#include <sstream>
#include <string>
#include <vector>

#include "engine/behaviour.hpp"
#include "engine/physics.hpp"
#include "engine/world.hpp"

namespace morsel::test_support {

using Log = std::vector<std::string>;

struct EventLog : Behaviour {
    Log* log = nullptr;
    bool with_x = false;
    void rec(const char* hook, Collider& other) {
        std::ostringstream s;
        s << object().name() << ' ' << hook << ' ' << other.object().name();
        if (with_x) s << " @" << object().position().x;
        log->push_back(s.str());
    }
    void on_trigger_enter(Collider& o) override { rec("enter", o); }
    void on_trigger_exit(Collider& o) override { rec("exit", o); }
    void on_collision_enter(Collider& o) override { rec("hit", o); }
    void on_trigger_enter_2d(Collider& o) override { rec("enter2d", o); }
    void on_trigger_exit_2d(Collider& o) override { rec("exit2d", o); }
    void on_collision_enter_2d(Collider& o) override { rec("hit2d", o); }
    void on_collision_exit_2d(Collider& o) override { rec("part2d", o); }
};

// At 60 frames a second, each frame runs exactly one step.
inline ProjectSettings one_step_per_frame() {
    ProjectSettings s;
    s.physics_rate = 60;
    return s;
}

}  // namespace morsel::test_support
