// The routine scheduler and the pool its coroutine frames come from. Runs in the routine phase.
#include <algorithm>
#include <array>
#include <cassert>
#include <new>

#include "engine/world.hpp"

namespace morsel {

namespace {
// Free lists by 64-byte size class; frames above the largest class go to the heap.
constexpr std::size_t kClass = 64, kClasses = 32;
std::array<std::vector<void*>, kClasses>& pool() {
    // Kept for the whole process (never destroyed), so frames freed during static teardown
    // still have a home and pooled blocks stay reachable rather than read as leaks.
    static auto* p = new std::array<std::vector<void*>, kClasses>;
    return *p;
}
}  // namespace

void* Routine::promise_type::operator new(std::size_t n) {
    std::size_t c = (n + kClass - 1) / kClass;
    if (c >= kClasses) return ::operator new(n);
    auto& list = pool()[c];
    if (!list.empty()) {
        void* p = list.back();
        list.pop_back();
        return p;
    }
    return ::operator new(c* kClass);
}

void Routine::promise_type::operator delete(void* p, std::size_t n) noexcept {
    std::size_t c = (n + kClass - 1) / kClass;
    if (c >= kClasses) return ::operator delete(p);
    pool()[c].push_back(p);
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
    auto& pr = h.promise();
    const Time& t = pr.scheduler->world().time();
    pr.wake_time = t.game_time + seconds;
    pr.wake_frame = t.frame + 1;  // never within the pass that suspended it
}

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
    auto& pr = h.promise();
    pr.wake_time = 0;
    pr.wake_frame = pr.scheduler->world().time().frame + 1;
}

Scheduler::~Scheduler() {
    for (auto& e : entries_)
        if (e.h) e.h.destroy();
}

void Scheduler::destroy(Entry& e) {
    if (e.h) e.h.destroy();
    e.h = {};
    e.dead = true;
}

bool Scheduler::run(size_t i) {
    Routine::Handle h = entries_[i].h;
    entries_[i].running = true;
    h.resume();
    // entries_ may have grown inside the step; index again.
    Entry& e = entries_[i];
    e.running = false;
    if (e.stopped || h.done()) {
        destroy(e);
        return false;
    }
    return true;
}

void Scheduler::start(Behaviour& owner, Routine r) {
    Routine::Handle h = r.release();
    if (!h) return;
    h.promise().scheduler = this;
    // Room for the routines a scene keeps running at once, taken at the first start (a scene
    // load), so starts in the middle of play do not grow the list.
    if (entries_.capacity() == 0) entries_.reserve(64);
    entries_.push_back({owner.id(), h});
    run(entries_.size() - 1);
}

void Scheduler::stop_all(const Behaviour& owner) {
    for (auto& e : entries_) {
        if (e.dead || e.owner != owner.id()) continue;
        if (e.running)
            e.stopped = true;  // mid-step (maybe beneath a nested start): destroyed once it suspends
        else
            destroy(e);
    }
}

void Scheduler::resume_due() {
    const Time& t = world_.time();
    // Routines started during this pass first run inside their start call; they wait for the next pass.
    size_t n = entries_.size();
    constexpr double kEps = 1e-6;
    for (size_t i = 0; i < n; ++i) {
        Entry& e = entries_[i];
        if (e.dead) continue;
        // Every destroy path stops the behaviour's routines first (World::destroy_now and
        // destroy_component_now), so a live entry's owner is alive; checked in debug builds
        // only, because the handle lookup is most of a resume's cost.
        assert(Slots::is_component(e.owner));
        auto& pr = e.h.promise();
        if (t.frame < pr.wake_frame || t.game_time + kEps < pr.wake_time) continue;
        run(i);
    }
    std::erase_if(entries_, [](const Entry& e) { return e.dead; });
}

size_t Scheduler::running() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.dead; }));
}

}  // namespace morsel
