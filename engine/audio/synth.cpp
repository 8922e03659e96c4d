// The synthesiser (see synth.hpp). Every sample comes from + - * / on floats and doubles, the
// sine table and the series in detsound.hpp, so the output is the same on every machine.
#include "engine/audio/synth.hpp"

#include <algorithm>

#include "engine/audio/detsound.hpp"

namespace morsel::audio {

// Turns a recipe or a piece of music into a finished clip of float samples. A recipe's layers,
// with babble first turned into layers of its own, go through render_layer, which makes the
// repeats, and render_one, which adds each copy to a shared buffer block by block; music takes the
// same path once per note and instrument layer, into a buffer that wraps. The room comes next and
// finish last, since it sets the final peak. Randomness is seeded from the clip's name. The sine
// table, built on first use, is the only state kept between calls.
const SineTable& sine_table() {
    static const SineTable t;
    return t;
}

// The linear peak a clip of this kind is brought to at level 0; finish multiplies it by the
// level's gain. An effect at -6 dB ends near 0.7 * 0.5 = 0.35, where music at level 0 sits.
double kind_peak(Kind k) {
    switch (k) {
        case Kind::effect: return 0.7;
        case Kind::voice: return 0.55;
        case Kind::music: return 0.35;
    }
    return 0.5;
}

namespace {

// One full cycle of a 32-bit phase. Unsigned overflow wraps a phase into the next cycle, so the
// oscillators need no check for it.
constexpr double kTwo32 = 4294967296.0;
constexpr int kBlock = 32;  // sweeps and filter coefficients move every kBlock samples

// Where a layer adds its samples: a one-shot stops at the end, a music loop wraps.
struct Target {
    float* data;
    int64_t size;
    bool wrap;
};

struct Svf {
    double a1 = 0, a2 = 0, a3 = 0, k = 1.4, ic1 = 0, ic2 = 0;
    // No real cutoff is -1, so the first call to set() always computes the coefficients.
    double last = -1;
    void set(double cutoff, double q, int rate) {
        // Only the cutoff is compared, so one filter must keep the same q and rate for its whole
        // life.
        if (cutoff == last) return;
        last = cutoff;
        // tan(pi fc / fs) from the sine table: a half cycle of phase is pi.
        uint32_t ph = static_cast<uint32_t>(std::clamp(cutoff, 10.0, rate * 0.45) / rate * 2147483648.0);
        const SineTable& t = sine_table();
        // A quarter cycle (1 << 30) ahead of the sine is the cosine, so this is sin / cos = tan.
        // The clamp to 0.45 of the rate keeps the angle under a quarter cycle, where the cosine
        // would reach zero.
        double g = static_cast<double>(t.at(ph)) / t.at(ph + (1u << 30));
        k = 1 / std::max(q, 0.1);
        a1 = 1 / (1 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    template <FilterType T>
    double run(double v0) {
        // v1 is the band-pass output and v2 the low-pass; the high-pass is what remains of the
        // input after both. ic1 and ic2 carry the state to the next sample, so samples must be run
        // in order and each signal needs its own Svf.
        double v3 = v0 - ic2, v1 = a1 * ic1 + a2 * v3, v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        if constexpr (T == FilterType::lowpass) return v2;
        if constexpr (T == FilterType::bandpass) return v1;
        if constexpr (T == FilterType::highpass) return v0 - k * v1 - v2;
        return v0;
    }
    template <FilterType T>
    void block(double* buf, int m) {
        for (int i = 0; i < m; ++i) buf[i] = run<T>(buf[i]);
    }
    // Picks the type once a block, so the loop over samples has no branch on it.
    void block(double* buf, int m, FilterType t) {
        switch (t) {
            case FilterType::lowpass: block<FilterType::lowpass>(buf, m); break;
            case FilterType::bandpass: block<FilterType::bandpass>(buf, m); break;
            case FilterType::highpass: block<FilterType::highpass>(buf, m); break;
            case FilterType::none: break;
        }
    }
};

// Rounds off a waveform's jump to soften aliasing; `t` is the phase in 0..1 and `dt` the phase
// step a sample. Only the samples next to the jump change: a saw at phase 0 would be -1, the
// correction is -1, and subtracting it gives 0, the middle of the jump. With dt 0 neither branch
// is taken, so nothing is divided by zero.
double poly_blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}

// A sweep's position at u in 0..1: exponential between two positive ends, else straight.
struct SweepAt {
    double from, to, log_ratio;
    bool expo;
    explicit SweepAt(const Sweep& s)
        : from(s.from), to(s.to), log_ratio(0), expo(s.from != s.to && s.from > 0 && s.to > 0) {
        if (expo) log_ratio = det_log2(s.to / s.from);
    }
    // From 200 to 800 the middle is 400, one octave from each end, where a straight line would
    // give 500.
    double at(double u) const { return expo ? from * det_exp2(log_ratio * u) : from + (to - from) * u; }
};

// One copy of a layer: `t0` the seconds it starts at, `avail` the seconds it may last. Made a
// block at a time: the oscillator, then the filter, then the envelope into the output.
void render_one(const Layer& L, double t0, double avail, double pitch, double gain, uint64_t seed, int rate,
                Target out) {
    // A negative duration fills the time available after the layer's own start.
    double dur = L.duration < 0 ? avail - L.start : L.duration;
    int64_t n = static_cast<int64_t>(dur * rate);
    int64_t s0 = static_cast<int64_t>((t0 + L.start) * rate);
    // A one-shot that begins past the end is dropped. In a wrapping target the start is taken
    // modulo the size further down instead.
    if (n <= 0 || (!out.wrap && s0 >= out.size)) return;
    const SineTable& sine = sine_table();
    Noise rng(seed);
    Svf svf, svf2;
    SweepAt freq(L.freq), cutoff(L.cutoff);
    bool noisy = L.wave == Wave::noise || L.wave == Wave::crackle;
    // The shift leaves 24 bits of a 32-bit phase, so the oscillator starts less than 1/256 of a
    // cycle in, close to zero but different from copy to copy.
    uint32_t phase = static_cast<uint32_t>(seed >> 40), vib_phase = 0, trem_phase = 0;
    uint32_t vib_inc = static_cast<uint32_t>(L.vibrato_rate / rate * kTwo32);
    uint32_t trem_inc = static_cast<uint32_t>(L.tremolo_rate / rate * kTwo32);
    double level = 1, pop = 0;
    // The factor for one sample. After L.decay seconds the level has fallen to 2^-1.4427, about
    // 0.37. Without a decay the factor is 1 and the level holds.
    double decay_k = L.decay > 0 ? det_exp2(-1.44269504088896340736 / (L.decay * rate)) : 1;
    // At least one sample, as is the release, because both lengths are divided by.
    int64_t attack_n = std::max<int64_t>(1, static_cast<int64_t>(L.attack * rate));
    int64_t hold_end = attack_n + static_cast<int64_t>(L.hold * rate);
    int64_t release_n = std::max<int64_t>(1, static_cast<int64_t>(L.release * rate));
    // A density in pops a second becomes a chance per sample: 441 at a rate of 44100 is 1 in 100.
    double pop_p = L.density / rate, amp = L.gain * gain;
    int64_t at = out.wrap ? s0 % out.size : s0;
    double buf[kBlock], dpow[kBlock + 1];
    // One entry more than a block has samples, because a block that decays throughout uses the
    // powers 1 to kBlock.
    dpow[0] = 1;
    for (int i = 1; i <= kBlock; ++i) dpow[i] = dpow[i - 1] * decay_k;
    double inv_attack = 1.0 / static_cast<double>(attack_n);
    for (int64_t b0 = 0; b0 < n; b0 += kBlock) {
        int m = static_cast<int>(std::min<int64_t>(kBlock, n - b0));
        // Taken at the block's start and held for the block, so a sweep moves in small steps and
        // stops just short of its end value.
        double u = static_cast<double>(b0) / static_cast<double>(n);
        double f = freq.at(u) * pitch;
        if (L.vibrato_depth > 0) f *= semitones(L.vibrato_depth * sine.at(vib_phase));
        // Moves on by a whole block, since the vibrato is read once a block; the tremolo below
        // moves sample by sample.
        vib_phase += vib_inc * kBlock;
        // Kept under half the sample rate: a pitch swept or stepped too high stays at the limit
        // and does not fold back as a lower tone.
        double inc = std::clamp(f / rate, 0.0, 0.49);
        uint32_t iinc = static_cast<uint32_t>(inc * kTwo32);
        switch (L.wave) {
            case Wave::sine:
                for (int i = 0; i < m; ++i, phase += iinc) buf[i] = sine.at(phase);
                break;
            case Wave::triangle:
                for (int i = 0; i < m; ++i, phase += iinc) {
                    double p = phase * (1 / kTwo32);
                    buf[i] = 4 * (p < 0.5 ? p : 1 - p) - 1;
                }
                break;
            case Wave::saw:
                for (int i = 0; i < m; ++i, phase += iinc) {
                    double p = phase * (1 / kTwo32);
                    buf[i] = 2 * p - 1 - poly_blep(p, inc);
                }
                break;
            case Wave::square:
                for (int i = 0; i < m; ++i, phase += iinc) {
                    // `q` is the phase half a cycle on, measured from the square's falling edge at
                    // 0.5. That jump goes the other way, so its correction is subtracted.
                    double p = phase * (1 / kTwo32), q = p + 0.5 < 1 ? p + 0.5 : p - 0.5;
                    buf[i] = (p < 0.5 ? 1 : -1) + poly_blep(p, inc) - poly_blep(q, inc);
                }
                break;
            case Wave::noise:
                for (int i = 0; i < m; ++i) buf[i] = rng.next();
                break;
            case Wave::crackle:
                for (int i = 0; i < m; ++i) {
                    // A hit sets a new loudness, which then shrinks by 0.82 a sample: after ten
                    // samples about 0.14 of it is left, so each hit is a short tick of noise.
                    if (rng.unit() < pop_p) pop = 0.3 + 0.7 * rng.unit();
                    buf[i] = pop * rng.next();
                    pop *= 0.82;
                }
                break;
        }
        if (L.formant2 > 0) {
            // With a second formant the first filter is a band-pass whatever L.filter says. Reader
            // accepts no key for this; babble_layers sets it.
            svf.set(cutoff.at(u) * (noisy ? 1 : pitch), L.q, rate);
            svf2.set(L.formant2, L.formant2_q, rate);
            // Both formants in one pass: two independent filters keep the core busy.
            for (int i = 0; i < m; ++i)
                buf[i] =
                    svf.run<FilterType::bandpass>(buf[i]) + L.formant2_gain * svf2.run<FilterType::bandpass>(buf[i]);
        } else if (L.filter != FilterType::none) {
            svf.set(cutoff.at(u) * (noisy ? 1 : pitch), L.q, rate);
            svf.block(buf, m, L.filter);
        }
        // The envelope: a linear attack, a hold, then decay_k a sample (its powers in dpow, so
        // the block needs no chain of multiplies), the tremolo, and the release at the end.
        int64_t decaying_from = std::max(b0, hold_end);
        for (int i = 0; i < m; ++i) {
            int64_t k = b0 + i;
            // The attack starts at exactly 0. `level` holds the decay up to the start of this
            // block and dpow adds the part inside it. With hold_end at 40, the block from 32 gives
            // sample 40 the first power and sample 63 the 24th.
            double env = k < attack_n   ? static_cast<double>(k) * inv_attack
                         : k < hold_end ? 1.0
                                        : level * dpow[k - decaying_from + 1];
            buf[i] *= env * amp;
        }
        // Carries the decay into the next block. In the same example level takes the 24th power
        // (64 - 40), so sample 64 goes on with the 25th and there is no step between blocks.
        if (b0 + m > hold_end) level *= dpow[b0 + m - decaying_from];
        // The release multiplies whatever the envelope has reached, so it may overlap the attack
        // or the decay. It falls to 1 / release_n on the last sample.
        if (n - (b0 + m) < release_n)
            for (int i = 0; i < m; ++i) {
                int64_t left = n - (b0 + i);
                if (left < release_n) buf[i] *= static_cast<double>(left) / static_cast<double>(release_n);
            }
        if (L.tremolo_depth > 0)
            for (int i = 0; i < m; ++i, trem_phase += trem_inc)
                buf[i] *= 1 - L.tremolo_depth * (0.5 + 0.5 * sine.at(trem_phase));
        // Copies in runs that stop at the target's end. A wrapping target goes on from its start,
        // so a note's tail lands on the beginning of the loop; samples are added, so layers and
        // notes mix.
        for (int i = 0; i < m;) {
            if (at >= out.size) {
                if (!out.wrap) return;
                at -= out.size;
            }
            int run = static_cast<int>(std::min<int64_t>(m - i, out.size - at));
            float* o = out.data + at;
            for (int j = 0; j < run; ++j) o[j] += static_cast<float>(buf[i + j]);
            i += run;
            at += run;
        }
        if (level < 1e-4) return;  // decayed past hearing (-80 dB)
    }
}

void render_layer(const Layer& L, double t0, double avail, double pitch, uint64_t seed, int rate, Target out) {
    // A generator apart from the one in render_one, so the jitter draws use up none of the numbers
    // that make the noise. At jitter 0 the three offsets are neutral: no shift, no semitones and a
    // gain factor of 1.
    Noise jit(seed ^ 0x9e3779b97f4a7c15ULL);
    double g = 1;
    for (int r = 0; r < std::max(1, L.repeat); ++r) {
        double dt = L.jitter * L.every * (jit.unit() - 0.5);
        double dp = L.jitter * 0.6 * jit.next();  // semitones
        double dg = 1 - L.jitter * 0.5 * jit.unit();
        // Jitter may not move a copy to before the layer's own time.
        double start = std::max(0.0, r * L.every + dt);
        // Pitch steps count from the base: with a step of 2 the third copy is 4 semitones up.
        // Taking `start` off the available time makes open-ended copies stop at the same moment,
        // and the seed offset gives each copy its own noise.
        render_one(L, t0 + start, avail - start, pitch * semitones(r * L.pitch_step + dp), g * dg,
                   seed + static_cast<uint64_t>(r) * 7919, rate, out);
        g *= L.gain_step;
    }
}

// A short room: four damped combs into two all-passes, as Schroeder drew it.
class RoomVerb {
public:
    RoomVerb(const Room& r, int rate) : room_(r) {
        static constexpr int kComb[4] = {1116, 1188, 1277, 1356}, kAll[2] = {556, 441};
        // Delay lengths are given for 44100 samples a second and scaled to the actual rate. The
        // size shortens the combs to 35% at its smallest but leaves the all-passes alone.
        double scale = (0.35 + 0.65 * std::clamp(r.size, 0.0, 1.0)) * rate / 44100.0;
        for (int i = 0; i < 4; ++i) comb_[i].buf.assign(static_cast<size_t>(kComb[i] * scale) + 1, 0.f);
        for (int i = 0; i < 2; ++i) all_[i].buf.assign(static_cast<size_t>(kAll[i] * rate / 44100.0) + 1, 0.f);
        // From 0.7 to 0.95, always below 1, so the echoes die away.
        feedback_ = 0.7 + 0.25 * std::clamp(r.size, 0.0, 1.0);
    }
    // Runs x[from..] through the room; `out_wet` gets the wet signal of all of x.
    void run(std::vector<float>& x, std::vector<float>& out_wet, size_t from = 0) {
        out_wet.resize(x.size());
        float damp = static_cast<float>(std::clamp(room_.damp, 0.0, 0.95)), fb = static_cast<float>(feedback_);
        for (size_t i = from; i < x.size();) {
            // A stretch in which no delay line wraps, so the inner loop has no checks.
            size_t run = x.size() - i;
            // Each position is below its buffer's size, since it returns to 0 on reaching it, so a
            // stretch is at least one sample and the loop moves on.
            for (auto& c : comb_) run = std::min(run, c.buf.size() - c.pos);
            for (auto& a : all_) run = std::min(run, a.buf.size() - a.pos);
            float* c0 = comb_[0].buf.data() + comb_[0].pos;
            float* c1 = comb_[1].buf.data() + comb_[1].pos;
            float* c2 = comb_[2].buf.data() + comb_[2].pos;
            float* c3 = comb_[3].buf.data() + comb_[3].pos;
            float* a0 = all_[0].buf.data() + all_[0].pos;
            float* a1 = all_[1].buf.data() + all_[1].pos;
            float l0 = comb_[0].low, l1 = comb_[1].low, l2 = comb_[2].low, l3 = comb_[3].low;
            for (size_t j = 0; j < run; ++j) {
                float in = x[i + j] * 0.25f;
                float y0 = c0[j], y1 = c1[j], y2 = c2[j], y3 = c3[j];
                // A low-pass in the feedback path: the higher the damping, the more of the old
                // value stays and the faster the treble dies. What leaves the comb is the undamped
                // y0.
                l0 = y0 + (l0 - y0) * damp;
                l1 = y1 + (l1 - y1) * damp;
                l2 = y2 + (l2 - y2) * damp;
                l3 = y3 + (l3 - y3) * damp;
                c0[j] = in + l0 * fb;
                c1[j] = in + l1 * fb;
                c2[j] = in + l2 * fb;
                c3[j] = in + l3 * fb;
                float wet = y0 + y1 + y2 + y3;
                float b = a0[j], y = b - wet * 0.5f;
                a0[j] = wet + b * 0.5f;
                wet = y;
                b = a1[j];
                y = b - wet * 0.5f;
                a1[j] = wet + b * 0.5f;
                out_wet[i + j] = y;
            }
            // Puts the filter state back. With the positions it lasts beyond this call, which lets
            // apply_room fill the room in one run and use it in the next.
            comb_[0].low = l0, comb_[1].low = l1, comb_[2].low = l2, comb_[3].low = l3;
            for (auto& c : comb_)
                if ((c.pos += run) == c.buf.size()) c.pos = 0;
            for (auto& a : all_)
                if ((a.pos += run) == a.buf.size()) a.pos = 0;
            i += run;
        }
    }
    // Seconds for the longest comb to fall by 60 dB.
    double tail_seconds(int rate) const {
        double per_pass = -20 * det_log2(feedback_) * 0.30102999566398119521;  // dB lost a round
        // At size 0 and a rate of 44100 the comb is 475 samples and loses about 3.1 dB a round,
        // which gives some 0.21 seconds. Damping is left out of the sum.
        return static_cast<double>(comb_[3].buf.size()) / rate * 60 / per_pass;
    }

private:
    struct Line {
        std::vector<float> buf;
        size_t pos = 0;
        float low = 0;
    };
    Room room_;
    Line comb_[4], all_[2];
    double feedback_;
};

void apply_room(std::vector<float>& x, const Room& r, int rate, bool loop) {
    if (r.mix <= 0) return;
    RoomVerb verb(r, rate);
    std::vector<float> wet;
    // A loop's end goes round first and fills the room, so the join is steady: as much of it as
    // the room takes to fall by 60 dB.
    if (loop) verb.run(x, wet, x.size() - std::min(x.size(), static_cast<size_t>(verb.tail_seconds(rate) * rate)));
    // Uses the same RoomVerb, so for a loop the lines are already full; this pass writes `wet`
    // again from the first sample.
    verb.run(x, wet);
    float mix = static_cast<float>(r.mix);
    // The wet signal is added and the dry one is not turned down, so the peak can grow; finish
    // brings it back afterwards.
    for (size_t i = 0; i < x.size(); ++i) x[i] += wet[i] * mix;
}

// The peak to `target`; an all-silent clip stays silent.
void normalise(std::vector<float>& x, double target) {
    float peak = 0;
    for (float v : x) peak = std::max(peak, v < 0 ? -v : v);
    // Avoids dividing by zero when there is no sound.
    if (peak <= 0) return;
    float g = static_cast<float>(target / peak);
    for (float& v : x) v *= g;
}

// 10^(db / 20) written as a power of two: 20 dB gives 10 and -40 dB gives 0.01.
double db_gain(double db) { return det_exp2(db / 20 * 3.32192809488736234787); }

void finish(Clip& c, double level, int rate) {
    std::vector<float>& x = c.samples;
    double sums[4] = {0, 0, 0, 0};  // four sums, so the adds do not wait on each other
    float peak = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sums[i & 3] += x[i];
        peak = std::max(peak, x[i] < 0 ? -x[i] : x[i]);
    }
    double mean = (sums[0] + sums[1] + sums[2] + sums[3]) / static_cast<double>(std::max<size_t>(1, x.size()));
    if (c.loop) {
        // A loop only has its average taken off. The same shift everywhere leaves the join as it
        // was, while the filter and fades used for a one-shot would make it audible.
        for (float& v : x) v -= static_cast<float>(mean);
    } else {
        // A gentle high-pass takes out an offset worth the name; then a few milliseconds of fade
        // at each end.
        float prev_in = 0, prev_out = 0, r = 1 - static_cast<float>(2 * render::kPi * 20.0 / rate);
        if ((mean < 0 ? -mean : mean) > 1e-4 * peak)
            for (float& v : x) {
                float y = v - prev_in + r * prev_out;
                prev_in = v;
                prev_out = y;
                v = y;
            }
        // Five milliseconds, 220 samples at 44100. The limit of half the clip keeps the two fades
        // from overlapping in a very short one.
        size_t fade = std::min(x.size() / 2, static_cast<size_t>(rate / 200));
        for (size_t i = 0; i < fade; ++i) {
            // Starts at 0, so the clip's first and last samples are exactly silent and do not
            // click.
            float g = static_cast<float>(i) / static_cast<float>(fade);
            x[i] *= g;
            x[x.size() - 1 - i] *= g;
        }
    }
    // Last, because the offset removal and the fades change the peak.
    normalise(x, kind_peak(c.kind) * db_gain(level));
}

struct Vowel {
    double f1, f2;
};
constexpr Vowel kVowels[] = {{800, 1250}, {500, 1850}, {330, 2300}, {520, 900}, {370, 820}, {650, 1650}};

// A line of friendly babble as layers: each syllable a buzz through two formants, some with a
// soft consonant, following the line's pitch contour.
std::vector<Layer> babble_layers(const Babble& b, double length, uint64_t seed) {
    std::vector<Layer> out;
    Noise rng(seed);
    // Rounded to whole syllables that share the length evenly: 1.5 seconds at 5 a second is 7.5,
    // so 8 slots of 0.1875 seconds.
    int n = std::max(1, static_cast<int>(length * b.syllables + 0.5));
    double slot = length / n;
    auto contour_at = [&](double u) {
        if (b.contour.size() < 2) return b.contour.empty() ? 0.0 : b.contour[0];
        double x = u * static_cast<double>(b.contour.size() - 1);
        // Stops at the last segment, so u = 1 reads its end and not a point past it. With a
        // contour of 0, 4, 2 and u = 0.75, x is 1.5 and the result is 3, halfway from 4 to 2.
        size_t i = std::min(static_cast<size_t>(x), b.contour.size() - 2);
        double f = x - static_cast<double>(i);
        return b.contour[i] + (b.contour[i + 1] - b.contour[i]) * f;
    };
    for (int s = 0; s < n; ++s) {
        // Each draw moves the generator on, so adding, removing or reordering draws in this loop
        // changes the babble of existing clips.
        double t = s * slot + slot * 0.08 * rng.unit();
        // A hummed syllable lasts longer than its slot and runs into the next; a spoken one
        // usually leaves a gap.
        double d = slot * (b.hum ? 1.15 : 0.62 + 0.3 * rng.unit());
        if (t + d > length - 0.01) d = length - 0.01 - t;
        if (d < 0.03) continue;
        if (!b.hum && s > 0 && s % 4 == 3 && rng.unit() < 0.5) continue;  // a breath between words
        double st0 = contour_at((t + 0.001) / length), st1 = contour_at(std::min(1.0, (t + d) / length));
        // The start strays a little from the contour and the end lies 0.4 semitones under it, so
        // syllables tend to droop.
        double f0 = b.pitch * semitones(st0 + 0.5 * rng.next()), f1 = b.pitch * semitones(st1 - 0.4);
        if (b.hum) {
            // The fundamental and two quieter harmonics, with no formants.
            for (int h = 1; h <= 3; ++h) {
                Layer l;
                l.wave = Wave::sine;
                l.freq = {f0 * h, f1 * h};
                l.start = t;
                l.duration = d;
                l.attack = 0.04;
                l.release = 0.06;
                l.gain = h == 1 ? 0.8 : h == 2 ? 0.22 : 0.08;
                l.vibrato_rate = 5.5;
                l.vibrato_depth = 0.25;
                out.push_back(l);
            }
            continue;
        }
        const Vowel& v = kVowels[rng.next_u32() % std::size(kVowels)];
        Layer l;
        l.wave = Wave::saw;
        l.freq = {f0, f1};
        l.start = t;
        l.duration = d;
        l.attack = 0.018;
        l.release = 0.05;
        l.filter = FilterType::bandpass;
        l.cutoff = {v.f1 * b.brightness, v.f1 * b.brightness};
        l.q = 5;
        l.formant2 = v.f2 * b.brightness;
        l.formant2_gain = 0.55;
        out.push_back(l);
        if (rng.unit() < 0.55) {
            Layer c;
            c.wave = Wave::noise;
            c.start = t;
            c.duration = 0.03;
            c.attack = 0.003;
            c.release = 0.02;
            c.filter = FilterType::highpass;
            c.cutoff = {3500 * b.brightness, 2500 * b.brightness};
            c.gain = 0.12;
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

Clip render(const std::string& name, const Recipe& r, int rate) {
    Clip c{name, r.kind, r.loop, r.rise, r.rise_within, {}};
    int64_t n = std::max<int64_t>(1, static_cast<int64_t>(r.length * rate));
    // A loop is made longer and its overhang folded back over its start, so the join is smooth.
    int64_t over = r.loop ? std::min<int64_t>(n / 2, rate / 4) : 0;
    std::vector<float> buf(static_cast<size_t>(n + over), 0.f);
    uint64_t seed = hash_name(name);
    // Includes a loop's overhang, so open-ended layers sound on into the part that is folded back.
    double avail = static_cast<double>(n + over) / rate;
    std::vector<Layer> layers = r.layers;
    if (r.babble) {
        auto b = babble_layers(*r.babble, r.length, seed);
        layers.insert(layers.end(), b.begin(), b.end());
    }
    Target t{buf.data(), static_cast<int64_t>(buf.size()), false};
    for (size_t i = 0; i < layers.size(); ++i) render_layer(layers[i], 0, avail, 1, seed + i * 104729, rate, t);
    // Not treated as a loop here, even if the recipe is one: the room rings on into the overhang,
    // and the fold below carries that to the start.
    apply_room(buf, r.room, rate, false);
    if (over > 0) {
        const SineTable& sine = sine_table();
        for (int64_t i = 0; i < over; ++i) {
            // Equal power: the two ends are unrelated noise more often than not.
            uint32_t ph = static_cast<uint32_t>(static_cast<double>(i) / static_cast<double>(over) * (kTwo32 / 4));
            // Sine and cosine of the same angle, whose squares add up to 1. At i = 0 the new first
            // sample is exactly buf[n], the one that followed buf[n - 1], so playback passes from
            // the end to the start without a jump.
            float in = sine.at(ph), out = sine.at(ph + (1u << 30));
            buf[static_cast<size_t>(i)] = buf[static_cast<size_t>(i)] * in + buf[static_cast<size_t>(n + i)] * out;
        }
        buf.resize(static_cast<size_t>(n));
    }
    c.samples = std::move(buf);
    finish(c, r.level, rate);
    return c;
}

Clip render(const std::string& name, const Music& m, int rate) {
    Clip c{name, Kind::music, true, 0, 0, {}};
    // Rounded to whole samples so that all steps are equally long and the loop is an exact number
    // of them. At tempo 120 with 4 steps a beat and a rate of 44100, 5512.5 becomes 5513.
    int64_t step = std::max<int64_t>(1, static_cast<int64_t>(60.0 * rate / (m.tempo * m.steps_per_beat) + 0.5));
    int64_t n = step * m.steps;
    std::vector<float> buf(static_cast<size_t>(n), 0.f);
    // Wraps, so a note that rings past the last step sounds on over the first, as it will when the
    // loop repeats.
    Target t{buf.data(), n, true};
    double step_s = static_cast<double>(step) / rate;
    uint64_t seed = hash_name(name);
    for (size_t ti = 0; ti < m.tracks.size(); ++ti) {
        const Track& tr = m.tracks[ti];
        auto inst = m.instruments.find(tr.instrument);
        // Reader keeps a track whose instrument it could not find, so such a track is passed over
        // here.
        if (inst == m.instruments.end()) continue;
        for (size_t s = 0; s < tr.steps.size(); ++s) {
            int note = tr.steps[s];
            // The lowest note note_number can return is 11, so no real note is lost to this test.
            if (note < 0) continue;
            // The note's own step plus the holds after it: "C4 - - ." lasts three. Holds are not
            // followed across the loop's join.
            size_t len = 1;
            while (s + len < tr.steps.size() && tr.steps[s + len] == Track::kHold) ++len;
            // Note 69 is A4 at 440 Hz; C4, note 60, is nine semitones lower at about 261.6 Hz.
            double hz = 440 * semitones(note - 69);
            for (size_t li = 0; li < inst->second.size(); ++li) {
                // A copy, so the track's gain does not build up in the instrument, which other
                // notes and tracks share.
                Layer l = inst->second[li];
                l.gain *= tr.gain;
                // The note's length limits only layers without a duration; one with its own
                // duration may ring on past the note.
                render_layer(l, static_cast<double>(s) * step_s, static_cast<double>(len) * step_s, hz,
                             seed + ti * 1009 + s * 31 + li, rate, t);
            }
        }
    }
    // Treated as a loop, so the room is first filled with the end of the music and its echoes
    // already sound at the first step.
    apply_room(buf, m.room, rate, true);
    c.samples = std::move(buf);
    finish(c, m.level, rate);
    return c;
}

}  // namespace morsel::audio
