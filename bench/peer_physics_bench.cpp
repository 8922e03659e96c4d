// Our physics step against Box2D's on the same layouts: a few movers crossing a field of static
// trigger volumes (20 to 4,000 of them, in 20 columns or in a square), and crowds where every
// volume moves. Each layout runs as ".../ours" and ".../box2d"; `scripts/bench peers` prints the
// ratios. Box2D's bodies are dynamic with no gravity and sensor fixtures, so neither side solves
// anything: both only move volumes and keep their overlaps. Built only where libbox2d-dev is.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <vector>

#include "engine/physics.hpp"
#include "engine/world.hpp"

using namespace morsel;

namespace {

constexpr float kStep = 1.f / 60;

struct Layout {
    int triggers;
    int columns;  // 0: as square as the count allows
    int movers;
    bool crowd;  // every volume moves (the triggers too)
};

struct Place {
    float x, y, vx, vy;
};

// Static volumes 1 x 1 on a 1.5 grid; movers start at the left edge and cross it, turning back at
// the ends, so contacts come and go in every step.
std::vector<Place> statics(const Layout& l) {
    const int cols = l.columns ? l.columns : std::max(1, static_cast<int>(std::ceil(std::sqrt(l.triggers))));
    std::vector<Place> out;
    for (int i = 0; i < l.triggers; ++i) {
        float vx = 0, vy = 0;
        if (l.crowd) vx = static_cast<float>(i % 3 - 1) * 0.8f;
        out.push_back({static_cast<float>(i % cols) * 1.5f, static_cast<float>(i / cols) * 1.5f, vx, vy});
    }
    return out;
}
std::vector<Place> movers(const Layout& l) {
    const int cols = l.columns ? l.columns : std::max(1, static_cast<int>(std::ceil(std::sqrt(l.triggers))));
    const int rows = (l.triggers + cols - 1) / cols;
    std::vector<Place> out;
    for (int m = 0; m < l.movers; ++m)
        out.push_back(
            {-1.f, (static_cast<float>(m) + 0.5f) * 1.5f * static_cast<float>(rows) / l.movers - 0.5f, 3.f, 0});
    return out;
}
float width_of(const Layout& l) {
    const int cols = l.columns ? l.columns : std::max(1, static_cast<int>(std::ceil(std::sqrt(l.triggers))));
    return static_cast<float>(cols) * 1.5f;
}

void turn(float x, float& vx, float width) {
    if ((x > width + 1 && vx > 0) || (x < -1 && vx < 0)) vx = -vx;
}

struct Ours {
    World world;
    std::vector<Rigidbody2D*> moving;
    float width;
    explicit Ours(const Layout& l) : width(width_of(l)) {
        auto add = [&](const Place& p, bool moves, bool trigger) {
            Object* o = world.create_object("v");
            o->set_local_position({p.x, p.y, 0});
            o->add_component<BoxCollider2D>()->is_trigger = trigger;
            auto* b = o->add_component<Rigidbody2D>();
            b->body_type = moves ? Rigidbody2D::BodyType::Dynamic : Rigidbody2D::BodyType::Static;
            b->gravity_scale = 0;
            b->velocity = {p.vx, p.vy, 0};
            if (moves) moving.push_back(b);
        };
        for (const Place& p : statics(l)) add(p, l.crowd, true);
        for (const Place& p : movers(l)) add(p, true, false);
        world.step_frames(2);
    }
    void step() {
        world.physics().step(kStep);
        for (Rigidbody2D* b : moving) turn(b->object().position().x, b->velocity.x, width);
    }
    size_t contacts() { return world.physics().contact_count(); }
};

struct Peer {
    b2World world{b2Vec2(0, 0)};
    std::vector<b2Body*> moving;
    float width;
    explicit Peer(const Layout& l) : width(width_of(l)) {
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        auto add = [&](const Place& p, bool moves) {
            b2BodyDef def;
            def.type = moves ? b2_dynamicBody : b2_staticBody;
            def.position.Set(p.x, p.y);
            def.linearVelocity.Set(p.vx, p.vy);
            def.gravityScale = 0;
            b2Body* b = world.CreateBody(&def);
            b2FixtureDef f;
            f.shape = &box;
            f.isSensor = true;
            f.density = 1;
            b->CreateFixture(&f);
            if (moves) moving.push_back(b);
        };
        for (const Place& p : statics(l)) add(p, l.crowd);
        for (const Place& p : movers(l)) add(p, true);
        step();
        step();
    }
    void step() {
        world.Step(kStep, 8, 3);
        for (b2Body* b : moving) {
            b2Vec2 v = b->GetLinearVelocity();
            turn(b->GetPosition().x, v.x, width);
            b->SetLinearVelocity(v);
        }
    }
    size_t contacts() {
        size_t n = 0;
        for (b2Contact* c = world.GetContactList(); c; c = c->GetNext()) n += c->IsTouching();
        return n;
    }
};

const Layout kLayouts[] = {
    {20, 20, 4, false},  {200, 20, 4, false}, {1000, 20, 4, false}, {4000, 20, 4, false},
    {4000, 0, 4, false}, {1000, 0, 0, true},  {4000, 0, 0, true},
};

template <class Side>
void BM_PeerPhysics(benchmark::State& state) {
    const Layout& l = kLayouts[state.range(0)];
    Side side(l);
    for (int i = 0; i < 30; ++i) side.step();
    size_t touching = 0;
    for (auto _ : state) {
        side.step();
        touching += side.contacts();
    }
    state.counters["volumes"] = l.triggers + l.movers;
    state.counters["contacts"] = static_cast<double>(touching) / static_cast<double>(state.iterations());
}

// Names read by scripts/bench peers: ".../ours" against ".../box2d" of the same layout.
void register_all() {
    const char* names[] = {
        "triggers20_cols20", "triggers200_cols20", "triggers1000_cols20", "triggers4000_cols20", "triggers4000_square",
        "crowd1000",         "crowd4000"};
    for (size_t i = 0; i < std::size(kLayouts); ++i) {
        std::string base = std::string("PeerPhysics/") + names[i];
        benchmark::RegisterBenchmark((base + "/ours").c_str(), BM_PeerPhysics<Ours>)
            ->Arg(static_cast<int64_t>(i))
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((base + "/box2d").c_str(), BM_PeerPhysics<Peer>)
            ->Arg(static_cast<int64_t>(i))
            ->Unit(benchmark::kMicrosecond);
    }
}
const bool registered = (register_all(), true);

}  // namespace

BENCHMARK_MAIN();
