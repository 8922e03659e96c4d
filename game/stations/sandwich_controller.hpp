// The sandwich station, after the vegetable cutting: holding lays the sandwich's slices, a wave
// runs over them, the cutting view slides the knife in, a tap presents it and the final cut
// (CuttingController) ends the day's cooking. The shared steps are SlicingStation's; this class
// adds the opening camera, the end of the slicing and of the wave, and the bread's shape.
// Runs at start, in the frame tick, the swerve routine, a delayed call and tween completions.
#pragma once
#include "game/stations/slicing_station.hpp"

namespace morsel::game {

class SandwichController : public SlicingStation {
public:
    // ---- authored ----
    Ref<Object> pointupdownbutton, tapandhold;
    Ref<Object> topbread, bottombread;  // each with a MeshFilter

    // ---- state ----
    bool isdown = false;
    bool issecondbread = false;
    bool serve_effect_called = false;

    void pointDown();
    void pointUp() { isdown = false; }
    void fallSlice(Ref<Object> o, Ref<Object> pos) { drop_fall(o, pos); }
    void fallbreadShape(MeshRef _mesh);
    void zoomCam();
    void SetCheezForCuttingView();

    void on_start() override { zoomCam(); }
    void on_frame_tick() override;

protected:
    const SlicingMember& member() const override { return kSandwichMember; }
    bool holding() const override { return isdown; }
    void fall(size_t i) override { fallSlice(slices[i], slicespositions[i]); }
    void completion() override;
    void swerve_end() override;
};

void register_SandwichController();

}  // namespace morsel::game
