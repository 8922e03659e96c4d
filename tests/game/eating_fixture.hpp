// A small eat view built in code, for the meal's tests: a camera looking down +z, the mouth trigger
// with EatingController and its swallow point, the girl's head under a turnable neck, three dishes
// of pieces, plates, the fill bar under its panel, the upgrade buttons, labels, sounds, the closing
// show's objects and the letters. A stand-in decoration offers the chosen plate by field name.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.hpp"
#include "engine/components.hpp"
#include "engine/physics.hpp"
#include "engine/tween_animation.hpp"
#include "engine/ui.hpp"
#include "fixture.hpp"
#include "game/eating/calmness_cartoon_instantiate_controller.hpp"
#include "game/eating/eating_controller.hpp"
#include "game/eating/eating_drag_clamp.hpp"
#include "game/economy/coin_lock.hpp"
#include "game/economy/coin_unlock.hpp"
#include "game/economy/coin_wallet.hpp"
#include "game/economy/move_coin_script.hpp"
#include "game/economy/reward_coins.hpp"
#include "game/economy/rewarded_video_ads_single.hpp"

namespace morsel::game::testing {

// Offers a plate shape under the field name the decoration uses.
class PlateChoice : public Behaviour {
public:
    Ref<Object> selectedplateshape;
};

// Calls `step` in every physics step, after the meal's own (it is made later).
class StepProbe : public Behaviour {
public:
    std::function<void()> step;
    void on_physics_tick() override {
        if (step) step();
    }
};

// Records every scene load the meal asks for; builds nothing.
class LoadRecorder : public SceneSource {
public:
    std::vector<std::string> loads;
    bool build_scene(World&, const std::string& name) override {
        loads.push_back(name);
        return true;
    }
    Object* build_template(World&, const std::string&) override { return nullptr; }
};

class MealTest : public GameTest {
protected:
    static constexpr int kPiecesPerDish = 8;
    static constexpr Vec3 kMouth{0, 1, 0};

    MealTest() {
        registry().add<PlateChoice>("TestPlateChoice").state("selectedplateshape", &PlateChoice::selectedplateshape);
        registry().add<StepProbe>("TestStepProbe");
        world.set_scene_source(&loads);
        world.on_audio_play = [this](AudioSource& a, const AudioClip&) { played.push_back(a.object().name()); };
    }

    // Builds the view (inactive); `letters` voice-over letters.
    void build(int letters = 20) {
        camera = world.create_object("camera");
        camera->set_tag("MainCamera");
        camera->set_position({0, 0.5f, -5});
        camera->add_component<Camera>();

        decoration = world.create_object("decoration");
        plate_choice = decoration->add_component<PlateChoice>();

        view = world.create_object("eatview");
        view->set_active(false);

        // The girl: child 1 plays the final animation; the neck is the head's parent.
        girl = world.create_object("girl", view);
        world.create_object("body", girl);
        Object* upper = world.create_object("upper", girl);
        final_anim = upper->add_component<TweenAnimation>();
        final_anim->property = "local_move_y";
        final_anim->end_float = 0.1f;
        final_anim->duration = 0.3f;
        final_anim->autoplay = false;
        neck = world.create_object("neck", upper);
        neck->set_position({0, 1.2f, 0.5f});
        neck->set_local_euler_angles({29.3318f, 359.11588f, 359.56686f});
        head = world.create_object("head", neck);
        look = head->add_component<LookAtConstraint>();
        face = mesh_on(world.create_object("face", head), 50);
        lips = mesh_on(world.create_object("lips", head), 1);
        teeth = mesh_on(world.create_object("teeth", head), 1);

        mouth = world.create_object("mouth", view);
        mouth->set_position(kMouth);
        mouth_volume = mouth->add_component<BoxCollider>();
        mouth_volume->is_trigger = true;
        mouth_volume->size = {0.4f, 0.4f, 0.4f};
        meal = mouth->add_component<EatingController>();
        swallow = world.create_object("swallow", mouth);
        swallow->set_local_position({0, 0, 0.2f});

        // Three dishes of pieces in a row on the "table" (y 0), far from the mouth.
        const char* kinds[] = {"sandwich", "meat", "cheese"};
        for (const char* kind : kinds) {
            Object* dish = world.create_object(std::string(kind) + "dish", view);
            dish->set_active(false);
            meal->bakedfoods.push_back(dish->ref());
            for (int i = 0; i < kPiecesPerDish; ++i) {
                Object* p = world.create_object(std::string(kind) + std::to_string(i + 1), dish);
                p->set_tag("eatable");
                p->set_local_position({-0.7f + 0.2f * static_cast<float>(i), 0, 0});
                p->set_local_scale({0.1f, 0.1f, 0.1f});
                auto* box = p->add_component<BoxCollider>();
                box->size = {1, 1, 1};
                p->add_component<EatingDragClamp>();
                meal->eatablepieces.push_back(p->ref());
            }
        }
        meal->sandwichscale = meal->meatscale = meal->cheesescale = {0.1f, 0.1f, 0.1f};
        for (const char* name : {"roundplate", "squareplate"}) {
            Object* p = world.create_object(name, view);
            p->set_active(false);
            meal->plates.push_back(p->ref());
        }
        meal->roomdecorationcontroller = decoration->ref();

        Object* panel = world.create_object("fillpanel", view);
        Object* frame = world.create_object("fillframe", panel);
        Object* bar_object = world.create_object("fillbar", frame);
        bar = bar_object->add_component<Image>();
        bar->image_type = ImageType::Filled;
        bar->set_fill_amount(0);
        meal->fillbar = Ref<Image>(bar);

        meal->inccapacitybutton = upgrade_button("capacitybutton");
        meal->incspeedbutton = upgrade_button("speedbutton");
        meal->incomebutton = world.create_object("incomebutton", view)->ref();
        meal->notEnoughCoins = inactive("notenough");
        meal->totalbalancetext = text("balancetext");
        meal->capacitycountertext = text("capacitytext");
        meal->speedcountertext = text("speedtext");
        meal->finishbutton = inactive("finishbutton");
        meal->indicator = inactive("indicator");
        meal->vomitparticle = inactive("vomitparticle");
        meal->confetti = inactive("confetti");
        meal->head = head->ref();
        meal->eatanim1 = face->object().ref();
        meal->eatanim2 = lips->object().ref();
        meal->eatanim3 = teeth->object().ref();
        meal->character = girl->ref();
        Object* splash = world.create_object("splash", view);
        splash->add_component<ParticleSystem>()->looping = false;
        meal->splash = splash->ref();
        meal->eatsound = sound("eatsound");
        meal->vomitsound = sound("vomitsound");
        meal->click = sound("click");
        meal->foodwasdeliciousvoiceover = sound("voiceover");

        Object* hands = world.create_object("hands", view);
        for (const char* name : {"lefthand", "righthand"}) {
            auto* clap = world.create_object(name, hands)->add_component<TweenAnimation>();
            clap->property = "local_move_x";
            clap->end_float = 0.1f;
            clap->duration = 0.1f;
            clap->loops = 6;
            clap->loop_type = "yoyo";
            clap->autoplay = false;
        }
        meal->clappinghands = hands->ref();
        Object* words = inactive("voiceovertext").get();
        meal->voiceovertextparent = words->ref();
        for (int i = 0; i < letters; ++i) {
            Object* l = world.create_object("letter" + std::to_string(i), words);
            l->set_active(false);
            meal->alphabats.push_back(l->ref());
        }

        Object* coins = world.create_object("coins", view);
        coins->add_component<CoinWallet>();

        Object* probe_object = world.create_object("probe");
        probe = probe_object->add_component<StepProbe>();
    }

    // Stores the day's dish and opens the view, as the decoration's hand-over does.
    void open(int levelcounter = 0) {
        prefs().set_int("levelcounter", levelcounter);
        view->set_active(true);
        frame();
    }

    Object* piece(int i, int dish = 0) const {
        return meal->eatablepieces[static_cast<size_t>(dish * kPiecesPerDish + i)].get();
    }
    Vec3 screen_of(const Object& o) { return Camera::main(world)->world_to_screen_point(o.position()); }

    void press_on(const Object& o) {
        Vec3 s = screen_of(o);
        world.input().press(s.x, s.y);
        pointer = s;
        frame();
    }
    // Moves the held pointer by (dx, dy) screen pixels over four frames (y grows downwards).
    void drag_by(float dx, float dy) {
        for (int i = 1; i <= 4; ++i) {
            world.input().move(pointer.x + dx * static_cast<float>(i) / 4, pointer.y + dy * static_cast<float>(i) / 4);
            frame();
        }
        pointer = {pointer.x + dx, pointer.y + dy, 0};
    }
    void release() {
        world.input().release(pointer.x, pointer.y);
        frame();
    }

    // Picks `p`, puts it in the mouth, waits for the trigger to report it and lets go: one bite,
    // released in the frame this returns after.
    void bite(Object* p) {
        press_on(*p);
        p->set_position(kMouth);
        for (int i = 0; i < 4 && !meal->oclosetomouth; ++i) frame();
        ASSERT_TRUE(meal->oclosetomouth) << p->name() << " never reached the mouth";
        release();
    }

    // Runs frames until the player's clock reaches `t` seconds.
    void run_until(double t) {
        while (world.time().clock + 1e-9 < t) frame();
    }

    double clock() const { return world.time().clock; }
    float mouth_weight() const { return face->get_blend_shape_weight(48); }
    int plays(const std::string& name) const {
        int n = 0;
        for (auto& p : played) n += p == name;
        return n;
    }

    LoadRecorder loads;
    std::vector<std::string> played;
    Vec3 pointer{};
    Object *camera = nullptr, *decoration = nullptr, *view = nullptr, *girl = nullptr, *neck = nullptr, *head = nullptr,
           *mouth = nullptr, *swallow = nullptr;
    PlateChoice* plate_choice = nullptr;
    LookAtConstraint* look = nullptr;
    SkinnedMeshRenderer *face = nullptr, *lips = nullptr, *teeth = nullptr;
    BoxCollider* mouth_volume = nullptr;
    EatingController* meal = nullptr;
    TweenAnimation* final_anim = nullptr;
    Image* bar = nullptr;
    StepProbe* probe = nullptr;

private:
    SkinnedMeshRenderer* mesh_on(Object* o, int shapes) {
        auto m = std::make_shared<Mesh>();
        m->blend_shapes = shapes;
        auto* s = o->add_component<SkinnedMeshRenderer>();
        s->mesh = m;
        return s;
    }
    Ref<Object> inactive(const std::string& name) {
        Object* o = world.create_object(name, view);
        o->set_active(false);
        return o->ref();
    }
    Ref<Text> text(const std::string& name) {
        return Ref<Text>(world.create_object(name, view)->add_component<Text>());
    }
    Ref<AudioSource> sound(const std::string& name) {
        auto* a = world.create_object(name, view)->add_component<AudioSource>();
        auto clip = std::make_shared<AudioClip>();
        clip->name = name;
        clip->length = 0.3f;
        a->clip = clip;
        return Ref<AudioSource>(a);
    }
    // A button with its three children: 0 lock shade, 1 maxed mark, 2 price. Authored locked.
    Ref<Object> upgrade_button(const std::string& name) {
        Object* b = world.create_object(name, view);
        b->add_component<Button>();
        world.create_object(name + "lock", b);
        world.create_object(name + "max", b)->set_active(false);
        world.create_object(name + "price", b)->set_active(false);
        return b->ref();
    }
};

}  // namespace morsel::game::testing
