// Small helpers every subsystem shares: labels, fill tweens, the diagnostic log.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "engine/world.hpp"

namespace morsel {
class Image;
}

namespace morsel::game {

// Sets the text of the label (plain or rich) on `o`; nothing when `o` carries none.
void set_label(Object* o, const std::string& text);
std::string label_text(const Object* o);

// Tweens an image's fill amount with the default ease; `done` runs when it completes.
void tween_fill(Image& image, float end, float seconds, std::function<void()> done = nullptr);

void log_info(const World& w, std::string_view text);
void log_warning(const World& w, std::string_view text);
void log_error(const World& w, std::string_view text);

}  // namespace morsel::game
