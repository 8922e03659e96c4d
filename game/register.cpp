// Registers every game behaviour under the name content uses, with its authored fields, its
// state fields and its bound operations. Runs once at start-up.
#include "game/register.hpp"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/components.hpp"
#include "engine/engine_types.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "game/ads/AdsHandler.hpp"
#include "game/ads/AppOpenAdController.hpp"
#include "game/decoration/ReceptionController.hpp"
#include "game/decoration/RoomDecorationController.hpp"
#include "game/eating/CalmnessCartoonInstantiateController.hpp"
#include "game/eating/EatingController.hpp"
#include "game/eating/EatingDragClamp.hpp"
#include "game/eating/MealStandIn.hpp"
#include "game/eating/OpenMouthTrigDetection.hpp"
#include "game/economy/coins.hpp"
#include "game/flow/CleaningLeveling.hpp"
#include "game/flow/GirlShirtColorManager.hpp"
#include "game/flow/MinimumDemo.hpp"
#include "game/flow/PackingScript.hpp"
#include "game/flow/SSRoomController.hpp"
#include "game/flow/Splash.hpp"

namespace morsel::game {

namespace {

void register_ads() {
    registry()
        .add<AdsHandler>("AdsHandler")
        .field("isBannerShow", &AdsHandler::isBannerShow)
        .field("isBannerOnTop", &AdsHandler::isBannerOnTop)
        .op("ShowBanner", &AdsHandler::ShowBanner)
        .op("RemoveBanner", &AdsHandler::RemoveBanner)
        .op("ShowIntestitial", &AdsHandler::ShowIntestitial)
        .op("ShowIntestitialAterTime", &AdsHandler::ShowIntestitialAterTime)
        .op("ShowShuffledInterstitial", &AdsHandler::ShowShuffledInterstitial)
        .op("ShowIntestitialADmob", &AdsHandler::ShowIntestitialADmob)
        .op("ShowIntestitialSecondNetwork", &AdsHandler::ShowIntestitialSecondNetwork)
        .op("ShowChartboost", &AdsHandler::ShowChartboost)
        .op("ShowRewardedVideo", &AdsHandler::ShowRewardedVideo)
        .op("ShowRewardedVideoAdmob", &AdsHandler::ShowRewardedVideoAdmob);
    registry().add<RemoveBannerOnAwake>("RemoveBannerOnAwake");
    registry().add<RemoevBannerOnAwake>("RemoevBannerOnAwake");
}

void register_flow() {
    // The app-open controller and the splash point at each other; register both types before
    // their reference fields so each field knows the type it needs.
    registry().add<AppOpenAdController>("AppOpenAdController");
    registry().add<Splash>("Splash");
    registry()
        .add<AppOpenAdController>("AppOpenAdController")
        .field("appOpenId", &AppOpenAdController::appOpenId)
        .field("splash", &AppOpenAdController::splash)
        .state("_appOpenShow", &AppOpenAdController::_appOpenShow)
        .state("_sc", &AppOpenAdController::_sc)
        .op("init_", &AppOpenAdController::init_)
        .op("LoadAllAdmobAds", &AppOpenAdController::LoadAllAdmobAds)
        .op("LoadAppOpenAd", &AppOpenAdController::LoadAppOpenAd)
        .op("ShowAppOpenAd", &AppOpenAdController::ShowAppOpenAd);
    registry().add<consentScript>("consentScript");
    registry()
        .add<Splash>("Splash")
        .field("_appopen", &Splash::_appopen)
        .state("over", &Splash::over)
        .state("_showappopen", &Splash::_showappopen)
        .state("f", &Splash::f)
        .op("CallNewLevel", &Splash::CallNewLevel);
    registry().add<mainMenu>("mainMenu").op("play", &mainMenu::play);
    registry().add<MainMenuController>("MainMenuController").op("loadscene", &MainMenuController::loadscene);
    registry().add<FadeScreenLodingScreen>("FadeScreenLodingScreen").field("fillbar", &FadeScreenLodingScreen::fillbar);
    registry()
        .add<GirlSceneHandler>("GirlSceneHandler")
        .field("fillbar", &GirlSceneHandler::fillbar)
        .field("mainselection", &GirlSceneHandler::mainselection)
        .field("loadingcanvas", &GirlSceneHandler::loadingcanvas)
        .op("selectFood", &GirlSceneHandler::selectFood);
    registry()
        .add<privacy>("privacy")
        .field("privacyUrl", &privacy::privacyUrl)
        .op("clickPrivacy", &privacy::clickPrivacy);
}

void register_economy() {
    registry()
        .add<coinManager>("coinManager")
        .field("coinTxt", &coinManager::coinTxt)
        .op("addcoin", &coinManager::addcoin)
        .op("totalCoins", &coinManager::totalCoins);
    registry().add<MoveCoinScript>("MoveCoinScript").op("moveCoin", &MoveCoinScript::moveCoin);
    registry()
        .add<unlockSystem>("unlockSystem")
        .field("coinTxt", &unlockSystem::coinTxt)
        .field("dontenoughcoinpannel", &unlockSystem::dontenoughcoinpannel)
        .op("clickUnlock", &unlockSystem::clickUnlock)
        .op("disableDECPanel", &unlockSystem::disableDECPanel);
    registry()
        .add<CoinUnlock>("CoinUnlock")
        .field("rewardUniqID", &CoinUnlock::rewardUniqID)
        .field("parentButton", &CoinUnlock::parentButton)
        .op("OnClicked", &CoinUnlock::OnClicked);
    registry()
        .add<RewardedVideoAdsSingle>("RewardedVideoAdsSingle")
        .field("rewardUniqID", &RewardedVideoAdsSingle::rewardUniqID)
        .field("parentButton", &RewardedVideoAdsSingle::parentButton)
        .field("isincome", &RewardedVideoAdsSingle::isincome)
        .op("ShowRewardeVideo", &RewardedVideoAdsSingle::ShowRewardeVideo);
    registry().add<RewardCoins>("RewardCoins").op("ShowRewardeVideo", &RewardCoins::ShowRewardeVideo);
}

void register_decoration() {
    using R = RoomDecorationController;
    registry()
        .add<R>("RoomDecorationController")
        .field("glassparent", &R::glassparent)
        .field("plateparent", &R::plateparent)
        .field("decorationsparent", &R::decorationsparent)
        .field("tables", &R::tables)
        .field("walls", &R::walls)
        .field("glasspanel", &R::glasspanel)
        .field("tablepanel", &R::tablepanel)
        .field("wallpanel", &R::wallpanel)
        .field("decorationpanel", &R::decorationpanel)
        .field("platepanel", &R::platepanel)
        .field("glassselectionbutton", &R::glassselectionbutton)
        .field("tableselectionbutton", &R::tableselectionbutton)
        .field("wallselectionbutton", &R::wallselectionbutton)
        .field("decorationselectionbutton", &R::decorationselectionbutton)
        .field("plateselectionbutton", &R::plateselectionbutton)
        .field("allsecbuttons", &R::allsecbuttons)
        .field("StartPlateDecoButton", &R::StartPlateDecoButton)
        .field("outerfoodparent", &R::outerfoodparent)
        .field("outfoodeatableparent", &R::outfoodeatableparent)
        .field("outerfoodpanel", &R::outerfoodpanel)
        .field("finishplatefoodbtn", &R::finishplatefoodbtn)
        .field("outerfoodpieces", &R::outerfoodpieces)
        .field("eatview", &R::eatview)
        .field("normalview", &R::normalview)
        .field("objselectionsound", &R::objselectionsound)
        .field("tapbakesound", &R::tapbakesound)
        .field("flipsoundeffect", &R::flipsoundeffect)
        .field("platevoiceover", &R::platevoiceover)
        .state("isglassselected", &R::isglassselected)
        .state("istableselected", &R::istableselected)
        .state("iswallselected", &R::iswallselected)
        .state("isdecorationselected", &R::isdecorationselected)
        .state("isplateselected", &R::isplateselected)
        .state("selectedplate", &R::selectedplate)
        .state("selectedplateshape", &R::selectedplateshape)
        .state("selectedsmallfood", &R::selectedsmallfood)
        .state("selectedmat", &R::selectedmat)
        .state("selectedmats", &R::selectedmats)
        .state("tempmats", &R::tempmats)
        .op("selectGlassPanel", &R::selectGlassPanel)
        .op("selectTablePanel", &R::selectTablePanel)
        .op("selectWallPanel", &R::selectWallPanel)
        .op("selectDecorationPanel", &R::selectDecorationPanel)
        .op("selectPlatePanel", &R::selectPlatePanel)
        .op("glassSelection", &R::glassSelection)
        .op("plateSelection", &R::plateSelection)
        .op("decorationSelection", &R::decorationSelection)
        .op("tableSelection", &R::tableSelection)
        .op("wallSelection", &R::wallSelection)
        .op("onClick", &R::onClick)
        .op("startPlateDecoration", &R::startPlateDecoration)
        .op("startplateDecorationWithWait", &R::startplateDecorationWithWait)  // the delayed call
        .op("selectOuterFoodPanel", &R::selectOuterFoodPanel)
        .op("selectInnerFoodPanel", &R::selectInnerFoodPanel)
        .op("selectOuterFood", &R::selectOuterFood)
        .op("finishPlateFoodSelection", &R::finishPlateFoodSelection)
        .op("selectPlateDecorationFood", &R::selectPlateDecorationFood)
        .error_check([](const R& c, std::vector<std::string>& e) { c.collect_binding_errors(e); })
        .check([](const R& c, std::vector<std::string>& w) { c.collect_problems(w); });
}

void register_eating() {
    using E = EatingController;
    auto e = registry().add<E>("EatingController");
    e.field("bakedfoods", &E::bakedfoods, 1)
        .field("plates", &E::plates)
        .field("roomdecorationcontroller", &E::roomdecorationcontroller)
        .field("eatablepieces", &E::eatablepieces, 1)
        .field("head", &E::head)
        .field("eatanim1", &E::eatanim1)
        .field("eatanim2", &E::eatanim2)
        .field("eatanim3", &E::eatanim3)
        .field("fillbar", &E::fillbar)
        .field("splash", &E::splash)
        .field("eatsound", &E::eatsound)
        .field("vomitsound", &E::vomitsound)
        .field("vomitparticle", &E::vomitparticle)
        .field("indicator", &E::indicator)
        .field("finishbutton", &E::finishbutton)
        .field("character", &E::character)
        .field("clappinghands", &E::clappinghands)
        .field("confetti", &E::confetti)
        .field("voiceovertextparent", &E::voiceovertextparent)
        .field("alphabats", &E::alphabats)
        .field("foodwasdeliciousvoiceover", &E::foodwasdeliciousvoiceover)
        .field("incspeedbutton", &E::incspeedbutton)
        .field("inccapacitybutton", &E::inccapacitybutton)
        .field("incomebutton", &E::incomebutton)
        .field("notEnoughCoins", &E::notEnoughCoins)
        .field("totalbalancetext", &E::totalbalancetext)
        .field("capacitycountertext", &E::capacitycountertext)
        .field("speedcountertext", &E::speedcountertext)
        .field("click", &E::click);
    for (auto [name, member] : std::initializer_list<std::pair<const char*, Vec3 E::*>>{
             {"creamrollscale", &E::creamrollscale},
             {"hotdogscale", &E::hotdogscale},
             {"potatoscale", &E::potatoscale},
             {"lettucescale", &E::lettucescale},
             {"watermelonscale", &E::watermelonscale},
             {"cinamonrolescale", &E::cinamonrolescale},
             {"donutscale", &E::donutscale},
             {"eggscale", &E::eggscale},
             {"pinwheelscale", &E::pinwheelscale},
             {"sushiscale", &E::sushiscale},
             {"cheesescale", &E::cheesescale},
             {"sandwichscale", &E::sandwichscale},
             {"meatscale", &E::meatscale},
             {"creamrollininsidescale", &E::creamrollininsidescale},
             {"hotdoginsidescale", &E::hotdoginsidescale},
             {"potatoinsidescale", &E::potatoinsidescale},
             {"lettuceinsidescale", &E::lettuceinsidescale},
             {"watermeloninsidescale", &E::watermeloninsidescale},
             {"donutinsidescale", &E::donutinsidescale},
             {"egginsidescale", &E::egginsidescale},
             {"pinwheelinsidescale", &E::pinwheelinsidescale},
             {"sushinsideiscale", &E::sushinsideiscale},
         })
        e.field(name, member);
    e.state("mouthcapacityfloat", &E::mouthcapacityfloat)
        .state("incfator", &E::incfator)
        .state("mouthchewspeedval", &E::mouthchewspeedval)
        .state("chewspeedvalue", &E::chewspeedvalue)
        .state("isforward", &E::isforward)
        .state("lipsflipcounter", &E::lipsflipcounter)
        .state("lipsfliplimitt", &E::lipsfliplimitt)
        .state("shouldblendplay", &E::shouldblendplay)
        .state("isspalshplay", &E::isspalshplay)
        .state("oclosetomouth", &E::oclosetomouth)
        .state("selectedeatableobj", &E::selectedeatableobj)
        .state("tempeatableobj", &E::tempeatableobj)
        .state("tempeatableobjpos", &E::tempeatableobjpos)
        .state("tempeatableobjrotation", &E::tempeatableobjrotation)
        .state("blendvalbfeat", &E::blendvalbfeat)
        .state("eatingcount", &E::eatingcount)
        .state("eatcounter", &E::eatcounter)
        .state("isdicrememt", &E::isdicrememt)
        .state("ismouthblowdecrement", &E::ismouthblowdecrement)
        .state("isvomit", &E::isvomit)
        .state("isvomitanimforward", &E::isvomitanimforward)
        .state("vomitincval", &E::vomitincval)
        .state("vomitwaitcount", &E::vomitwaitcount)
        .state("eyeblendval", &E::eyeblendval)
        .state("isfinish", &E::isfinish)
        .op("increaseCapacity", &E::increaseCapacity)
        .op("increaseChewSpeed", &E::increaseChewSpeed)
        .op("callFinishEating", &E::callFinishEating)
        .op("turnOn", &E::turnOn)
        .op("disableDECPanel", &E::disableDECPanel)
        .check(&E::check_content);

    registry()
        .add<EatingDragClamp>("EatingDragClamp")
        .field("minY", &EatingDragClamp::minY)
        .field("minz", &EatingDragClamp::minz)
        .field("maxz", &EatingDragClamp::maxz)
        .state("lastMousePos", &EatingDragClamp::lastMousePos);
    registry()
        .add<OpenMouthTrigDetection>("OpenMouthTrigDetection")
        .field("eatanim1", &OpenMouthTrigDetection::eatanim1)
        .field("eatanim2", &OpenMouthTrigDetection::eatanim2)
        .field("eatanim3", &OpenMouthTrigDetection::eatanim3)
        .field("blendvalmouthopen", &OpenMouthTrigDetection::blendvalmouthopen);
    registry()
        .add<CalmnessCartoonInstantiateController>("CalmnessCartoonInstantiateController")
        .field("calmnesscartoonprefab", &CalmnessCartoonInstantiateController::calmnesscartoonprefab)
        .state("time", &CalmnessCartoonInstantiateController::time)
        .state("delay", &CalmnessCartoonInstantiateController::delay)
        .state("counter", &CalmnessCartoonInstantiateController::counter);
    registry()
        .add<MealStandIn>("MealStandIn")
        .field("eatview", &MealStandIn::eatview)
        .field("selectedplateshape", &MealStandIn::selectedplateshape)
        .field("outfoodeatableparent", &MealStandIn::outfoodeatableparent)
        .op("selectOuterFood", &MealStandIn::selectOuterFood)
        .op("startMeal", &MealStandIn::startMeal);
}

}  // namespace

void register_all() {
    static bool done = false;
    if (done) return;
    done = true;
    register_engine_types();
    register_ads();
    register_flow();
    register_economy();
    register_decoration();
    register_eating();
    register_ReceptionController();
    register_MinimumDemo();
    register_PackingScript();
    register_SSRoomController();
    register_GirlShirtColorManager();
    register_CleaningLeveling();
}

}  // namespace morsel::game
