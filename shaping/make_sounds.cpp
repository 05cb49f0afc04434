#include "shaping/make_sounds.h"

#include "media/sound_decoder.h"
#include "package/sound_measure.h"
#include "shaping/sound_budget.h"

#include <ebur128.h>
#include <fcntl.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace
{
const float kSilence = 0.00316f;       // -50 dBFS: below it a sound has not started or has ended
const double kMaxSearchSeconds = 600;  // how much of a long recording is listened through
// Kept from the one reading: some 90 s at 44.1 kHz. A longer recording's stretch is read again.
const size_t kMaxKeptSamples = size_t(4) << 20;
const double kPreRollSeconds = 0.005;  // kept before the first sound, so its attack is whole
const double kTailSeconds = 0.1;       // kept after the last sound, for its ring
// A raised cosine of 100 ms leaves its last 5 ms 44 dB below the sound's peak.
const double kEndFadeSeconds = 0.1;
const double kStartFadeSeconds = 0.01; // where a stretch starts within the sound
const double kSettleSeconds = 0.15;    // how far before its stretch a start may move to a quiet moment
const double kClearlyLouderLu = 1.0;
// Speech is cut in a pause: a stretch of 10 ms frames 30 dB or more under the part's
// loudest. One of 50 ms lies between words, one of 250 ms between sentences; either is
// looked for within half a second of the part's ends, a sentence's end up to 2 s past it.
const double kFrameSeconds = 0.01;
const double kPauseUnder = 0.0316;
const double kWordPauseSeconds = 0.05;
const double kSentencePauseSeconds = 0.25;
const double kPauseReachSeconds = 0.5;
const double kFinishSeconds = 2;
const double kLeadSeconds = 0.02;      // kept of a pause before the sound after it

// The 10 ms frames of `samples` from `first`, each true when it is quiet next to the
// loudest frame of `from` to `to`.
std::vector<bool> QuietFrames(const std::vector<float>& samples, size_t from, size_t to, size_t frame)
{
    std::vector<double> power;
    for (size_t at = 0; at + frame <= samples.size(); at += frame)
    {
        double sum = 0;
        for (size_t i = at; i < at + frame; ++i)
            sum += double(samples[i]) * samples[i];
        power.push_back(sum / double(frame));
    }
    double loudest = 0;
    for (size_t f = from / frame; f < std::min(power.size(), to / frame + 1); ++f)
        loudest = std::max(loudest, power[f]);
    std::vector<bool> quiet(power.size());
    for (size_t f = 0; f < power.size(); ++f)
        quiet[f] = power[f] <= loudest * kPauseUnder * kPauseUnder;
    return quiet;
}

struct Pause
{
    size_t from, to;  // in frames
};

// Runs of at least `least` quiet frames; one that runs off the end of what was read is
// no pause unless the recording ends there.
std::vector<Pause> Pauses(const std::vector<bool>& quiet, size_t least, bool endsThere)
{
    std::vector<Pause> pauses;
    for (size_t f = 0; f < quiet.size();)
    {
        if (!quiet[f])
        {
            ++f;
            continue;
        }
        size_t end = f;
        while (end < quiet.size() && quiet[end])
            ++end;
        if (end - f >= least && (end < quiet.size() || endsThere))
            pauses.push_back({f, end});
        f = end;
    }
    return pauses;
}

std::string Figure(double value)
{
    // A start far past any recording reads as a power of ten, not thirty digits.
    char text[32];
    snprintf(text, sizeof text, std::fabs(value) < 1e6 ? "%.1f" : "%.3g", value);
    return text;
}

double TruePeak(const std::vector<float>& samples)
{
    ebur128_state* state = ebur128_init(1, kMadeSoundRate, EBUR128_MODE_TRUE_PEAK);
    if (!state)
        return 0;
    ebur128_add_frames_float(state, samples.data(), samples.size());
    double peak = 0;
    ebur128_true_peak(state, 0, &peak);
    ebur128_destroy(&state);
    return peak > 0 ? 20 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

void FadeIn(std::vector<float>& s, size_t length)
{
    length = std::min(length, s.size());
    for (size_t i = 0; i < length; ++i)
        s[i] *= float(0.5 - 0.5 * std::cos(M_PI * double(i) / double(length)));
}

void FadeOut(std::vector<float>& s, size_t length)
{
    length = std::min(length, s.size());
    for (size_t i = 0; i < length; ++i)
        s[s.size() - 1 - i] *= float(0.5 - 0.5 * std::cos(M_PI * double(i) / double(length)));
}

// A look-ahead peak limiter, in place: the gain comes down over `attack` before a peak, so
// that no sample passes `ceiling`, and goes back up over about `release`.
void Limit(std::vector<float>& s, float ceiling)
{
    const size_t n = s.size();
    const size_t attack = size_t(0.002 * kMadeSoundRate);
    const double release = std::exp(-1.0 / (0.08 * kMadeSoundRate));
    const auto need = [&](size_t i) {
        const float magnitude = std::fabs(s[i]);
        return magnitude > ceiling ? ceiling / magnitude : 1.0f;
    };
    // The least gain needed over the next `attack` samples, then averaged over the last
    // `attack`: at a peak every term of the average is at most the gain the peak needs.
    std::vector<float> ahead(n);
    for (size_t i = 0; i < n; ++i)
    {
        float least = 1;
        for (size_t j = i; j < std::min(n, i + attack + 1); ++j)
            least = std::min(least, need(j));
        ahead[i] = least;
    }
    double sum = 0, gain = 1;
    for (size_t i = 0; i < n; ++i)
    {
        sum += ahead[i];
        if (i > attack)
            sum -= ahead[i - attack - 1];
        const double smooth = sum / double(std::min(i + 1, attack + 1));
        gain = std::min(smooth, 1 - (1 - gain) * release);
        s[i] = float(s[i] * gain);
    }
}

// Takes the samples, so that they are freed as soon as their resampled copy is made.
// The most bytes of samples a card holds at once while it is made, from the counts of
// samples its recording is reckoned to need: kept whole, its sound's start measured, the
// stretch read again; then the stretch and its resampled copy, then setting the loudness
// (the source, its copy and the limiter's gains).
size_t HeldBytes(size_t whole, size_t head, size_t stretch, double seconds)
{
    const size_t made = size_t(std::ceil(seconds * kMadeSoundRate)) + 16;
    return sizeof(float) * std::max({whole + head, std::max(whole, stretch) + made, 3 * made});
}

std::vector<float> Resample(std::vector<float> in, int rate)
{
    if (rate == kMadeSoundRate || in.empty())
        return in;
    std::vector<float> out(size_t(std::ceil(double(in.size()) * kMadeSoundRate / rate)) + 16);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_t resampler = soxr_create(rate, kMadeSoundRate, 1, &error, nullptr, &quality, nullptr);
    if (error)
        return {};
    // A block at a time: given the whole at once, the resampler would copy it, and its
    // output, into buffers of its own.
    const size_t block = 65536;
    size_t at = 0, made = 0;
    while (!error && made < out.size())
    {
        const bool ending = at == in.size();
        size_t used = 0, done = 0;
        error = soxr_process(resampler, ending ? nullptr : in.data() + at, ending ? 0 : std::min(block, in.size() - at),
                             &used, out.data() + made, out.size() - made, &done);
        at += used;
        made += done;
        if (ending && done == 0)
            break;
    }
    soxr_delete(resampler);
    if (error)
        return {};
    out.resize(made);
    return out;
}
}

double LongestPart(double maxSeconds)
{
    return maxSeconds + std::clamp(kLongestSoundSeconds - maxSeconds, 0.0, kFinishSeconds);
}

double MadeLoudness(const std::vector<float>& samples)
{
    // A sound shorter than a gating block is measured over one, silence after it.
    std::vector<float> block;
    const std::vector<float>* measured = &samples;
    const size_t least = size_t(0.4 * kMadeSoundRate);
    if (samples.size() < least)
    {
        block = samples;
        block.resize(least, 0.0f);
        measured = &block;
    }
    ebur128_state* state = ebur128_init(1, kMadeSoundRate, EBUR128_MODE_I);
    if (!state)
        return -std::numeric_limits<double>::infinity();
    ebur128_add_frames_float(state, measured->data(), measured->size());
    double loudness = -std::numeric_limits<double>::infinity();
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

void SetLoudness(MadeSound& sound, double loudness, double truePeak)
{
    // Each round's samples are made in place of the last: the source and one copy.
    const std::vector<float> source = std::move(sound.samples);
    const double before = MadeLoudness(source);
    double gainDb = loudness - before;
    // Quantising to 16 bits and the limiter's own overshoot move a true peak a little.
    double ceilingDb = truePeak - 0.3;
    for (int round = 0; round < 12; ++round)
    {
        const float gain = float(std::pow(10.0, gainDb / 20));
        std::vector<float>& out = sound.samples;
        out.resize(source.size());
        for (size_t i = 0; i < source.size(); ++i)
            out[i] = source[i] * gain;
        const bool limit = TruePeak(out) > truePeak - 0.2;
        if (limit)
            Limit(out, float(std::pow(10.0, ceilingDb / 20)));
        // As written: 16-bit samples.
        for (float& v : out)
            v = float(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)) / 32767.0f;
        const double reached = MadeLoudness(out), peak = TruePeak(out);
        sound.limited = limit;
        sound.loudnessAfter = reached;
        sound.truePeakAfter = peak;
        const bool loudEnough = std::fabs(reached - loudness) < 0.1;
        if (peak > truePeak)
            ceilingDb -= peak - truePeak + 0.1;
        else if (loudEnough)
            return;
        if (!loudEnough)
            gainDb += loudness - reached;
    }
}

MadeSound MakeSound(int fd, const std::string& name, double maxSeconds, double loudness, double truePeak, double startAt)
{
    MadeSound made;
    SoundDecoder decoder;
    made.error = decoder.Open(fd, name);
    if (!made.error.empty())
        return made;
    const int rate = decoder.Rate();
    const size_t hop = std::max<size_t>(1, size_t(rate) / 10), keep = size_t(maxSeconds * rate);
    const size_t searchLimit = size_t(kMaxSearchSeconds * rate), headLength = keep + size_t(0.5 * rate);
    const size_t settleLength = size_t(kSettleSeconds * rate);

    // The length its header gives decides, before any decoding, whether the recording is
    // kept from the one reading (one that does not say is kept until it is too long), and
    // the memory its card takes beside the others.
    const bool told = decoder.Duration() > 0;
    const size_t listened = told ? size_t(std::min(double(searchLimit), std::ceil(decoder.Duration() * rate) + rate))
                                 : searchLimit;
    bool whole = !told || listened <= kMaxKeptSamples;
    // The stretch read may reach a pause on either side and finish a sentence after it.
    const size_t around = size_t((2 * kPauseReachSeconds + LongestPart(maxSeconds) - maxSeconds) * rate);
    const SoundBudget budget(HeldBytes(whole ? std::min(listened, kMaxKeptSamples) : 0, std::min(listened, headLength),
                                       std::min(listened, 2 * (keep + settleLength) + around), LongestPart(maxSeconds)));

    // One pass over the recording: where its sound starts and ends, the loudness of each
    // tenth of a second, and, for all but a long one, its samples.
    ebur128_state* meter = ebur128_init(1, unsigned(rate), EBUR128_MODE_M);
    if (!meter)
    {
        made.error = "cannot be read: out of memory";
        return made;
    }
    std::vector<float> mono, block, head;
    std::vector<double> energy;  // momentary loudness as energy, every `hop` samples
    if (whole && told)
        mono.reserve(listened);
    size_t total = 0, onset = std::string::npos, lastHeard = 0, fed = 0;
    for (bool more = true; more && total < searchLimit;)
    {
        block.clear();
        more = decoder.Read(block, 65536);
        if (total + block.size() > searchLimit)
            block.resize(searchLimit - total);
        for (size_t i = 0; i < block.size(); ++i)
            if (std::fabs(block[i]) > kSilence)
            {
                if (onset == std::string::npos)
                    onset = total + i;
                lastHeard = total + i;
            }
        if (onset != std::string::npos && head.size() < headLength)
        {
            head.reserve(std::min(listened, headLength));
            const size_t from = onset > total ? onset - total : 0;
            head.insert(head.end(), block.begin() + long(from),
                        block.begin() + long(std::min(block.size(), from + headLength - head.size())));
        }
        total += block.size();
        while (fed < total)
        {
            const size_t end = std::min(total, (fed / hop + 1) * hop);
            ebur128_add_frames_float(meter, block.data() + (fed - (total - block.size())), end - fed);
            fed = end;
            if (fed % hop == 0)
            {
                double momentary = -HUGE_VAL;
                ebur128_loudness_momentary(meter, &momentary);
                energy.push_back(std::isfinite(momentary) ? std::pow(10.0, (momentary + 0.691) / 10) : 0.0);
            }
        }
        if (whole)
        {
            mono.insert(mono.end(), block.begin(), block.end());
            if (mono.size() > kMaxKeptSamples)
            {
                whole = false;
                std::vector<float>().swap(mono);
            }
        }
    }
    ebur128_destroy(&meter);
    made.sourceSeconds = double(total) / rate;
    made.damagedSamples = int(std::min<long long>(decoder.DamagedSamples(), std::numeric_limits<int>::max()));
    if (total == 0)
    {
        made.error = "holds no samples";
        return made;
    }
    if (onset == std::string::npos && decoder.DamagedSamples() >= decoder.DecodedSamples())
    {
        made.error = "is damaged: its samples are not numbers";
        return made;
    }
    if (onset == std::string::npos && startAt < 0)
    {
        made.error = "is silent (nothing above -50 dBFS)";
        return made;
    }

    // The stretch: from where the person chose, or from where the sound starts, or, for a
    // longer recording, from where it is clearly loudest.
    size_t from = 0, to = 0;
    size_t fadeIn = size_t(kStartFadeSeconds * rate);
    if (startAt >= 0)
    {
        // Compared before it is made a count: a start past the end may be past any count too.
        if (!(startAt * rate < double(total)))
        {
            made.error = "is " + Figure(made.sourceSeconds) + " s long: the part chosen for it starts at " +
                         Figure(startAt) + " s";
            return made;
        }
        from = size_t(startAt * rate);
        made.chosenByHand = true;
        to = std::min(total, from + keep);
        made.cut = lastHeard >= to;
    }
    else
    {
        // A hiss or hum before the sound is silence too, measured as the checker measures it.
        size_t start = onset + size_t(SoundOnset(head, 1, rate, IntegratedLoudness(head, 1, rate)) * rate);
        const size_t preRoll = std::min(start, size_t(kPreRollSeconds * rate));
        from = start - preRoll;
        fadeIn = preRoll;
        if (lastHeard >= from + keep)
        {
            // Windows of `keep` samples on the tenth-second grid, each measured by the
            // momentary blocks inside it; the loudest wins only by a clear margin, so that
            // a sound that goes on as it began keeps its attack.
            const size_t blocks = std::max<size_t>(1, keep / hop);
            std::vector<double> sum(energy.size() + 1, 0.0);
            for (size_t k = 0; k < energy.size(); ++k)
                sum[k + 1] = sum[k] + energy[k];
            const auto windowLoudness = [&](size_t i) {
                // Block k (400 ms) ends at k + 1 hops: those from i + 3 to i + blocks - 1
                // lie within the window.
                const size_t lo = std::min(energy.size(), i + std::min<size_t>(3, blocks - 1)),
                             hi = std::min(energy.size(), i + blocks);
                const double mean = hi > lo ? (sum[hi] - sum[lo]) / double(hi - lo) : 0;
                return mean > 0 ? 10 * std::log10(mean) : -HUGE_VAL;
            };
            const size_t firstWindow = (from + hop - 1) / hop;
            double onsetLoudness = windowLoudness(firstWindow), best = onsetLoudness;
            size_t bestWindow = firstWindow;
            for (size_t i = firstWindow + 1; (i + blocks) * hop <= total && i < energy.size(); ++i)
            {
                const double l = windowLoudness(i);
                if (l > best + 0.05)
                {
                    best = l;
                    bestWindow = i;
                }
            }
            if (best > onsetLoudness + kClearlyLouderLu)
            {
                from = bestWindow * hop;
                fadeIn = size_t(kStartFadeSeconds * rate);
                made.chosenLoudest = true;
            }
        }
        to = std::min(total, from + keep);
        made.cut = lastHeard >= to;
        if (!made.cut)
            to = std::min(to, lastHeard + 1 + size_t(kTailSeconds * rate));
    }
    std::vector<float>().swap(head);

    // The samples of the stretch, from those kept or read again; a loudest stretch may
    // move its start a little, to the quiet just before a sound.
    const size_t settle = made.chosenLoudest ? settleLength : 0;
    // An automatic part may move its ends to a pause and finish a sentence: read around it.
    const bool automatic = startAt < 0;
    const size_t reach = automatic ? size_t(kPauseReachSeconds * rate) : 0;
    const size_t finish = automatic ? size_t(LongestPart(maxSeconds) * rate) - std::min(keep, size_t(LongestPart(maxSeconds) * rate)) : 0;
    // A loudest stretch may also start later, where its sound does: read a stretch more.
    const size_t first = from - std::min(from, settle + reach),
                 last = std::min(total, to + (settle ? keep + settle : 0) + reach + finish);
    std::vector<float> kept;
    if (whole)
    {
        // The stretch where it lies: no second copy of the recording.
        mono.resize(last);
        mono.erase(mono.begin(), mono.begin() + long(first));
        kept.swap(mono);
    }
    else
    {
        std::vector<float>().swap(mono);
        SoundDecoder again;
        made.error = again.Open(fd, name);
        if (!made.error.empty())
            return made;
        size_t at = 0;
        kept.reserve(last - first);
        for (bool more = true; more && at < last;)
        {
            block.clear();
            more = again.Read(block, 65536);
            for (size_t i = 0; i < block.size() && at < last; ++i, ++at)
                if (at >= first)
                    kept.push_back(block[i]);
        }
        if (kept.size() < last - first)
        {
            made.error = "cannot be read again the same way";
            return made;
        }
    }
    std::vector<float>().swap(mono);
    if (settle > 0)
    {
        // Where the stretch's sound starts, as the checker hears it: what is 20 LU under
        // it (a beach's surf before a gull) is no start.
        const std::vector<float> stretch(kept.begin() + long(from - first),
                                         kept.begin() + long(std::min(kept.size(), to - first)));
        const size_t onset = size_t(SoundOnset(stretch, 1, rate, IntegratedLoudness(stretch, 1, rate)) * rate);
        const size_t preRoll = size_t(kPreRollSeconds * rate);
        const bool quietBefore = onset > preRoll && onset < stretch.size();
        if (quietBefore)
            from += onset - preRoll;
        // The latest of the quietest 5 ms around the start: between two sounds, the
        // moment before the second. Never after the sound found above, nor after the
        // loudest 5 ms: a short sound (a knock, a clap) has the same quiet after it.
        const size_t step = std::max<size_t>(1, size_t(rate) / 200), start = from - first;
        std::vector<std::pair<size_t, double>> blocks;
        size_t loudest = 0;
        for (size_t at = start - std::min(start, settle); at < start + settle && at + step <= kept.size(); at += step)
        {
            double sum = 0;
            for (size_t i = at; i < at + step; ++i)
                sum += double(kept[i]) * kept[i];
            blocks.emplace_back(at, sum);
            if (sum > blocks[loudest].second)
                loudest = blocks.size() - 1;
        }
        blocks.resize(std::min(blocks.size(), loudest));
        if (quietBefore)
            blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                        [&](const auto& b) { return b.first + step > start + preRoll; }),
                         blocks.end());
        double least = HUGE_VAL;
        for (const auto& block : blocks)
            least = std::min(least, block.second);
        size_t quiet = start;
        for (const auto& [at, sum] : blocks)
            if (sum <= 2 * least + 1e-12)
                quiet = at;
        from = first + quiet;
        to = std::min(total, from + keep);
    }
    // Never past what was read, however the start moved.
    to = std::min(to, first + kept.size());
    from = std::min(from, to);
    size_t fadeOut = size_t(kEndFadeSeconds * rate);
    if (automatic && to > from)
    {
        // Speech is not cut inside a word: each end goes to a pause near it, a sentence's
        // before a word's, and the end waits up to some seconds for a sentence to finish.
        const size_t frame = std::max<size_t>(1, size_t(kFrameSeconds * rate));
        const std::vector<bool> quiet = QuietFrames(kept, from - first, to - first, frame);
        const std::vector<Pause> words = Pauses(quiet, size_t(kWordPauseSeconds / kFrameSeconds), last == total),
                                 sentences = Pauses(quiet, size_t(kSentencePauseSeconds / kFrameSeconds), last == total);
        const size_t sentenceFrames = size_t(kSentencePauseSeconds / kFrameSeconds), near = size_t(0.03 * rate);
        const auto heard = [&](size_t a, size_t b) {
            for (size_t f = a / frame; f < std::min(quiet.size(), (b + frame - 1) / frame); ++f)
                if (!quiet[f])
                    return true;
            return false;
        };
        // The pause whose edge (its end, or its start) lies nearest `at` within [lo, hi].
        const auto nearest = [&](const std::vector<Pause>& pauses, bool byEnd, size_t at, size_t lo, size_t hi) {
            const Pause* best = nullptr;
            size_t bestDistance = SIZE_MAX;
            for (const Pause& p : pauses)
            {
                const size_t edge = (byEnd ? p.to : p.from) * frame;
                const size_t distance = edge > at ? edge - at : at - edge;
                if (edge >= lo && edge <= hi && distance < bestDistance)
                {
                    best = &p;
                    bestDistance = distance;
                }
            }
            return best;
        };
        {
            size_t at = from - first, run = 0;
            while (run < at / frame && quiet[at / frame - 1 - run])
                ++run;
            if (run < sentenceFrames && heard(at - std::min(at, reach), at))
            {
                // A pause that the recording ends in has nothing after it to start; from
                // where the sound starts, only a softer beginning may be taken in.
                const size_t lo = at - std::min(at, reach),
                             hi = std::min(to - first - 1, made.chosenLoudest ? at + reach : at);
                const Pause* p = nearest(sentences, true, at, lo, std::min(hi, (quiet.size() - 1) * frame));
                if (!p && heard(at - std::min(at, near), at))
                    p = nearest(words, true, at, lo, std::min(hi, (quiet.size() - 1) * frame));
                if (p)
                {
                    at = p->to * frame - std::min(size_t(kLeadSeconds * rate), (p->to - p->from) * frame / 2);
                    // A soft sound the checker takes for silence does not make a slow start.
                    const std::vector<float> part(kept.begin() + long(at),
                                                  kept.begin() + long(std::min(kept.size(), at + keep)));
                    const size_t heardFrom = size_t(SoundOnset(part, 1, rate, IntegratedLoudness(part, 1, rate)) * rate),
                                 preRoll = size_t(kPreRollSeconds * rate);
                    if (heardFrom > preRoll && heardFrom < part.size())
                        at += heardFrom - preRoll;
                    from = first + at;
                    to = std::min(first + kept.size(), from + keep);
                }
            }
        }
        if (lastHeard >= to)
        {
            const size_t at = to - first;
            size_t run = 0;
            while (at / frame + run < quiet.size() && quiet[at / frame + run])
                ++run;
            if (run < sentenceFrames)
            {
                const size_t lo = std::max(from - first + keep / 2, at - std::min(at, reach));
                const Pause* p = nearest(sentences, false, at, lo, at + finish);
                if (!p && heard(at, at + near))
                    p = nearest(words, false, at, lo, at + reach);
                if (p)
                {
                    const size_t ring = std::min(size_t(kTailSeconds * rate), (p->to - p->from) * frame / 2);
                    to = std::min(first + kept.size(), first + p->from * frame + ring);
                    fadeOut = std::max<size_t>(1, to - first - std::min(to - first, p->from * frame));
                }
            }
        }
    }
    if (settle > 0 || automatic)
        made.cut = lastHeard >= to;
    kept.assign(kept.begin() + long(from - first), kept.begin() + long(to - first));
    made.from = double(from) / rate;
    made.to = double(to) / rate;
    FadeIn(kept, fadeIn);
    // Every card ends in a fade: what is cut, what ends loud and what rings out alike.
    FadeOut(kept, std::min(fadeOut, kept.size() / 2));

    made.samples = Resample(std::move(kept), rate);
    if (made.samples.empty())
    {
        made.error = "could not be resampled";
        return made;
    }
    made.loudnessBefore = MadeLoudness(made.samples);
    if (!std::isfinite(made.loudnessBefore) || made.loudnessBefore < -70)
    {
        made.error = "is too quiet to hear (below -70 LUFS)";
        made.samples.clear();
        return made;
    }
    SetLoudness(made, loudness, truePeak);
    return made;
}

std::vector<float> SoundOutline(int fd, const std::string& name, size_t points, double& seconds)
{
    seconds = 0;
    SoundDecoder decoder;
    if (fd < 0 || !decoder.Open(fd, name).empty() || points == 0)
        return {};
    // Peaks of short blocks first, then gathered into the points asked for.
    const size_t block = std::max<size_t>(1, size_t(decoder.Rate()) / 100);
    const size_t limit = size_t(kMaxSearchSeconds * decoder.Rate());
    std::vector<float> peaks, samples;
    size_t total = 0;
    float peak = 0;
    for (bool more = true; more && total < limit;)
    {
        samples.clear();
        more = decoder.Read(samples, 65536);
        for (const float v : samples)
        {
            peak = std::max(peak, std::fabs(v));
            if (++total % block == 0)
            {
                peaks.push_back(peak);
                peak = 0;
            }
        }
    }
    if (total % block)
        peaks.push_back(peak);
    seconds = double(total) / decoder.Rate();
    std::vector<float> outline(points, 0.0f);
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        float& point = outline[std::min(points - 1, i * points / peaks.size())];
        point = std::max(point, std::min(1.0f, peaks[i]));
    }
    return peaks.empty() ? std::vector<float>() : outline;
}
