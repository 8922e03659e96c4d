// Idle life and the talking face (see idle_life.hpp).
#include "game/feedback/idle_life.hpp"

#include <algorithm>
#include <cmath>

#include "engine/blend_shapes.hpp"

namespace morsel::game {

namespace {
constexpr float kTau = 6.2831853f;
// A blink: the lids close fast, rest a moment and open a little slower.
constexpr float kBlinkClose = 0.07f, kBlinkHold = 0.05f, kBlinkOpen = 0.12f;
// The three stretches add up to 0.24 seconds. on_frame_tick ends the blink at this length, and
// lid_closure splits the same time by the same constants.
constexpr float kBlinkLength = kBlinkClose + kBlinkHold + kBlinkOpen;
// Both serve as the timer's start value and as the divisor that fades the movement, so a longer
// time still begins at full strength.
constexpr float kWiggleSeconds = 0.7f, kWinceSeconds = 0.9f;

float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }
// Covers dt * 8 of the remaining gap, about 13% at 60 frames a second. The cap makes a frame of
// 0.125 seconds or longer land on the target instead of overshooting it.
float ease_to(float from, float to, float dt) { return from + (to - from) * std::min(1.f, dt * 8); }
Vec3 times(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// The order matters: take the base, write base plus offset, then read back what the object now
// holds. The next take compares against that reading, so an untouched value keeps its old base and
// offsets do not pile up frame after frame.
void lay_position(Object* o, Overlay<Vec3>& layer, Vec3 offset) {
    Vec3 base = layer.take(o->local_position());
    o->set_local_position({base.x + offset.x, base.y + offset.y, base.z + offset.z});
    layer.written = o->local_position();
}
// A factor of 1 on an axis leaves the base scale as it is.
void lay_scale(Object* o, Overlay<Vec3>& layer, Vec3 factor) {
    o->set_local_scale(times(layer.take(o->local_scale()), factor));
    layer.written = o->local_scale();
}
void lay_rotation(Object* o, Overlay<Quat>& layer, Vec3 euler) {
    o->set_local_rotation(layer.take(o->local_rotation()) * Quat::euler(euler));
    layer.written = o->local_rotation();
}
// The weight is at least `at_least`; at rest the other writer's value stays as it is.
void lay_weight(SkinnedMeshRenderer& r, int index, Overlay<float>& layer, float at_least) {
    // If another writer set 30 and at_least is 70, the shape goes to 70. Once at_least falls to 0
    // the base of 30 comes back, because take recognises the 70 as this layer's own.
    float base = layer.take(r.get_blend_shape_weight(index));
    float w = std::max(base, at_least);
    if (w != r.get_blend_shape_weight(index)) r.set_blend_shape_weight(index, w);
    layer.written = r.get_blend_shape_weight(index);
}
}  // namespace

// ---- idle life ----

void IdleLife::on_start() {
    // Reseeding has to come before schedule_blink, which draws the first wait from this generator.
    rng_.reseed(static_cast<uint64_t>(seed));
    schedule_blink();
    // One overlay per authored entry, matched by index. pose indexes these with the authored
    // lists' sizes, so those lists must not grow after the start.
    lid_weights_.assign(lid_shapes.size(), {});
    eye_scales_.assign(eyes.size(), {});
    brow_pos_.assign(brows.size(), {});
    brow_rot_.assign(brows.size(), {});
    // Shared materials would tint every other face that wears them, in this scene and the next.
    for (auto& b : blush) {
        if (MeshRenderer* r = b.get())
            if (auto own = r->own_material()) blush_materials_.push_back(std::move(own));
    }
    // Starting from the bar's present fill keeps a bar that is already part full from passing for
    // a bite on the first tick.
    last_fill = fullness ? fullness->fill_amount() : 0.f;
}

// The inner max keeps the range in order even if blink_max is below blink_min.
void IdleLife::schedule_blink() { next_blink = rng_.range(blink_min, std::max(blink_min, blink_max)); }

float IdleLife::lid_closure() const {
    if (blink_at < 0) return 0;
    if (blink_at < kBlinkClose) return blink_at / kBlinkClose;
    if (blink_at < kBlinkClose + kBlinkHold) return 1;
    return clamp01(1 - (blink_at - kBlinkClose - kBlinkHold) / kBlinkOpen);
}

void IdleLife::on_frame_tick() {
    float dt = world().time().delta;
    clock += dt;
    // Either the wait or the blink runs, not both. The next wait is drawn only when a blink ends,
    // so blink_min and blink_max measure from open eyes to the next closing.
    if (blink_at < 0) {
        next_blink -= dt;
        if (next_blink <= 0) {
            blink_at = 0;
            blinks += 1;
        }
    } else {
        blink_at += dt;
        if (blink_at >= kBlinkLength) {
            blink_at = -1;
            schedule_blink();
        }
    }
    // react goes first because pose reads the timers and the eased raise and knit that it updates.
    react(dt);
    pose();
}

void IdleLife::react(float dt) {
    float fill = fullness ? fullness->fill_amount() : 0.f;
    bool bite_coming = false;
    if (SkinnedMeshRenderer* m = mouth.get()) bite_coming = blend_shape_weight(*m, mouth_shape) >= bite_open;
    // Each swallowed bite adds to the bar: pleased while there is room, wincing once there is none.
    if (fill > last_fill + 1e-4f) {
        // With overfull_at at 1, a step from 0.5 to 0.6 starts a wiggle and one from 0.9 to 1 a
        // wince. A fill that climbs over several ticks restarts the timer on each of them.
        if (fill >= overfull_at)
            wince_left = kWinceSeconds;
        else
            wiggle_left = kWiggleSeconds;
    }
    // Winces as the mouth opens, before any swallow. raise still holds the last tick's value and
    // passes 0.5 after about five frames at 60 a second; from then on the timer is no longer
    // refilled and can run out while the mouth stays open.
    if (bite_coming && raise < 0.5f && fill >= overfull_at) wince_left = kWinceSeconds;
    // Follows the bar down as well, so emptying it triggers nothing and the next rise is measured
    // from the new level.
    last_fill = fill;
    wiggle_left = std::max(0.f, wiggle_left - dt);
    wince_left = std::max(0.f, wince_left - dt);
    // Runs from 0 at full_at to 1 at overfull_at: with 0.65 and 1, a fill of 0.825 gives 0.5. The
    // comparison of the two also guards the division.
    float full = fullness && overfull_at > full_at ? clamp01((fill - full_at) / (overfull_at - full_at)) : 0.f;
    raise = ease_to(raise, bite_coming ? 1.f : 0.f, dt);
    // A wince knits the brows fully whatever the fill; otherwise they follow fullness.
    knit = ease_to(knit, wince_left > 0 ? 1.f : full, dt);
    if (fullness && !blush_materials_.empty()) {
        // The tint grows from an empty bar, not from full_at. An overfull_at of 0 would divide by
        // zero, so it counts as fully blushed.
        Color c = lerp(blush_empty, blush_full, overfull_at > 0 ? clamp01(fill / overfull_at) : 1.f);
        for (auto& m : blush_materials_) m->color = c;
    }
}

void IdleLife::pose() {
    // Starts at 0, reaches 1 half-way through the period (1.8 of 3.6 seconds) and returns to 0. A
    // period of 0 or less turns breathing off.
    float breathing = breath_period > 0 ? 0.5f - 0.5f * std::cos(kTau * clock / breath_period) : 0.f;
    float wincing = wince_left / kWinceSeconds;
    if (Object* c = chest.get()) {
        float swell = breath * breathing;
        // At the top of a breath of 0.03 the height grows by 3% and the sides by 1.5%. The wince
        // presses only the height, by 6% at its start with wince at 0.06.
        lay_scale(c, chest_scale_, {1 + swell * 0.5f, (1 + swell) * (1 - wince * wincing), 1 + swell * 0.5f});
    }
    if (Object* b = body.get()) {
        lay_position(b, body_pos_, {0, breath_rise * breathing, 0});
        float side = sway_period > 0 ? std::sin(kTau * clock / sway_period) : 0.f;
        // The nod's period is 1.37 times the sway's, so the two drift against each other and the
        // body does not retrace one short loop.
        float nod = sway_period > 0 ? std::sin(kTau * clock / (sway_period * 1.37f)) : 0.f;
        float since = kWiggleSeconds - wiggle_left;
        // since counts up as wiggle_left counts down, so the sine starts from zero. Its swing
        // shrinks in a straight line to nothing, so the body does not snap back when the timer
        // ends.
        float shimmy = wiggle_left > 0 ? wiggle * std::sin(kTau * 3.5f * since) * (wiggle_left / kWiggleSeconds) : 0.f;
        lay_rotation(b, body_rot_, {sway * 0.4f * nod - 4 * wincing, shimmy, sway * side + shimmy * 0.5f});
    }
    // A wince squeezes the eyes; lids part-way closed would already hide them.
    float blink = lid_closure();
    // Eyes without lids take the larger of blink and wince, not the sum. A full blink leaves them
    // 0.1 of their height, the strongest wince 0.415.
    float squeeze = std::max(lids ? 0.f : blink, 0.65f * wincing);
    if (SkinnedMeshRenderer* l = lids.get())
        for (size_t i = 0; i < lid_shapes.size(); ++i) {
            // A shape name the mesh lacks gives a negative index and is passed over.
            int index = blend_shape_index(*l, lid_shapes[i]);
            if (index >= 0) lay_weight(*l, index, lid_weights_[i], 100 * blink);
        }
    for (size_t i = 0; i < eyes.size(); ++i)
        if (Object* e = eyes[i].get()) lay_scale(e, eye_scales_[i], {1, 1 - 0.9f * squeeze, 1});
    for (size_t i = 0; i < brows.size(); ++i) {
        Object* b = brows[i].get();
        if (!b) continue;
        // This call must come before the turn below, which reads the base it stores: the resting x
        // tells left from right, free of this layer's own offset. Knitting takes back up to half
        // of the raise.
        lay_position(b, brow_pos_[i], {0, brow_raise * (raise - 0.5f * knit), 0});
        // The inner ends come down: the left brow turns one way, the right the other.
        float inward = brow_pos_[i].base.x < 0 ? -1.f : 1.f;
        lay_rotation(b, brow_rot_[i], {0, 0, inward * brow_knit * knit});
    }
}

// ---- the talking face ----

void VoiceLineFace::on_start() {
    mouth_weights_.assign(mouths.size(), {});
    mouth_scales_.assign(mouth_objects.size(), {});
    if (Object* b = bubble.get(); b && !playing_line()) b->set_active(false);
}

// A line not playing at the last tick wins at once, then the one in speaking, then the first
// found. If B starts over A, B is returned and kept; when B ends, A is picked up again. Lines are
// told apart by name, so two with the same name count as one.
Object* VoiceLineFace::playing_line() const {
    // The line that began last is the one being said; one still going is kept until then.
    Object* kept = nullptr;
    Object* first = nullptr;
    for (auto& parent : lines) {
        Object* p = parent.get();
        if (!p) continue;
        for (size_t i = 0; i < p->child_count(); ++i) {
            Object* line = p->child(i);
            auto* a = line->get_component<AudioSource>();
            if (!a || !a->is_playing()) continue;
            bool was = std::find(was_playing_.begin(), was_playing_.end(), line->name()) != was_playing_.end();
            if (!was) return line;
            if (line->name() == speaking) kept = line;
            if (!first) first = line;
        }
    }
    return kept ? kept : first;
}

std::string VoiceLineFace::words_for(const std::string& line) const {
    // Stops at the shorter list, so a name without a text gives no words. With duplicate names the
    // first wins.
    for (size_t i = 0; i < line_names.size() && i < line_texts.size(); ++i)
        if (line_names[i] == line) return line_texts[i];
    return {};
}

void VoiceLineFace::on_frame_tick() {
    // Must be asked before was_playing_ is rebuilt below, or a line that has just begun would
    // already look like an old one.
    Object* line = playing_line();
    was_playing_.clear();
    for (auto& parent : lines)
        if (Object* p = parent.get())
            for (size_t i = 0; i < p->child_count(); ++i)
                if (auto* a = p->child(i)->get_component<AudioSource>(); a && a->is_playing())
                    was_playing_.push_back(p->child(i)->name());
    std::string now = line ? line->name() : std::string();
    if (now != speaking) {
        speaking = now;
        // Starting from 0 makes each new line begin with the mouth at rest.
        talk_time = 0;
        std::string words = words_for(now);
        if (Text* t = bubble_text.get()) t->text = words;
        if (Object* b = bubble.get()) b->set_active(!words.empty());
    }
    // The sound runs on the player's clock, so the lips do too.
    if (line) talk_time += world().time().unscaled_delta;
    // The absolute value turns each half wave into one opening, so pi gives exactly `syllables`
    // openings a second: at 6, the first peak comes after 1/12 of a second.
    float open = line ? std::abs(std::sin(3.14159265f * syllables * talk_time)) : 0.f;
    for (size_t i = 0; i < mouths.size(); ++i)
        if (SkinnedMeshRenderer* m = mouths[i].get())
            lay_weight(*m, mouth_shape, mouth_weights_[i], mouth_rest + (mouth_open - mouth_rest) * open);
    // At half open with a rest of 0.3, the height is 0.65 of the base scale.
    for (size_t i = 0; i < mouth_objects.size(); ++i)
        if (Object* m = mouth_objects[i].get())
            lay_scale(m, mouth_scales_[i], {1, mouth_object_rest + (1 - mouth_object_rest) * open, 1});
}

void register_IdleLife() {
    using L = IdleLife;
    registry()
        .add<L>("IdleLife")
        .field("chest", &L::chest)
        .field("body", &L::body)
        .field("breath", &L::breath)
        .field("breath_rise", &L::breath_rise)
        .field("breath_period", &L::breath_period)
        .field("sway", &L::sway)
        .field("sway_period", &L::sway_period)
        .field("lids", &L::lids)
        .field("lid_shapes", &L::lid_shapes)
        .field("eyes", &L::eyes)
        .field("blink_min", &L::blink_min)
        .field("blink_max", &L::blink_max)
        .field("seed", &L::seed)
        .field("fullness", &L::fullness)
        .field("mouth", &L::mouth)
        .field("mouth_shape", &L::mouth_shape)
        .field("bite_open", &L::bite_open)
        .field("full_at", &L::full_at)
        .field("overfull_at", &L::overfull_at)
        .field("brows", &L::brows)
        .field("brow_raise", &L::brow_raise)
        .field("brow_knit", &L::brow_knit)
        .field("blush", &L::blush)
        .field("blush_empty", &L::blush_empty)
        .field("blush_full", &L::blush_full)
        .field("wiggle", &L::wiggle)
        .field("wince", &L::wince)
        .state("blinks", &L::blinks)
        .state("blink_at", &L::blink_at)
        .state("wiggle_left", &L::wiggle_left)
        .state("wince_left", &L::wince_left)
        .state("raise", &L::raise)
        .state("knit", &L::knit)
        .error_check([](const L& l, std::vector<std::string>& e) {
            if (l.blink_min <= 0 || l.blink_max < l.blink_min)
                e.push_back("blink_min, blink_max: the time between blinks needs 0 < blink_min <= blink_max");
            if (l.lids && l.lid_shapes.empty())
                e.push_back("lid_shapes: lids given without the shapes that close them");
            // pose skips an unknown shape without a word, so a misspelt name is reported here.
            if (l.lids)
                for (auto& s : l.lid_shapes)
                    if (blend_shape_index(*l.lids.get(), s) < 0)
                        e.push_back("lid_shapes: the lids' mesh has no shape \"" + s + "\"");
        });
}

void register_VoiceLineFace() {
    using V = VoiceLineFace;
    registry()
        .add<V>("VoiceLineFace")
        .field("lines", &V::lines)
        .field("line_names", &V::line_names)
        .field("line_texts", &V::line_texts)
        .field("mouths", &V::mouths)
        .field("mouth_shape", &V::mouth_shape)
        .field("mouth_rest", &V::mouth_rest)
        .field("mouth_open", &V::mouth_open)
        .field("mouth_objects", &V::mouth_objects)
        .field("mouth_object_rest", &V::mouth_object_rest)
        .field("syllables", &V::syllables)
        .field("bubble", &V::bubble)
        .field("bubble_text", &V::bubble_text)
        .state("speaking", &V::speaking)
        .error_check([](const V& v, std::vector<std::string>& e) {
            // words_for would quietly leave the unpaired entries out.
            if (v.line_names.size() != v.line_texts.size())
                e.push_back("line_names, line_texts: one text for each line name");
            if (v.lines.empty()) e.push_back("lines: no voice lines to follow");
            if (v.mouth_shape < 0) e.push_back("mouth_shape: a shape index, 0 or more");
        });
}

}  // namespace morsel::game
