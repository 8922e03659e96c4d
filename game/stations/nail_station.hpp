// The nail-decal station: decals stamped on the hand's nails, the preview finger and a sample
// shape; the pencil flown in and then handed to the drag-to-move component; task icons ticked
// off; the coin tripling and the next level. Runs in lifecycle calls, the frame tick (the hint),
// button clicks and tween completion steps.
#pragma once
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace morsel {
class Image;
class RichText;
}  // namespace morsel

namespace morsel::game {

class NailStation : public Behaviour {
public:
    std::vector<MaterialRef> decalematerial;
    Ref<Object> nextstampdecalebutton;
    Ref<Object> finger;  // its nail is child 1 of its child 0
    Ref<Object> pencil;  // its parent carries the DragToMove, off until the pencil has arrived
    Ref<Object> decaleindicator;
    Ref<Object> currencyimage;  // carries a TweenAnimation
    std::vector<Ref<Object>> handnails;
    std::vector<Ref<Image>> tasksprites;
    SpriteRef replaceablesprite;
    bool shouldmakestump = false;
    Ref<RichText> amounttext;
    Ref<RichText> leveltext;

    // The world's first one, while it lives; nullptr when there is none.
    static NailStation* instance(World& w);

    void on_created() override;
    void on_frame_tick() override;

    void setDecale(int index, Ref<Object> shape, std::string texturename);
    void changeTaskSpriteMode(int tasknum);
    void activeNextStampDecaleButton();
    void activePencil();
    void loadMainMenuScene();
    void claimRewardCoin();

    // The preview finger's nail, or nothing when the finger lacks that child.
    Object* fingernail() const;
};

void register_NailStation();

}  // namespace morsel::game
