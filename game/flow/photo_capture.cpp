// The photo and its display (see the header). The capture returns on a later frame, so the step
// holds a weak handle: a photo that arrives after its room has gone is dropped.
// Runs in TakeScreenshot, the capture's completion step and the routine it starts.
#include "game/flow/photo_capture.hpp"

#include "engine/camera.hpp"
#include "engine/services/services.hpp"
#include "engine/ui.hpp"

namespace morsel::game {

void PhotoCapture::TakeScreenshot() {
    Camera* cam = m_Camera.get();
    if (!cam || !world().has_services() || !world().services().capture) return;
    Ref<PhotoCapture> self(this);
    world().services().capture->capture(cam->object(), kPhotoWidth, kPhotoHeight, [self](std::shared_ptr<Texture> tex) {
        PhotoCapture* s = self.get();
        if (!s || !s->object().active_in_hierarchy()) return;
        s->start_routine(s->co_ShowCanvas(std::move(tex)));
    });
}

Routine PhotoCapture::co_ShowCanvas(TextureRef texture2D) {
    if (Object* c = canvas.get()) c->set_active(true);
    if (auto* img = screenshotSprite.get()) img->texture = std::move(texture2D);
    co_await wait(0.1f);
    if (Object* p = instagramPanel.get()) p->set_active(true);
}

void register_PhotoCapture() {
    using M = PhotoCapture;
    registry()
        .add<M>("MinimumDemo")
        .field("m_Camera", &M::m_Camera)
        .field("screenshotSprite", &M::screenshotSprite)
        .field("canvas", &M::canvas)
        .field("instagramPanel", &M::instagramPanel);
}

}  // namespace morsel::game
