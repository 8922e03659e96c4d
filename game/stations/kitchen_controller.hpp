// The cheese kitchen's station: coloured slices, the cream pour, the sprinkles, then (in
// KitchenFrying.cpp) the strainer, the oil, the fryer and the cutting view. The shared slicing
// steps are SlicingStation's; the final cut is CuttingController's, the colour panel
// CheeseColorSelection's. Runs at start, in the frame and physics ticks, the swerve routine,
// the delayed calls `FryCheez` and `SetCheezForCuttingView` and tween completion steps.
#pragma once
#include <vector>

#include "game/stations/slicing_station.hpp"

namespace morsel::game {

class KitchenController : public SlicingStation {
public:
    // ---- authored: slices and colour ----
    std::vector<Ref<Object>> slicesforcuttingleft, slicesforcuttingright;  // per slice, its two halves
    MaterialRef cheesedefaultmaterial;
    Ref<Object> colorselectionpannel;

    // ---- authored: cream ----
    Ref<Object> creampanmoveable;  // child 0 the cream: blend weight 0 is the pour progress
    Ref<Object> camzoom, creampanposition;
    Vec3 creampandefaultscale{1, 1, 1};
    float creamfalllimit = 0;

    // ---- authored: sprinkles ----
    Ref<Object> sprinklejar;  // child 0 the falling sprinkles, child 1 the lid
    Ref<Object> zoomforjar, sprinklejartransform;
    Ref<Object> cheezopacity, cheezdarkbrownopacityobj, creamblend;

    // ---- authored: frying ----
    Ref<Object> fryerlid, fryerbutton, bubbleparticles, oilbottle, strainer, oillayer, pouroilindicator;
    Ref<Object> camtransformforstainer, camtransformforbottle, oilbottletransform, camtransformforoilbottlepour,
        creamblendtransform, creamblendtransformbeforestainer, camtransformforonoffbutton, camtransformforfrycheese,
        camtransformforforstainersetinfryer;
    MaterialRef beforefry, oillayermaterial, cutoffmat;
    Color beforefrycolor{}, oillayercolorbeforefade{}, oillayercolor{};
    Vec3 bottlerotation{}, cutablecheezscale{1, 1, 1};
    float creamblendypos = 0, creamblendyposforoildip = 0, creamblendZpos = 0;

    // ---- authored: cutting view ----
    float knifexpos = 0;
    Vec3 zoomcampos{};

    // ---- authored: sounds ----
    Ref<AudioSource> objselectionsound, creampoursound, sprinklesound, sprinklelidsound, bottlelidsound,
        fryerbuttonsound, fryersound, cakedipsound;
    ClipRef oilpourclip;  // the pour, over the bottle's source: as long as the oil takes to run

    // ---- state ----
    MaterialRef selectedslicematerial;  // set by the colour choice
    bool isslicecomplete = false;       // the next tap on a collider calls the cream pan in
    bool issprinklejarselected = false;
    bool issprinklejarmove = false;  // the jar may be dragged (ClampDragController reads it)
    bool issprinkledown = false;
    int sprinklecounter = 0;  // physics steps spent sprinkling
    bool shdoilpour = false;
    float oilliquidvalue = 0;
    Ref<Object> tempoilliquid;
    std::vector<MaterialRef> oilbottlematerials;

    void selectSliceColor(MaterialRef mat) { selectedslicematerial = std::move(mat); }
    void fallSlice(Ref<Object> o, Ref<Object> pos, Ref<Object> left, Ref<Object> right) {
        colour_fall(std::move(o), std::move(pos), std::move(left), std::move(right));
    }
    void setCreamPanView(Ref<Collider> hitobj);
    void FryCheez();
    void SetCheezForCuttingView();

    void on_start() override;
    void on_frame_tick() override;
    void on_physics_tick() override;

protected:
    const SlicingMember& member() const override;
    bool holding() const override;
    void fall(size_t i) override;
    void completion() override;
    void swerve_end() override;
    MaterialRef slice_material() const override {
        return selectedslicematerial ? selectedslicematerial : cheesedefaultmaterial;
    }

private:
    void on_release();
    void dispatch(const Tap& t);
    void call_pan_in(const Tap& t);
    void pour_start();
    void pour_completion();
    void pick_up_jar(const Tap& t);
    void turn_jar_over();
    void sprinkle_end();
    // Frying (KitchenFrying.cpp).
    void present_bottle(const Tap& t);
    void start_oil(const Tap& t);
    void pour_oil();
    void strainer_into_fryer();
    void start_fryer(const Tap& t);
    void fry();

    mutable SlicingMember member_;
    int releases_ = 0;             // pointer releases so far: a turn-over counts only for the press that began it
    bool sprinkle_ended_ = false;  // the sprinkle end runs once, whatever turn-over is still under way
};

void register_KitchenController();

// Small steps the station repeats on its objects; each does nothing on a missing object or part.
namespace kitchen {
void show(const Ref<Object>& o, bool on);
void set_collider(Object* o, bool on);
void set_animator(Object* o, bool on);
void play_particles(Object* o, bool on);
void play_tween_animation(Object* o);
void kill_tween_animation(Object* o);
// Blend-shape weight 0 of the object's skinned mesh: the pour progress of the cream and the oil.
float weight0(Object* o);
void set_weight0(Object* o, float w);
}  // namespace kitchen

}  // namespace morsel::game
