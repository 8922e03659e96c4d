#include "engine/object_heap.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <mutex>

namespace morsel::object_heap {

namespace {

constexpr std::size_t kGrain = 16;  // every class keeps the default new alignment
constexpr std::size_t kLargest = 2048;
constexpr std::size_t kClasses = kLargest / kGrain;
constexpr std::size_t kBlock = std::size_t{2} << 20;  // one huge page

struct FreeRecord {
    FreeRecord* next;
};

struct Heap {
    std::mutex lock;  // worlds may live on other threads (tests, tools)
    FreeRecord* free[kClasses] = {};
    char* next = nullptr;
    char* end = nullptr;
    std::uint64_t handed_out = 0;
    int blocks = 0;
};

Heap& heap() {
    static Heap* h = new Heap;  // never destroyed: objects of static worlds are freed after statics
    return *h;
}

std::size_t class_of(std::size_t size) { return size ? (size + kGrain - 1) / kGrain : 1; }  // 1..kClasses

}  // namespace

void* allocate(std::size_t size) {
    if (kPlainHeap || size > kLargest) return ::operator new(size);
    const std::size_t c = class_of(size);
    const std::size_t bytes = c * kGrain;
    Heap& h = heap();
    std::lock_guard guard(h.lock);
    ++h.handed_out;
    if (FreeRecord* f = h.free[c - 1]) {
        h.free[c - 1] = f->next;
        return f;
    }
    if (static_cast<std::size_t>(h.end - h.next) < bytes) {
        // The old block's tail (under kLargest bytes) is left unused.
        void* block = std::aligned_alloc(kBlock, kBlock);
        if (!block) throw std::bad_alloc();
        // A huge page is zeroed whole at its first touch: the first block stays on small pages,
        // so a scene of a few thousand objects (and a short command) pays only for what it uses.
        // The hint may be refused; the block is then small pages.
        if (h.blocks++ > 0) madvise(block, kBlock, MADV_HUGEPAGE);
        h.next = static_cast<char*>(block);
        h.end = h.next + kBlock;
    }
    void* p = h.next;
    h.next += bytes;
    return p;
}

void release(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (kPlainHeap || size > kLargest) return ::operator delete(p);
    const std::size_t c = class_of(size);
    Heap& h = heap();
    std::lock_guard guard(h.lock);
    auto* f = static_cast<FreeRecord*>(p);
    f->next = h.free[c - 1];
    h.free[c - 1] = f;
}

std::uint64_t handed_out() {
    Heap& h = heap();
    std::lock_guard guard(h.lock);
    return h.handed_out;
}

}  // namespace morsel::object_heap
