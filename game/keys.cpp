/*
 * Reads and writes saved values by key, and supplies the arithmetic that keeps counters in range.
 * Typed keys and plain string names both end at the world's preference store, so a typed key and
 * its bare name reach the same value. The typed wrapping step simply forwards to the named one.
 */
#include "game/keys.hpp"

#include "engine/services/services.hpp"

namespace morsel::game {

namespace {
// Precondition for the accessors below: the world must have services with a store, since neither
// is checked here.
PrefStore& store(const World& w) { return *w.services().prefs; }
}  // namespace

int read(const World& w, IntKey k) { return store(w).get_int(k.name); }
int read_or(const World& w, IntKey k, int fallback) { return store(w).get_int(k.name, fallback); }
void write(const World& w, IntKey k, int v) { store(w).set_int(k.name, v); }
std::string read(const World& w, StringKey k) { return store(w).get_string(k.name); }
void write(const World& w, StringKey k, std::string_view v) { store(w).set_string(k.name, v); }

int read_named_int(const World& w, std::string_view key) { return store(w).get_int(key); }
void write_named_int(const World& w, std::string_view key, int v) { store(w).set_int(key, v); }
std::string read_named_string(const World& w, std::string_view key) { return store(w).get_string(key); }
void write_named_string(const World& w, std::string_view key, std::string_view v) { store(w).set_string(key, v); }

// The bound is inclusive: with last = 2 the values run 0, 1, 2, 0. A stored value above last also
// returns to 0.
int advance_wrapping_named(const World& w, std::string_view key, int last) {
    int v = read_named_int(w, key);
    int next = v < last ? v + 1 : 0;
    write_named_int(w, key, next);
    return next;
}

int advance_wrapping(const World& w, IntKey k, int last) { return advance_wrapping_named(w, k.name, last); }

// The sum is formed in 64 bits, where two ints cannot overflow, and then cut to the int range:
// INT_MAX plus 1 stays INT_MAX.
int saturating_add(int a, int b) {
    long long r = static_cast<long long>(a) + b;
    if (r > INT_MAX) return INT_MAX;
    if (r < INT_MIN) return INT_MIN;
    return static_cast<int>(r);
}

int saturating_mul(int a, int b) {
    long long r = static_cast<long long>(a) * b;
    if (r > INT_MAX) return INT_MAX;
    if (r < INT_MIN) return INT_MIN;
    return static_cast<int>(r);
}

}  // namespace morsel::game
