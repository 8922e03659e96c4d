// A frame's key: every value a draw reads, appended as 64-bit words in the order it reads them.
// Two frames with equal keys draw the same pixels, so a front-end may keep the last one instead
// of drawing it again. Words, not a hash: equal keys are equal inputs, with no collisions.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/math.hpp"
#include "engine/render/mat4.hpp"
#include "engine/render/overlay.hpp"

namespace morsel::render {

class FrameKey {
public:
    explicit FrameKey(std::vector<uint64_t>& words) : words_(words) {}

    // Numbers by their bits (so -0 and 0, or two NaNs, differ only where a draw could tell).
    template <class T>
    requires std::is_arithmetic_v<T> || std::is_enum_v<T> FrameKey& add(T v) {
        uint64_t w = 0;
        std::memcpy(&w, &v, sizeof v);
        words_.push_back(w);
        return *this;
    }
    FrameKey& add(const void* p) { return add(reinterpret_cast<uintptr_t>(p)); }
    FrameKey& add(Vec3 v) { return add(v.x).add(v.y).add(v.z); }
    FrameKey& add(Quat q) { return add(q.x).add(q.y).add(q.z).add(q.w); }
    FrameKey& add(Color c) { return add(c.r).add(c.g).add(c.b).add(c.a); }
    FrameKey& add(const Mat4& m) {
        for (const auto& row : m.m)
            for (float f : row) add(f);
        return *this;
    }
    FrameKey& add(const Rect& r) { return add(r.x).add(r.y).add(r.w).add(r.h); }
    template <class T>
    FrameKey& add(const std::optional<T>& o) {
        add(o.has_value());
        return o ? add(*o) : *this;
    }
    // The length, then the bytes eight to a word.
    FrameKey& add(std::string_view s) {
        add(s.size());
        for (size_t i = 0; i < s.size(); i += 8) {
            uint64_t w = 0;
            std::memcpy(&w, s.data() + i, std::min<size_t>(8, s.size() - i));
            words_.push_back(w);
        }
        return *this;
    }
    FrameKey& add(const float* v, size_t n) {
        add(n);
        for (size_t i = 0; i < n; ++i) add(v[i]);
        return *this;
    }

private:
    std::vector<uint64_t>& words_;
};

}  // namespace morsel::render
