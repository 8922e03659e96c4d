// The consent form, asked for and shown while consent is required.
#pragma once
#include <memory>

#include "engine/services/services.hpp"
#include "engine/world.hpp"

namespace morsel::game {

class ConsentPanel : public Behaviour {
public:
    void on_start() override;

private:
    void OnConsentInfoUpdated(const std::string& error);
    void LoadConsentForm();
    void OnLoadConsentForm(std::shared_ptr<ConsentForm> form, const std::string& error);
    void OnShowForm(const std::string& error);
    std::shared_ptr<ConsentForm> _consentForm;
};

void register_ConsentPanel();

}  // namespace morsel::game
