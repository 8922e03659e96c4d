// User-interface elements and their pointer events (being written).
#pragma once
namespace morsel {
class World;
class Input;
class Ui {
public:
    explicit Ui(World& w) : world_(w) {}
    // Pointer down, up and click on the top-most element that catches rays.
    void dispatch(Input& in) { (void)in; }

private:
    World& world_;
};
}  // namespace morsel
