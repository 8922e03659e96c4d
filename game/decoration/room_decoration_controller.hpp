// The decoration scene's room view: five section choices, the plating of the food, and the
// hand-over to the eat view (whose own behaviours then take over). It does not run the meal.
// Runs at scene start, in button operations, in its frame tick (the piece taps), in one routine
// and in tween completion steps.
#pragma once
#include <string>
#include <vector>

#include "engine/world.hpp"

namespace morsel {
class AudioSource;
class Collider;
}  // namespace morsel

namespace morsel::game {

class RoomDecorationController : public Behaviour {
public:
    // Variants: exactly one child of each parent is shown after a choice.
    Ref<Object> glassparent, plateparent, decorationsparent;
    // Variants chosen by name: every element named as the chosen one is shown.
    std::vector<Ref<Object>> tables, walls;
    Ref<Object> glasspanel, tablepanel, wallpanel, decorationpanel, platepanel;
    // Section buttons: a Button and an Image; child 0 the open-section look, child 1 the chosen mark.
    Ref<Object> glassselectionbutton, tableselectionbutton, wallselectionbutton, decorationselectionbutton,
        plateselectionbutton;
    // The highlight row: child 0 of each carries an Image, the highlight.
    std::vector<Ref<Object>> allsecbuttons;
    Ref<Object> StartPlateDecoButton;
    Ref<Object> outerfoodparent;
    Ref<Object> outfoodeatableparent;  // same order as outerfoodparent's children
    Ref<Object> outerfoodpanel;
    Ref<Object> finishplatefoodbtn;
    std::vector<Ref<Collider>> outerfoodpieces;
    Ref<Object> eatview, normalview;
    Ref<AudioSource> objselectionsound, tapbakesound, flipsoundeffect, platevoiceover;

    // State: flags start false at every scene start and are never cleared.
    bool isglassselected = false, istableselected = false, iswallselected = false, isdecorationselected = false,
         isplateselected = false;
    Ref<Object> selectedplate;
    Ref<Object> selectedplateshape;  // the eat view shows its plate of the same name
    Ref<Object> selectedsmallfood;
    MaterialRef selectedmat;
    std::vector<MaterialRef> selectedmats;
    std::vector<MaterialRef> tempmats;

    void on_start() override;
    void on_frame_tick() override;

    void selectGlassPanel() { openSection(0); }
    void selectTablePanel() { openSection(1); }
    void selectWallPanel() { openSection(2); }
    void selectDecorationPanel() { openSection(3); }
    void selectPlatePanel() { openSection(4); }

    void glassSelection(int index);
    void plateSelection(int index);
    void decorationSelection(int index);
    void tableSelection(Ref<Object> _selectedtable);
    void wallSelection(Ref<Object> _selectedwall);
    void onClick(int index);

    void startPlateDecoration();
    void startplateDecorationWithWait();
    void selectOuterFoodPanel();
    void selectInnerFoodPanel() {}
    void selectOuterFood(int index);
    void finishPlateFoodSelection();
    void selectPlateDecorationFood(Ref<Object> food);

    // Content problems the validator reports: bound indices outside the parent concerned, and
    // pieces whose finished look cannot be given.
    // Content checks: bound indices beyond their parent are errors; the rest are warnings.
    void collect_binding_errors(std::vector<std::string>& errors) const;
    void collect_problems(std::vector<std::string>& out) const;

private:
    struct Section;
    static const Section kSections[5];

    void openSection(int section);
    // A choice: sounds and the section button's chosen look, then the flag; the caller applies
    // the choice around these two.
    void beginChoice(int section);
    void setChosen(int section);
    bool allChosen() const;
    // False (and an error in the log) when `index` is not a child of `parent`.
    bool childIndexOk(const char* op, int index, const Ref<Object>& parent, const char* parent_name) const;
    void showVariantsNamed(const std::vector<Ref<Object>>& variants, const Ref<Object>& chosen);
    void tapPiece(Collider& volume);
    void finishLook(Object& piece);
    Routine enableEatView();
    void moveCameraToEating();
    void showEatView();
};

// Names the type for content; called from the folder's register.cpp.
void register_RoomDecorationController();

}  // namespace morsel::game
