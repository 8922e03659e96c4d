// The day's photo: asks the screen-capture service for the camera at a fixed size, shows the
// picture on the photo display and the share panel a moment later. It does not save the picture
// itself (the service does). Runs in its operation and in one routine after the capture returns.
#pragma once
#include <memory>

#include "engine/world.hpp"

namespace morsel {
class Camera;
class RawImage;
}  // namespace morsel

namespace morsel::game {

// The photo's size in pixels, whatever the screen.
inline constexpr int kPhotoWidth = 822;
inline constexpr int kPhotoHeight = 1112;
// Where the camera stands for the day's photo (local position, Euler degrees).
inline constexpr Vec3 kPhotoPosition{2.82f, 2.44f, -9.62f};
inline constexpr Vec3 kPhotoEuler{12.488211f, 345.64474f, 0};

class PhotoCapture : public Behaviour {
public:
    Ref<Camera> m_Camera;
    Ref<RawImage> screenshotSprite;
    Ref<Object> canvas;
    Ref<Object> instagramPanel;

    void TakeScreenshot();

private:
    Routine co_ShowCanvas(TextureRef texture2D);
};

void register_PhotoCapture();

}  // namespace morsel::game
