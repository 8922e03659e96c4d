// The snapshot room's level-complete sequence: camera to the photo pose, confetti and panel, the
// photo, the praise picture, one or three stars at random, then the next button. It does not
// advance the day. Runs at start, in two routines and in tween completion steps.
#pragma once
#include <vector>

#include "engine/world.hpp"

namespace morsel {
class AudioSource;
}

namespace morsel::game {

class PhotoCapture;

class PackingScript : public Behaviour {
public:
    Ref<Object> awesome;  // the praise banner, with an Image
    std::vector<SpriteRef> awesomesprites;
    ClipRef SceneChangeSfx;
    Ref<Object> LevelCompletePanel;
    std::vector<Ref<Object>> Stars;  // the first three are used
    Ref<PhotoCapture> MD;            // replaced at start by the scene's active one
    Ref<Object> next_button;
    Ref<Object> confetti;
    Ref<AudioSource> ImgSfx, NextBtnSfx, StarsSfx, PannelSfx, ClientSadSfx;

    // The world's first one, while it lives; nullptr when there is none.
    static PackingScript* instance(World& w);

    void on_created() override;
    void on_start() override;
    void takeScreenShot();
    void NextButton();

private:
    Routine SceneCompletion();
    Routine AssignStars();
    void panelOpened();
    void growStar(size_t i, bool spin);
};

void register_PackingScript();

}  // namespace morsel::game
