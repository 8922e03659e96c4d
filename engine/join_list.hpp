// A world's list of attached components of one kind (volumes, bodies, cameras), in the order they
// joined. Leaving leaves a hole that the next read closes, so unloading a scene of n members costs
// n steps, not n searches of the list. T keeps its place in `join_place_`.
#pragma once
#include <cstdint>
#include <vector>

namespace morsel {

template <class T>
class JoinList {
public:
    void add(T* t) {
        t->join_place_ = static_cast<uint32_t>(items_.size());
        items_.push_back(t);
    }
    void remove(T* t) {
        items_[t->join_place_] = nullptr;
        // Closed at once past half, so a list emptied without reads stays small.
        if (2 * ++holes_ > items_.size()) close_holes();
    }
    // Members in join order, none missing. Not to be kept across a join or a leave.
    const std::vector<T*>& items() const {
        if (holes_) close_holes();
        return items_;
    }
    size_t size() const { return items_.size() - holes_; }

private:
    void close_holes() const {
        size_t n = 0;
        for (T* t : items_)
            if (t) {
                t->join_place_ = static_cast<uint32_t>(n);
                items_[n++] = t;
            }
        items_.resize(n);
        holes_ = 0;
    }
    mutable std::vector<T*> items_;
    mutable size_t holes_ = 0;
};

}  // namespace morsel
