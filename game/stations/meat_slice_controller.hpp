// The meat station: a tap pulls the plastic sheet off, holding one button peels the meat slices,
// holding the other lays them on their slots, then the cutting view, the knife and the final cut
// (CuttingController). The hold loop, the fall, the voice-over, the knife and the cutting view
// are SlicingStation's; this class adds the sheet, the peeling, the end of the slicing and the
// order of it all. Runs at start, in the frame tick, its routines, delayed calls and tween steps.
#pragma once
#include <vector>

#include "game/stations/slicing_station.hpp"

namespace morsel::game {

class MeatSliceController : public SlicingStation {
public:
    // ---- authored ----
    Ref<Object> camzoom;                      // camera pose at scene start
    Ref<Object> camzoomslicefall;             // camera pose for laying the slices
    std::vector<Ref<Object>> peelmeatslices;  // in peeling order; blend shape 0 is the peel
    Ref<Object> peelpointupdownbutton;        // the peeling's hold button
    Ref<Object> pointupdownbutton, taphold;   // the slicing's hold button and its hint
    Ref<Object> slicetray;                    // moved away once the peeling is done
    Ref<AudioSource> peelsound, meatslicesound, whoosh;

    // ---- state ----
    int peelcounter = 0;       // slices peeled so far: the index of the next one
    int peelcheckcounter = 0;  // held peeling frames, kept across presses
    bool peeldown = false;
    bool isdown = false;
    bool isrotate = false;     // the end of the slicing has run
    bool issoundplay = false;  // its line has been started

    void pointDown();
    void pointUp() { isdown = false; }
    void peelpointdown() { peeldown = true; }
    void peelpointup() { peeldown = false; }
    void fallSlice(Ref<Object> o, Ref<Object> pos) { drop_fall(o, pos); }
    void zoomCam();
    void waitcall();
    void SetCheezForCuttingView();

    Routine playplasticsheetBlend(Ref<Object> hitobj);
    Routine peelsliceblend(Ref<Object> currentslice);

    void on_start() override { zoomCam(); }
    void on_frame_tick() override;

protected:
    const SlicingMember& member() const override { return kMeatMember; }
    bool holding() const override { return isdown; }
    void fall(size_t i) override { fallSlice(slices[i], slicespositions[i]); }
    void completion() override;

private:
    void pull_sheet(const Tap& t);
    void look_over_meat();  // the wrap has flown off
    void peel();
    void peel_end();
    void turn_to_slicing();
};

void register_MeatSliceController();

}  // namespace morsel::game
