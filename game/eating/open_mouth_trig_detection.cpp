// Registers the mouth trigger probe; the probe itself lives in its header. Runs at start-up.
#include "game/eating/open_mouth_trig_detection.hpp"

namespace morsel::game {

void register_OpenMouthTrigDetection() {
    registry()
        .add<OpenMouthTrigDetection>("OpenMouthTrigDetection")
        .field("eatanim1", &OpenMouthTrigDetection::eatanim1)
        .field("eatanim2", &OpenMouthTrigDetection::eatanim2)
        .field("eatanim3", &OpenMouthTrigDetection::eatanim3)
        .field("blendvalmouthopen", &OpenMouthTrigDetection::blendvalmouthopen);
}

}  // namespace morsel::game
