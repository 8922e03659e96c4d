// Whoever waits on the app-open ad (the boot screen), told when it opens and when it closes. The ad
// knows it only by this, so the ads never depend on the scene flow that waits for them.
#pragma once
#include <memory>

#include "engine/services/services.hpp"
#include "engine/world.hpp"

namespace morsel::game {

class AppOpenAdWaiter : public Behaviour {
public:
    // It has stopped waiting on its own: an ad that loads now is not shown.
    virtual bool gave_up_waiting() const = 0;
    virtual void app_open_ad_opened() = 0;
    virtual void app_open_ad_closed() = 0;
};

}  // namespace morsel::game
