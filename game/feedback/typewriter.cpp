// The typewriter reveal and its triggers. The reveal keeps its own UTF-16 copy of what it has
// typed, because a label holds UTF-8 and cannot hold half of a surrogate pair.
#include "game/feedback/typewriter.hpp"
#include "game/feedback/triggered_typewriter.hpp"

#include <algorithm>

#include "engine/ui.hpp"
#include "game/common.hpp"

namespace morsel::game {

std::u16string utf16_of(const std::string& s) {
    std::u16string out;
    utf16_into(s, out);
    return out;
}

// Decodes one character a pass. A stray byte, or a lead byte without its continuation bytes, costs
// one byte and gives one U+FFFD, and decoding resumes at the next byte. The loop therefore moves
// on whatever the input.
void utf16_into(const std::string& s, std::u16string& out) {
    out.clear();
    // Enough for any input: no byte yields more than one unit, and a four-byte character yields
    // two.
    out.reserve(s.size());
    size_t i = 0, n = s.size();
    // The bound is tested first, so a sequence cut off by the end of the string fails here instead
    // of being read past.
    auto cont = [&](size_t k) { return k < n && (static_cast<unsigned char>(s[k]) & 0xC0) == 0x80; };
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if (c >= 0xC2 && c < 0xE0 && cont(i + 1)) {
            // The lead byte gives the high five bits and the next byte the low six: C3 A9 gives 3
            // << 6 | 0x29, which is U+00E9.
            cp = (c & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
            len = 2;
        } else if (c >= 0xE0 && c < 0xF0 && cont(i + 1) && cont(i + 2)) {
            cp = (c & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
            len = 3;
            // The bytes were well formed here, so all three are consumed for a single U+FFFD; E0
            // 80 80 is one such case.
            if (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000)) cp = 0xFFFD;  // overlong or a surrogate
        } else if (c >= 0xF0 && c < 0xF5 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            cp = (c & 0x07u) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 | (s[i + 3] & 0x3Fu);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
        }
        i += len;
        if (cp >= 0x10000) {
            // Splits the 20 bits left after the subtraction into two tens. U+1F600 leaves 0xF600,
            // which gives D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
}

std::string utf8_of(const std::u16string& s) {
    std::string out;
    utf8_into(s, out);
    return out;
}

void utf8_into(const std::u16string& s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00) {
            // A high surrogate counts only with a low one right after it. During a reveal the high
            // half is followed by the cursor or by nothing, so that step shows no new character
            // and the next one shows the whole pair.
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] >= 0xE000) continue;
            // The increment steps over the low half, which would otherwise come round again as a
            // unit of its own. D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[++i] - 0xDC00);
        } else if (cp >= 0xDC00 && cp < 0xE000) {
            continue;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            // Four bits, then six, then six: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | cp >> 18);
            out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
}

namespace {

// Handed to the routine by value, so changing the behaviour's fields during a reveal takes effect
// only at the next start. The text itself goes by pointer and can still change until the delay
// ends.
struct RevealSettings {
    float delayBeforeStart;
    float timeBtwChars;
    std::string leadingChar;
    bool leadingCharBeforeDelay;
};

// `writer` is the owning behaviour's field, read after the delay; the routine dies with its
// owner, so the pointer never outlives it.
Routine reveal(Ref<Label> label, const std::string* writer, RevealSettings s) {
    if (!label) co_return;
    const std::u16string cursor = utf16_of(s.leadingChar);
    std::u16string shown = s.leadingCharBeforeDelay ? cursor : std::u16string();
    // What this reveal last wrote to the label (the UTF-8 of `shown`).
    std::string written;
    // Everything is sized here, for the text as it is now, so neither the end of the delay nor
    // typing a character allocates (unless the text grows during the delay).
    std::u16string units;
    size_t most = writer->size() + 2 * cursor.size();
    units.reserve(writer->size());
    shown.reserve(most);
    written.reserve(3 * most);  // a UTF-16 unit is at most three UTF-8 bytes
    label->text.reserve(3 * most);
    auto write = [&] {
        utf8_into(shown, written);
        label->text = written;
    };
    // Written before the delay, so the label shows the cursor alone, or nothing, while it waits.
    write();
    co_await wait(s.delayBeforeStart);
    utf16_into(*writer, units);  // read after the delay: the text may have changed
    // Cuts the cursor off the end, never more than is there.
    auto cut_cursor = [&] {
        // Someone else wrote the label meanwhile: carry on from what it shows.
        if (label->text != written) shown = utf16_of(label->text);
        // Before the first character `shown` is empty unless the cursor was put up ahead of the
        // delay, and a label rewritten elsewhere may be shorter than the cursor. The minimum keeps
        // the subtraction from wrapping below zero.
        if (!shown.empty()) shown.resize(shown.size() - std::min(cursor.size(), shown.size()));
    };
    // Each step takes the cursor off, adds one unit and puts the cursor back. "Hi" with the cursor
    // "_" reads "H_", then "Hi_", and "Hi" after one more wait.
    for (char16_t c : units) {
        // The label may have been destroyed during the wait, so it is tested on each resume before
        // cut_cursor() reads it.
        if (!label) co_return;
        cut_cursor();
        shown += c;
        shown += cursor;
        write();
        co_await wait(s.timeBtwChars);
    }
    // Without a cursor the last step already left the finished text. With one it must still come
    // off, even when there was no text to type and only the early cursor is showing.
    if (!label || cursor.empty()) co_return;
    cut_cursor();
    write();
}

}  // namespace

// ---- Typewriter ----

void Typewriter::on_start() {
    _text = Ref<Text>(get_component<Text>());
    _richLabel = Ref<RichText>(get_component<RichText>());
    RevealSettings s{delayBeforeStart, timeBtwChars, leadingChar, leadingCharBeforeDelay};
    if (Text* t = _text.get()) {
        // Taken before the label is cleared. From then on `writer` holds the full text, and
        // reveal() reads it through the pointer after the delay.
        writer = t->text;
        t->text.clear();
        start_routine(reveal(Ref<Label>(t), &writer, s));
    }
    if (RichText* r = _richLabel.get()) {
        writer = r->text;
        r->text.clear();
        start_routine(reveal(Ref<Label>(r), &writer, s));
    }
}

// ---- TriggeredTypewriter ----

void TriggeredTypewriter::on_created() {
    // Taken at creation, before on_start() or StartTypewriter() clears the labels, so each later
    // start has the whole text to type. When both labels are set, the rich one's text is kept.
    if (Text* t = text.get()) writer = t->text;
    if (RichText* r = richLabel.get()) writer = r->text;
}

void TriggeredTypewriter::on_start() {
    if (!clearAtStart) return;
    if (Text* t = text.get()) t->text.clear();
    if (RichText* r = richLabel.get()) r->text.clear();
}

void TriggeredTypewriter::on_enable() {
    log_info(world(), "On Enable!");
    if (startOnEnable) StartTypewriter();
}

void TriggeredTypewriter::on_collision_enter_2d(Collider&) {
    log_info(world(), "Collision!");
    if (startOnCollision) StartTypewriter();
}

void TriggeredTypewriter::on_collision_exit_2d(Collider&) {
    // Applies at the end of a contact whether or not that contact started a reveal.
    const std::string shown = collisionExitOptions == complete ? writer : std::string();
    if (Text* t = text.get()) t->text = shown;
    if (RichText* r = richLabel.get()) r->text = shown;
    // A reveal left running would find the label changed, take the new text as its own and go on
    // typing after it.
    stop_all_routines();
}

void TriggeredTypewriter::StartTypewriter() {
    // Ends a reveal still under way, so two routines never type into the same label. The new one
    // starts from the first character.
    stop_all_routines();
    RevealSettings s{delayBeforeStart, timeBtwChars, leadingChar, leadingCharBeforeDelay};
    if (Text* t = text.get()) {
        t->text.clear();
        start_routine(reveal(Ref<Label>(t), &writer, s));
    }
    if (RichText* r = richLabel.get()) {
        r->text.clear();
        start_routine(reveal(Ref<Label>(r), &writer, s));
    }
}

// ---- registration ----

namespace {

// The exit option is written by name, as the enumeration reads: "clear" or "complete".
FieldInfo exit_option_field() {
    FieldInfo f;
    f.name = "collisionExitOptions";
    f.type = FieldType::String;
    f.set = [](Component& c, const Value& v) -> std::string {
        // The cast holds because this field is added only to the TriggeredTypewriter type, in its
        // registration below.
        auto& t = static_cast<TriggeredTypewriter&>(c);
        // Any other value falls through to the message and leaves the option as it was. On a
        // match, the comma operator assigns first and then yields the return value.
        if (auto s = v.get<std::string>(); s && (*s == "clear" || *s == "complete"))
            return t.collisionExitOptions = *s == "clear" ? TriggeredTypewriter::clear : TriggeredTypewriter::complete,
                   "";
        return "expected \"clear\" or \"complete\"";
    };
    f.get = [](const Component& c) -> Value {
        return static_cast<const TriggeredTypewriter&>(c).collisionExitOptions == TriggeredTypewriter::complete
                   ? "complete"
                   : "clear";
    };
    return f;
}

}  // namespace

void register_Typewriter() {
    // The registered name differs from the class name, so the class can be renamed without
    // touching content that uses the string.
    registry()
        .add<Typewriter>("typewriterUI")
        .field("delayBeforeStart", &Typewriter::delayBeforeStart)
        .field("timeBtwChars", &Typewriter::timeBtwChars)
        .field("leadingChar", &Typewriter::leadingChar)
        .field("leadingCharBeforeDelay", &Typewriter::leadingCharBeforeDelay)
        .state("_text", &Typewriter::_text)
        .state("_richLabel", &Typewriter::_richLabel)
        .state("writer", &Typewriter::writer);
}

void register_TriggeredTypewriter() {
    using V = TriggeredTypewriter;
    auto v2 = registry()
                  .add<V>("typewriterUI_v2")
                  .field("text", &V::text)
                  .field("richLabel", &V::richLabel)
                  .field("delayBeforeStart", &V::delayBeforeStart)
                  .field("timeBtwChars", &V::timeBtwChars)
                  .field("leadingChar", &V::leadingChar)
                  .field("leadingCharBeforeDelay", &V::leadingCharBeforeDelay)
                  .field("startOnEnable", &V::startOnEnable)
                  .field("clearAtStart", &V::clearAtStart)
                  .field("startOnCollision", &V::startOnCollision)
                  .state("writer", &V::writer);
    // The hand-built field goes straight into the type's list, since its setter and getter
    // translate between the enumeration and its names.
    v2.info()->fields.push_back(exit_option_field());
}

}  // namespace morsel::game
