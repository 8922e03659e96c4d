// A small slicing station built in code for the cooking tests: a camera looking down +z, slices
// and their slots, the laid-slice parent, the knife with its particle child and blade pivot, the
// buttons, sounds and a two-line voice-over queue. ProbeStation runs the shared mechanics with any
// member row and records what its station steps are asked to do.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "../fixture.hpp"
#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/physics.hpp"
#include "engine/tween.hpp"
#include "game/stations/slicing_station.hpp"

namespace morsel::game::testing {

// A subclass is needed because the station's steps are protected: the using lines make them
// public, so a test can call one step without playing a whole round. What a step asks for is
// either counted or passed on to the shared fall code.
class ProbeStation : public SlicingStation {
public:
    // A test points this at another member row to change the rules the station runs by. member()
    // reads it on each call, and fall() reads it too, so it must never be null.
    const SlicingMember* row = &kSandwichMember;
    // Takes the place of a finger on the button: holding() returns it as it is, so a test sets it
    // to true to cut and to false to let go.
    bool flag = false;
    int completions = 0, swerve_ends = 0;
    MaterialRef material;

    using SlicingStation::colour_fall;
    using SlicingStation::drop_fall;
    using SlicingStation::knife_in;
    using SlicingStation::open_cutting_view;
    using SlicingStation::play_next_line;
    using SlicingStation::retire_line;
    using SlicingStation::shared_tail;

    // The hold loop runs before the tap is looked at, so a knife presented in this frame is first
    // seen by the loop in the next one. A tap on anything but the object named knife is dropped.
    void on_frame_tick() override {
        hold_loop();
        if (auto t = tap(); t && t->object->name() == "knife") present_knife(*t);
    }

protected:
    const SlicingMember& member() const override { return *row; }
    bool holding() const override { return flag; }
    // The same index picks the slice and its slot, so i must be below the size of both lists. That
    // matters when build() is given more slices than slots. Each kind of fall other than Drop
    // takes the colour path, with null for its last two arguments.
    void fall(size_t i) override {
        if (row->fall == SliceFall::Drop)
            drop_fall(slices[i], slicespositions[i]);
        else
            colour_fall(slices[i], slicespositions[i], nullptr, nullptr);
    }
    void completion() override { ++completions; }
    void swerve_end() override { ++swerve_ends; }
    MaterialRef slice_material() const override { return material; }
};

class CookingTest : public GameTest {
protected:
    CookingTest() {
        registry().add<ProbeStation>("TestProbeStation");
        // Records the name of the object that plays, not of its clip. sound() gives both the same
        // name, so plays() can be asked for either.
        world.on_audio_play = [this](AudioSource& a, const AudioClip&) { played.push_back(a.object().name()); };
    }
    // The hook captures this and writes to played, which is destroyed before the base class.
    // Clearing it here keeps a sound during the base teardown from reaching a dead vector.
    ~CookingTest() override { world.on_audio_play = nullptr; }

    // A station with `slots` slot markers and `slice_count` slices (defaults: as many).
    void build(int slots = 4, int slice_count = -1) {
        // Only a negative count means as many as the slots; 0 is taken literally and builds a
        // station without slices.
        if (slice_count < 0) slice_count = slots;
        camera = world.create_object("camera");
        camera->set_tag("MainCamera");
        camera->set_position({0, 1, -10});
        camera->add_component<Camera>();

        root = world.create_object("station");
        station = root->add_component<ProbeStation>();
        Object* laid = world.create_object("sliceparent", root);
        station->sliceparent = laid->ref();
        for (int i = 0; i < slice_count; ++i) {
            Object* s = world.create_object("slice" + std::to_string(i), laid);
            s->set_local_position({-1.f + 0.3f * static_cast<float>(i), 2, 0});
            s->set_local_scale({0.5f, 0.1f, 0.5f});
            s->add_component<MeshFilter>();
            s->add_component<MeshRenderer>();
            station->slices.push_back(s->ref());
        }
        for (int i = 0; i < slots; ++i) {
            Object* m = world.create_object("slot" + std::to_string(i), root);
            // Slots climb as they go right, so each has its own height as well as its own x: slot
            // 2 stands at (-0.4, 0.2, 0), and slice 2 starts above it at the same x.
            m->set_position({-1.f + 0.3f * static_cast<float>(i), 0.1f * static_cast<float>(i), 0});
            station->slicespositions.push_back(m->ref());
        }
        for (const char* n : {"slicesound0", "slicesound1"}) station->slicesounds.push_back(sound(n));
        station->knifedragsound = sound("knifedrag");

        knife = world.create_object("knife", root);
        knife->set_local_position({0, 1, 0});
        knife->add_component<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
        Object* fx = world.create_object("knifefx", knife);
        particles = fx->add_component<ParticleSystem>();
        blade = world.create_object("blade", knife);
        blade->set_local_euler_angles({10, 20, 0});
        station->knife = knife->ref();
        // These start hidden, so a test that finds one active knows the station showed it.
        station->knifedownbutton = inactive("knifedownbutton");
        station->knifecuttingindicator = inactive("knifecuttingindicator");
        station->cutablecheez = inactive("cutablecheez");

        queue = world.create_object("voiceovers", root);
        spoken = world.create_object("voiceoversspoken", root);
        for (const char* n : {"line0", "line1"}) {
            Object* l = world.create_object(n, queue);
            auto* a = l->add_component<AudioSource>();
            a->clip = clip(n);
        }
        station->voiceoverparent = queue->ref();
        station->voiceovertempparent = spoken->ref();
        station->lipsyncobj = inactive("lipsync");
        station->normalobj = world.create_object("normal", root)->ref();
        // The station was added before its references were filled in. No frame runs until here, so
        // its first tick finds them all set.
        frame();
    }

    // Throws the station away (if any) and builds a fresh one.
    void rebuild(int slots) {
        // The camera is not a child of root, so it has to go separately, or two objects would
        // carry the MainCamera tag. The list of sounds is cleared after the old station is gone
        // and before the new one is built.
        if (camera) world.destroy(camera);
        if (root) world.destroy(root);
        world.step(0);
        played.clear();
        build(slots);
    }

    // Presses on `o` where the camera sees it and lets go in the next frame.
    void tap_on(const Object& o) {
        // Needs the camera from build(). The point is worked out once, so press and release fall
        // on the same pixel even if the object moves in the frame between.
        Vec3 s = Camera::main(world)->world_to_screen_point(o.position());
        world.input().press(s.x, s.y);
        frame();
        world.input().release(s.x, s.y);
        frame();
    }

    int plays(const std::string& name) const {
        int n = 0;
        for (auto& p : played) n += p == name;
        return n;
    }
    bool logged_warning(std::string_view text) const {
        // Level and text must be in the same trace line. The text is looked for in the whole raw
        // line, not just in its message.
        for (auto& l : trace.lines())
            if (l.find("\"level\":\"warning\"") != std::string::npos && l.find(text) != std::string::npos) return true;
        return false;
    }

    std::shared_ptr<const AudioClip> clip(const std::string& name) {
        auto c = std::make_shared<AudioClip>();
        c->name = name;
        c->length = 0.2f;
        return c;
    }
    Ref<AudioSource> sound(const std::string& name) {
        // Parented to root, so root must be set before this is called; build() and
        // ColourChoice::open() both create it first.
        auto* a = world.create_object(name, root)->add_component<AudioSource>();
        a->clip = clip(name);
        return Ref<AudioSource>(a);
    }
    Ref<Object> inactive(const std::string& name) {
        Object* o = world.create_object(name, root);
        o->set_active(false);
        return o->ref();
    }

    std::vector<std::string> played;
    Object *camera = nullptr, *root = nullptr, *knife = nullptr, *blade = nullptr, *queue = nullptr, *spoken = nullptr;
    ParticleSystem* particles = nullptr;
    ProbeStation* station = nullptr;
};

}  // namespace morsel::game::testing
