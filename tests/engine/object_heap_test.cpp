// The heap objects and components come from: records are reused by size, a component deleted
// through its base goes back to its own size, and records never overlap across blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/object.hpp"
#include "engine/object_heap.hpp"

using namespace morsel;

namespace {

struct Small : Component {};
struct Large : Component {
    char payload[600] = {};
};

}  // namespace

TEST(ObjectHeap, AComponentDeletedThroughItsBaseGoesBackToItsOwnSize) {
    if (object_heap::kPlainHeap) GTEST_SKIP() << "the sanitizer build uses the plain heap";
    std::unique_ptr<Component> large(new Large);
    void* freed = large.get();
    large.reset();
    // Had the base's size been passed, a Small (the base's size) would be handed this record.
    std::unique_ptr<Component> small(new Small);
    EXPECT_NE(static_cast<void*>(small.get()), freed);
    const uint64_t before = object_heap::handed_out();
    std::unique_ptr<Component> again(new Large);
    EXPECT_EQ(static_cast<void*>(again.get()), freed);
    EXPECT_EQ(object_heap::handed_out(), before + 1);
}

TEST(ObjectHeap, LiveRecordsOfMixedSizesNeverOverlapAcrossBlocks) {
    // Enough to fill several blocks, the largest class among them, and some from the plain heap.
    const size_t sizes[] = {0, 1, 16, 17, 48, 264, 600, 2048, 2049, 9000};
    struct Live {
        unsigned char* p;
        size_t size;
    };
    std::vector<Live> live;
    for (int round = 0; round < 3000; ++round)
        for (size_t size : sizes) {
            auto* p = static_cast<unsigned char*>(object_heap::allocate(size));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
            std::memset(p, static_cast<int>(live.size() & 0xff), size);
            live.push_back({p, size});
        }
    // Free every other one and take them again: reuse must not hand out a record still in use.
    for (size_t i = 0; i < live.size(); i += 2) object_heap::release(live[i].p, live[i].size);
    for (size_t i = 0; i < live.size(); i += 2) {
        live[i].p = static_cast<unsigned char*>(object_heap::allocate(live[i].size));
        std::memset(live[i].p, static_cast<int>(i & 0xff), live[i].size);
    }
    for (size_t i = 0; i < live.size(); ++i) {
        const unsigned char want = static_cast<unsigned char>(i & 0xff);
        for (size_t b = 0; b < live[i].size; ++b)
            ASSERT_EQ(live[i].p[b], want) << "record " << i << " of " << live[i].size << " bytes, byte " << b;
    }
    for (const Live& l : live) object_heap::release(l.p, l.size);
}
