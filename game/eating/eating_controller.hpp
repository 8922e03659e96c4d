// The meal in the eat view: the day's dish on the chosen plate, the bite, chewing, the fullness bar,
// the vomit and the blink (EatingController.cpp); picking up, putting back and the mouth ramps
// (EatingMouth.cpp); the upgrades and the pay per bite (EatingUpgrades.cpp); the end of the meal
// (EatingFinish.cpp). It never moves a dragged piece itself: EatingDragClamp on the piece does.
// Runs in the physics tick (bar, chewing, vomit, button looks), the frame tick (pick-up, bite),
// mouth-trigger contacts, its routines, delayed calls and tween completion steps.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "engine/components.hpp"
#include "engine/world.hpp"

namespace morsel {
class Image;
class Text;
class Collider;
}  // namespace morsel

namespace morsel::game {

// The tag that makes a scene object food for the mouth.
inline constexpr std::string_view kEatableTag = "eatable";

class EatingController : public Behaviour {
public:
    // The world's first one, while it lives; nullptr when there is none.
    static EatingController* instance(World& w);

    // ---- authored ----
    std::vector<Ref<Object>> bakedfoods;  // one dish per "levelcounter" value
    std::vector<Ref<Object>> plates;      // matched by name against the decoration's plate shape
    // The object holding the room decoration; its chosen plate shape is read by field name (see
    // selected_plate_shape), so this subsystem needs no decoration header.
    Ref<Object> roomdecorationcontroller;
    std::vector<Ref<Object>> eatablepieces;
    Ref<Object> head;  // carries a LookAtConstraint; its parent turns away at a refusal
    ConstraintSource source;
    Ref<Object> eatanim1, eatanim2, eatanim3;  // skinned meshes: face, and two mouth meshes
    Ref<Image> fillbar;
    Ref<Object> splash;  // a particle system, played at the first chew of a bite
    Ref<AudioSource> eatsound, vomitsound;
    Ref<Object> vomitparticle, indicator, finishbutton;
    Ref<Object> character, clappinghands, confetti, voiceovertextparent;
    std::vector<Ref<Object>> alphabats;
    Ref<AudioSource> foodwasdeliciousvoiceover;
    Ref<Object> incspeedbutton, inccapacitybutton, incomebutton, notEnoughCoins;
    Ref<Text> totalbalancetext, capacitycountertext, speedcountertext;
    Ref<AudioSource> click;
    // The normal local scale of each kind of piece, restored after a put-back.
    Vec3 creamrollscale{1, 1, 1}, hotdogscale{1, 1, 1}, potatoscale{1, 1, 1}, lettucescale{1, 1, 1},
        watermelonscale{1, 1, 1}, cinamonrolescale{1, 1, 1}, donutscale{1, 1, 1}, eggscale{1, 1, 1},
        pinwheelscale{1, 1, 1}, sushiscale{1, 1, 1}, cheesescale{1, 1, 1}, sandwichscale{1, 1, 1}, meatscale{1, 1, 1};
    Vec3 creamrollininsidescale{1, 1, 1}, hotdoginsidescale{1, 1, 1}, potatoinsidescale{1, 1, 1},
        lettuceinsidescale{1, 1, 1}, watermeloninsidescale{1, 1, 1}, donutinsidescale{1, 1, 1}, egginsidescale{1, 1, 1},
        pinwheelinsidescale{1, 1, 1}, sushinsideiscale{1, 1, 1};

    // ---- state (registered for inspect and scenarios; content never writes it) ----
    float mouthcapacityfloat = 3;
    float incfator = 0;
    int mouthchewspeedval = 4;
    float chewspeedvalue = 0.2f;
    bool isforward = true;
    int lipsflipcounter = 0;
    int lipsfliplimitt = 2;
    bool shouldblendplay = false;
    bool isspalshplay = false;
    bool oclosetomouth = false;
    Ref<Object> selectedeatableobj;
    Ref<Object> tempeatableobj;
    Vec3 tempeatableobjpos{}, tempeatableobjrotation{};
    int blendvalbfeat = 0;
    int eatingcount = 0;
    float eatcounter = 0;
    bool isdicrememt = false;
    bool ismouthblowdecrement = false;
    bool isvomit = false;
    bool isvomitanimforward = true;
    float vomitincval = 0;
    int vomitwaitcount = 0;
    int eyeblendval = 0;
    bool isfinish = false;

    // ---- engine calls ----
    void on_created() override;
    void on_start() override;
    void on_frame_tick() override;
    void on_physics_tick() override;
    void on_trigger_enter(Collider& other) override;
    void on_trigger_exit(Collider& other) override;

    // ---- operations bound by content or called by name ----
    void increaseCapacity(int price);
    void increaseChewSpeed(int price);
    void callFinishEating();
    void turnOn() { isdicrememt = true; }
    void disableDECPanel();
    Routine finishEating();

    // The put-back of a piece let go outside the mouth (three chained tweens).
    void upFun(Ref<Object> ob);
    void checkCapacityndSpeed();

    // The decoration's chosen plate shape: the object held by the first field named
    // "selectedplateshape" that a component of `decoration` registers; none when there is none.
    static Object* selected_plate_shape(const Object* decoration);
    // The scale a put-back restores for a piece of this name, by the two fragment tables in
    // order; each entry is one scale tween (none: the piece stays at scale 0).
    std::vector<Vec3> scales_for(std::string_view name) const;
    // What `morsel validate` warns about: no letters, a face without the mouth shape, and a
    // decoration reference that offers no plate shape.
    static void check_content(const EatingController& c, std::vector<std::string>& warnings);

private:
    bool pay(int price);
    // Meal.
    void bite();
    void bite_complete(const Ref<Object>& eaten);
    void chew_step();
    void vomit_step();
    void refuse();
    void start_vomit();
    Routine checkCapacityAndEatable();
    Routine playeyeanim();
    // Mouth.
    void pick_up();
    Collider* touched_volume() const;
    Routine forwardAnimbefore();
    Routine backAnimbefore();
    Routine backAnim();
    // Upgrades.
    void addBalance();
    void bite_lock();
    // The look the last refresh gave each upgrade button, so a refresh in every physics step
    // writes a button only when its look changes. Only this controller writes the looks; every
    // other writer (the bite lock, the purchases) forgets the entry, so the next refresh rewrites it.
    struct ShownLook {
        HandleId button{};
        int look = -1;  // none known
    };
    ShownLook capacity_look_, speed_look_;
    // End of the meal.
    Routine checkEatableNull();
    Routine closingBurst(float confetti_seconds);
    Routine voiceovertextWriter();
    void waitnext();
    void closing_show();

    // Small helpers shared by the parts.
    float fill() const;
    void set_fill(float v);
    Object* fill_panel() const;  // the fill bar's parent's parent
    void set_mouth_weights(float w);
    void set_piece_volume(Object* piece, bool on);
    void set_all_piece_volumes(bool on);
    void set_own_volume(bool on);
    void show(const Ref<Object>& o, bool on);
};

// Names the type for content; called from the folder's register.cpp.
void register_EatingController();

}  // namespace morsel::game
