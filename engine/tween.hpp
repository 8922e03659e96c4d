// The tweening service (being written).
#pragma once
namespace morsel {
class World;
class TweenService {
public:
    explicit TweenService(World& w) : world_(w) {}
    // Advances every running tween by `game_seconds`; completion steps run inside.
    void advance(float game_seconds) { (void)game_seconds; }
    void clear() {}

private:
    World& world_;
};
}  // namespace morsel
