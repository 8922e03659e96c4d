// The sandwich station (see SandwichController.hpp). Runs at start, in the frame tick, the swerve
// routine, the delayed call `SetCheezForCuttingView` and tween completion steps.
#include "game/stations/sandwich_controller.hpp"

#include "game/keys.hpp"

namespace morsel::game {

namespace {
// Runs the sandwich station on top of the shared slicing steps. Each frame the hold loop lays
// slices while isdown is set; once the slots are used up, completion() starts the wave over
// sliceparent, whose end schedules the cutting view and the knife's entry. A tap on the knife then
// starts its presentation.
constexpr CameraPose kOpening{{1.79f, 3.81f, -5.49f}, {68.1f, 0, 0}};
constexpr Vec3 kKnifeInView{2.043f, 3.38f, -0.752f};

void show(const Ref<Object>& o, bool on) {
    if (o) o->set_active(on);
}
}  // namespace

void SandwichController::zoomCam() { camera_to(world(), kOpening, 0.5f); }

void SandwichController::pointDown() {
    show(tapandhold, false);
    isdown = true;
}

void SandwichController::on_frame_tick() {
    hold_loop();
    // The object is matched by name, so the knife must stay named "knife". knife_in enables its
    // collider on arrival and present_knife disables the tapped one, which keeps a running
    // presentation from being restarted.
    if (auto t = tap(); t && t->object->name() == "knife") present_knife(*t);
}

void SandwichController::completion() {
    play_next_line();
    show(pointupdownbutton, false);
    // Stops the hold loop from calling completion() again on the next frame. serve_effect_called
    // covers a later press, so the wave starts once.
    isdown = false;
    if (serve_effect_called) return;
    retire_line();
    serve_effect_called = true;
    start_routine(SwerveEffect(sliceparent, 0));
}

void SandwichController::swerve_end() {
    show(pointupdownbutton, false);
    isdown = false;
    invoke("SetCheezForCuttingView", 0.8f);
}

void SandwichController::SetCheezForCuttingView() {
    open_cutting_view();
    write(world(), keys::bakedfoodname, "sandwich");
    knife_in(kKnifeInView);
}

void SandwichController::fallbreadShape(MeshRef _mesh) {
    Object* target = nullptr;
    // The flag alternates between calls. Starting from false, mesh A goes to both breads; a second
    // call with B changes only the bottom, leaving A on top and B below.
    if (issecondbread) {
        issecondbread = false;
        target = bottombread.get();
    } else {
        issecondbread = true;
        target = topbread.get();
    }
    if (target) {
        if (auto* f = target->get_component<MeshFilter>()) f->set_mesh(_mesh);
    }
    if (bottombread) {
        if (auto* f = bottombread->get_component<MeshFilter>()) f->set_mesh(_mesh);
    }
}

void register_SandwichController() {
    using S = SandwichController;
    auto b = registry().add<S>("SandwichController");
    slicing_fields(b, {"sandwichvoiceoverparent", "sandwichvoiceovertempparent", "lipsanimobj", "normalchanimobj"});
    b.field("pointupdownbutton", &S::pointupdownbutton)
        .field("tapandhold", &S::tapandhold)
        .field("topbread", &S::topbread)
        .field("bottombread", &S::bottombread)
        .state("isdown", &S::isdown)
        .state("issecondbread", &S::issecondbread)
        .state("isserweeffectcall", &S::serve_effect_called)
        .op("pointDown", &S::pointDown)
        .op("pointUp", &S::pointUp)
        .op("fallbreadShape", &S::fallbreadShape)
        .op("zoomCam", &S::zoomCam)
        .op("SetCheezForCuttingView", &S::SetCheezForCuttingView);
}

}  // namespace morsel::game
