// What the three slicing stations (cheese, meat, sandwich) share, written once: the hold loop,
// both slice falls, the swerve wave, the voice-over queue, the tap on the knife, the cutting view
// and the knife presentation. What each station does differently is a row of data (SlicingMember).
// It never decides when a station moves on; the station's own steps do. Runs in the station's
// frame tick, in its routines and in tween completion steps.
//
// How a station uses it:
//   class SandwichController : public SlicingStation {
//       const SlicingMember& member() const override { return kSandwichMember; }
//       bool holding() const override { return isdown; }
//       void fall(size_t i) override { fallSlice(slices[i], slicespositions[i]); }  // calls drop_fall
//       void completion() override { ... }   // all slots filled, flag still set
//       void swerve_end() override { ... }   // SwerveEffect passed the last child
//       void on_frame_tick() override {
//           hold_loop();
//           if (auto t = tap(); t && t->object->name() == "knife") present_knife(*t);
//       }
//   };
// Register the shared fields with slicing_fields(builder, names), giving the station's own
// names for the voice-over fields, and add slicing_errors as an error check.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "engine/components.hpp"
#include "engine/physics.hpp"
#include "engine/world.hpp"
#include "game/feedback/vibration_manager.hpp"

namespace morsel::game {

using HapticCall = void (VibrationManager::*)();

enum class SliceFall { Colour, Drop };
// When the line started at the knife tap is retired.
enum class KnifeVoice { AtOnce, AtStep4, AtStep6 };
// When the final cut's button and hint appear.
enum class KnifeButtons { AtStep6, AfterCamera };

struct CameraPose {
    Vec3 position{};
    Vec3 euler{};
};

// One station's column of the shared mechanics.
struct SlicingMember {
    int cadence = 4;  // frames of the hold loop per slice
    HapticCall slice_haptic = &VibrationManager::LightVibration;
    SliceFall fall = SliceFall::Drop;
    std::optional<float> swerve_dx;  // none: this station has no wave
    HapticCall knife_haptic = &VibrationManager::SoftVibration;
    KnifeVoice knife_voice = KnifeVoice::AtStep4;
    bool drag_sound_at_tap = true;             // the knife's sliding sound also plays at step 4, always
    float stop_a = 0, stop_b = 0, stop_c = 0;  // the knife's local X at the end of each swing
    Vec3 step6_position{};
    std::optional<Vec3> step6_euler;  // none: the camera keeps its rotation
    KnifeButtons buttons = KnifeButtons::AfterCamera;
    CameraPose cutting_view{};  // unused by the cheese kitchen, which opens its view itself
};

inline const SlicingMember kMeatMember{
    .cadence = 2,
    .slice_haptic = &VibrationManager::SoftVibration,
    .fall = SliceFall::Drop,
    .swerve_dx = std::nullopt,
    .knife_haptic = &VibrationManager::SoftVibration,
    .knife_voice = KnifeVoice::AtStep4,
    .drag_sound_at_tap = true,
    .stop_a = 2.03f,
    .stop_b = 1.21f,
    .stop_c = 1.6f,
    .step6_position = {0.11f, 1.46f, -6.88f},
    .step6_euler = Vec3{9.021f, 25.727f, -0.549f},
    .buttons = KnifeButtons::AfterCamera,
    .cutting_view = {{-0.15f, 2.45f, -7.44f}, {12.48f, 25.46f, -1}},
};

inline const SlicingMember kSandwichMember{
    .cadence = 4,
    .slice_haptic = &VibrationManager::LightVibration,
    .fall = SliceFall::Drop,
    .swerve_dx = 0.01f,
    .knife_haptic = &VibrationManager::LightVibration,
    .knife_voice = KnifeVoice::AtStep6,
    .drag_sound_at_tap = false,
    .stop_a = 2.83f,
    .stop_b = 1.17f,
    .stop_c = 2.043f,
    .step6_position = {-0.19f, 2.14f, -8.03f},
    .step6_euler = Vec3{9.021001f, 25.727001f, 359.451f},
    .buttons = KnifeButtons::AfterCamera,
    .cutting_view = {{-0.56f, 2.45f, -8.65f}, {12.48f, 25.46f, -1}},
};

// The cheese kitchen's column: its last stop and its step-6 camera position are authored.
SlicingMember cheese_member(float knifexpos, Vec3 zoomcampos);

// The names a station gives the voice-over and character fields.
struct VoiceFieldNames {
    const char* parent;
    const char* temp_parent;
    const char* lipsync;
    const char* normal;
};

class SlicingStation : public Behaviour {
public:
    // ---- authored ----
    std::vector<Ref<Object>> slices;           // in falling order
    std::vector<Ref<Object>> slicespositions;  // slot markers: their count is the number of slices
    Ref<Object> sliceparent;                   // its children are the laid slices, in wave order
    Ref<Object> cutablecheez;                  // the whole piece of the cutting view
    Ref<Object> knife;                         // child 0 a particle effect, child 1 the blade pivot
    Ref<Object> knifedownbutton, knifecuttingindicator;
    std::vector<Ref<AudioSource>> slicesounds;
    Ref<AudioSource> knifedragsound;
    Vec3 knifeposition{}, cutablecheezpos{}, cutablecheezrot{};
    Ref<Object> voiceoverparent, voiceovertempparent;  // the queue: child 0 is the next line
    Ref<Object> lipsyncobj, normalobj;                 // the character talking, and idle

    // ---- state ----
    int counter = 0;       // slices fallen: the index of the next slice and slot
    int checkcounter = 0;  // frames of the hold loop, plus one per fallen slice

    // Swells child `count` of `parent`, then the next child one frame later, then the end step.
    Routine SwerveEffect(Ref<Object> parent, int count);

    struct Tap {
        Ref<Object> object;
        Ref<Collider> collider;
    };

    // What `morsel validate` refuses: fewer slices than slots, no slice sound, a knife without its
    // particle child and blade pivot.
    static void slicing_errors(const SlicingStation& s, std::vector<std::string>& errors);

protected:
    virtual const SlicingMember& member() const = 0;
    virtual bool holding() const = 0;
    // Drops slice `i` (always below the number of slots and of slices): the station's fallSlice.
    virtual void fall(size_t i) = 0;
    // All slots filled while the flag is still set; runs every such frame, so it guards itself.
    virtual void completion() = 0;
    virtual void swerve_end() {}
    // The material the colour variant gives a slice and its halves, asked at each use.
    virtual MaterialRef slice_material() const { return nullptr; }

    // One frame of the hold loop.
    void hold_loop();
    // The meat and sandwich fall: a quick swing, the move to the slot, a squash on landing.
    void drop_fall(Ref<Object> o, Ref<Object> pos);
    // The cheese fall: the slice and, once it lands, its two halves take slice_material().
    void colour_fall(Ref<Object> o, Ref<Object> pos, Ref<Object> left, Ref<Object> right);
    void play_slice_sound();

    void play_next_line();
    void retire_line();

    // The collider under the primary pointer in a frame in which it was pressed.
    std::optional<Tap> tap() const;

    // Camera to the member's cutting-view pose, the whole piece shown, the laid slices hidden.
    void open_cutting_view();
    // The piece turns and slides in, then the knife; the knife's collider is enabled at the end.
    void shared_tail();
    // The sandwich form: the knife alone slides to `to`, then its collider is enabled.
    void knife_in(Vec3 to);
    // The tap on the knife: three swings along the member's stops, then the camera and buttons.
    void present_knife(const Tap& t);

    void warn(const std::string& what) const;

private:
    void knife_step(Ref<Object> knife, int step);
    void show_cut_buttons();
};

// Adds the shared fields to a station's registration.
template <class T>
void slicing_fields(Registry::Builder<T>& b, const VoiceFieldNames& n) {
    using S = SlicingStation;
    b.template field<std::vector<Ref<Object>>>("slices", &S::slices)
        .template field<std::vector<Ref<Object>>>("slicespositions", &S::slicespositions)
        .template field<Ref<Object>>("sliceparent", &S::sliceparent)
        .template field<Ref<Object>>("cutablecheez", &S::cutablecheez)
        .template field<Ref<Object>>("knife", &S::knife)
        .template field<Ref<Object>>("knifedownbutton", &S::knifedownbutton)
        .template field<Ref<Object>>("knifecuttingindicator", &S::knifecuttingindicator)
        .template field<std::vector<Ref<AudioSource>>>("slicesounds", &S::slicesounds)
        .template field<Ref<AudioSource>>("knifedragsound", &S::knifedragsound)
        .template field<Vec3>("knifeposition", &S::knifeposition)
        .template field<Vec3>("cutablecheezpos", &S::cutablecheezpos)
        .template field<Vec3>("cutablecheezrot", &S::cutablecheezrot)
        .template field<Ref<Object>>(n.parent, &S::voiceoverparent)
        .template field<Ref<Object>>(n.temp_parent, &S::voiceovertempparent)
        .template field<Ref<Object>>(n.lipsync, &S::lipsyncobj)
        .template field<Ref<Object>>(n.normal, &S::normalobj)
        .template state<int>("counter", &S::counter)
        .template state<int>("checkcounter", &S::checkcounter)
        .error_check([](const T& s, std::vector<std::string>& e) { SlicingStation::slicing_errors(s, e); });
}

// Moves the main camera to `pose` (local position and local Euler angles) over `seconds`.
void camera_to(World& w, const CameraPose& pose, float seconds);

}  // namespace morsel::game
