/*
 * Drives the consent form through a chain of callbacks. on_start updates the consent information,
 * a successful update loads a form if one is available, and the loaded form is shown only while
 * consent is required. Once a shown form finishes without an error, another is loaded and the
 * status is read again, so the chain ends when consent is no longer required. An error at any
 * stage is logged and stops it.
 */
#include "game/ads/consent_panel.hpp"

#include "game/common.hpp"

namespace morsel::game {

void ConsentPanel::on_start() {
    Ref<ConsentPanel> self(this);
    // Not under the age of consent; debug geography the EEA (no test devices are named).
    world().services().mobile_ads->update_consent_info(false, true, [self](const std::string& error) {
        if (auto* c = self.get()) c->OnConsentInfoUpdated(error);
    });
}

void ConsentPanel::OnConsentInfoUpdated(const std::string& error) {
    if (!error.empty()) {
        log_error(world(), error);
        return;
    }
    if (world().services().mobile_ads->consent_form_available()) LoadConsentForm();
}

void ConsentPanel::LoadConsentForm() {
    Ref<ConsentPanel> self(this);
    world().services().mobile_ads->load_consent_form(
        [self](std::shared_ptr<ConsentForm> form, const std::string& error) {
            if (auto* c = self.get()) c->OnLoadConsentForm(std::move(form), error);
        });
}

void ConsentPanel::OnLoadConsentForm(std::shared_ptr<ConsentForm> form, const std::string& error) {
    if (!error.empty()) {
        log_error(world(), error);
        return;
    }
    // Kept in a member so the form stays alive after this callback returns, while it is on screen.
    _consentForm = std::move(form);
    if (world().services().mobile_ads->consent_status() == ConsentStatus::Required && _consentForm) {
        Ref<ConsentPanel> self(this);
        _consentForm->show([self](const std::string& e) {
            if (auto* c = self.get()) c->OnShowForm(e);
        });
    }
}

void ConsentPanel::OnShowForm(const std::string& error) {
    if (!error.empty()) {
        log_error(world(), error);
        return;
    }
    LoadConsentForm();
}

void register_ConsentPanel() { registry().add<ConsentPanel>("consentScript"); }

}  // namespace morsel::game
