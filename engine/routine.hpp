// Routines: C++20 coroutines started on a behaviour. The first step runs inside the start call;
// later steps resume in the routine phase of a frame (after the frame tick).
// The World's scheduler owns every coroutine frame and destroys it when the routine ends, when its
// behaviour stops its routines, when the behaviour's object goes inactive in the hierarchy (the
// behaviour's own switch does not count), or when the behaviour is destroyed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

#include "engine/std_compat.hpp"

namespace morsel {

class Scheduler;

class Routine {
public:
    struct promise_type {
        Scheduler* scheduler = nullptr;
        double wake_time = 0;     // game seconds
        uint64_t wake_frame = 0;  // logic frame
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
        // Frames come from a size-class pool, so starting routines in steady play reuses memory.
        static void* operator new(std::size_t n);
        static void operator delete(void* p, std::size_t n) noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle release() { return std::exchange(h_, {}); }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_{};
};

// co_await wait(1.5f): resume in the first frame whose game time has reached now + seconds.
struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
inline WaitSeconds wait(float seconds) { return {seconds}; }

// co_await next_frame(): resume in the next logic frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};
inline NextFrame next_frame() { return {}; }

}  // namespace morsel
