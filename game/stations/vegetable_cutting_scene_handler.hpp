// The vegetable cutting that opens the sandwich scene: holding the button chops every fifth frame,
// each chop flings the next slice off, the knife steps along by the vegetable's slice width, and
// a used-up vegetable swings the camera away while the next one grows in. After the third it
// shows the sandwich's controls. It lays no sandwich slice (SandwichController does).
// Runs at creation and start, in the frame tick, delayed calls (`Cut`, `waitdisable`), a routine
// per flung slice and tween completion steps.
#pragma once
#include <string_view>
#include <vector>

#include "engine/components.hpp"
#include "engine/physics.hpp"
#include "engine/world.hpp"

namespace morsel::game {

class VegetableCuttingSceneHandler : public Behaviour {
public:
    // ---- authored ----
    std::vector<Ref<Object>> mainObjects;  // in cutting order; children are slices, first cut first
    Ref<Object> tempparent;                // receives every cut slice
    Ref<Object> Knife;                     // the knife model
    Ref<AudioSource> knife;                // the chop sound
    Ref<AudioSource> whoosh;
    Ref<ParticleSystem> particleFx;
    Ref<Object> mainButton, cuttingactivity, pointdownbutton, tapandhold;
    Ref<Object> sandwichvoiceoverparent, sandwichvoiceoverparenttemp, lipsanimobj, normalchanimobj;

    // ---- state ----
    int mainCounter = 0;
    Ref<Object> activeObject;
    Vec3 activeObjectScale{};
    int limit = 0;
    int counter = 0;
    bool isPressed = false;
    int speedCounter = 0;

    void OnButtonPressed() { isPressed = true; }
    void OnReleased() { isPressed = false; }
    void Cut();
    void waitdisable();

    void on_created() override;
    void on_start() override;
    void on_frame_tick() override;

    // The knife's step along local X for a chop of `name` at `counter`; 0 for no step.
    static float knife_step(std::string_view name, int counter);
    // What `morsel validate` refuses: a slice that cannot be flung.
    static void collect_errors(const VegetableCuttingSceneHandler& v, std::vector<std::string>& errors);

private:
    void OnAnim();
    void destroyRigidbody(Ref<Rigidbody> rb);
    Routine removeLater(Ref<Rigidbody> rb);
    void enablenext();
    void load_vegetable(bool from_enablenext);
    void finish();
};

void register_VegetableCuttingSceneHandler();

}  // namespace morsel::game
