// Delivery of the stand-ins' due steps: a binary heap, so scheduling and delivery cost a log
// step and no allocation beyond the step itself. Runs from Services::update, before the World steps.
#include "engine/services/timeline.hpp"

#include <algorithm>

#include "engine/world.hpp"

namespace morsel {

namespace {
// The clock sums float frame times; a step due at exactly a whole frame must not slip a frame.
constexpr double kSlack = 1e-6;
}  // namespace

double Timeline::now() const { return time_ ? time_->clock : 0.0; }

void Timeline::after(double seconds, std::function<void()> step) {
    heap_.push_back(Step{now() + std::max(seconds, 0.0), next_seq_++, std::move(step)});
    std::push_heap(heap_.begin(), heap_.end(), later);
}

void Timeline::deliver_due() {
    const uint64_t cutoff = next_seq_;
    const double due = now() + kSlack;
    while (!heap_.empty() && heap_.front().at <= due && heap_.front().seq < cutoff) {
        std::pop_heap(heap_.begin(), heap_.end(), later);
        std::function<void()> fn = std::move(heap_.back().fn);
        heap_.pop_back();
        fn();  // may schedule more: the heap is consistent again before it runs
    }
}

}  // namespace morsel
