// Typewriter text: a label's text revealed one UTF-16 unit at a time, with an optional cursor
// string running ahead. It only writes the label's text; layout and drawing are the label's. Types
// once, when its object starts, into the labels on its own object; the reveal is a routine.
#pragma once
#include <string>

#include "engine/world.hpp"

namespace morsel {
class Text;
class RichText;
}  // namespace morsel

namespace morsel::game {

class Typewriter : public Behaviour {
public:
    float delayBeforeStart = 0;
    float timeBtwChars = 0.1f;
    std::string leadingChar;
    bool leadingCharBeforeDelay = false;

    // Found and taken at start.
    Ref<Text> _text;
    Ref<RichText> _richLabel;
    std::string writer;

    void on_start() override;
};

// UTF-8 <-> UTF-16 for the reveal. Malformed UTF-8 reads as U+FFFD; a surrogate without its
// partner writes nothing, so a half-typed pair never reaches the screen.
std::u16string utf16_of(const std::string& s);
void utf16_into(const std::string& s, std::u16string& out);  // into `out`, keeping its memory
std::string utf8_of(const std::u16string& s);
void utf8_into(const std::u16string& s, std::string& out);  // likewise

void register_Typewriter();

}  // namespace morsel::game
