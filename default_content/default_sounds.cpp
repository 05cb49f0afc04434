#include "default_content/default_sounds.h"

#include "shaping/make_sounds.h"
#include "package/sound_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace
{
const int kRate = kDefaultSoundRate;
static_assert(kDefaultSoundRate == kMadeSoundRate, "the default package is made at the rate of a made one");
const double kPi = 3.14159265358979323846;

using Samples = std::vector<float>;

// A fixed noise source, so the package comes out the same every time.
struct Noise
{
    uint32_t state = 12345;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state) / 2147483648.0);
    }
};

Samples Silence(double seconds)
{
    return Samples(size_t(seconds * kRate), 0.0f);
}

double Decay(double t, double rate)
{
    return std::exp(-t * rate);
}

// Raised-cosine edges of a few milliseconds: no onset, tone change or end clicks.
double Ramp(double t, double length, double ramp = 0.006)
{
    const double edge = std::min({t, length - t, ramp});
    return edge <= 0 ? 0 : edge >= ramp ? 1 : 0.5 - 0.5 * std::cos(kPi * edge / ramp);
}

void Fade(Samples& s)
{
    const double length = double(s.size()) / kRate;
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= float(Ramp(double(i) / kRate, length, 0.01));
}

void Normalise(Samples& s, float peak = 0.8f)
{
    float top = 0;
    for (float v : s)
        top = std::max(top, std::fabs(v));
    if (top > 0)
        for (float& v : s)
            v *= peak / top;
    Fade(s);
}

using Curve = std::function<double(double)>;

// A voice whose pitch and level follow curves of time. Its phase runs on through every
// change of pitch, so a glide or a switch of note never jumps, and its ends are ramped.
void Voice(Samples& s, double start, double length, const Curve& frequency, const Curve& level,
           const std::vector<double>& partials = {1.0})
{
    const size_t first = size_t(start * kRate), count = size_t(length * kRate);
    double phase = 0;
    for (size_t i = 0; i < count && first + i < s.size(); ++i)
    {
        const double t = double(i) / kRate;
        phase += 2 * kPi * frequency(t) / kRate;
        double v = 0;
        for (size_t h = 0; h < partials.size(); ++h)
            v += partials[h] * std::sin(phase * double(h + 1));
        s[first + i] += float(v * level(t) * Ramp(t, length));
    }
}

// A tone gliding from f0 to f1 with a decaying level and `harmonics` partials of 1/n.
void AddTone(Samples& s, double start, double length, double f0, double f1, double amp, double decay,
             int harmonics = 1)
{
    std::vector<double> partials;
    for (int h = 1; h <= harmonics; ++h)
        partials.push_back(1.0 / h);
    Voice(s, start, length, [=](double t) { return f0 + (f1 - f0) * t / length; },
          [=](double t) { return amp * Decay(t, decay); }, partials);
}

// Noise through a resonator at `centre` Hz of bandwidth `width` Hz, with a level curve.
void AddNoise(Samples& s, Noise& noise, double start, double length, const Curve& centre, double width,
              const Curve& level)
{
    const size_t first = size_t(start * kRate), count = size_t(length * kRate);
    double y1 = 0, y2 = 0;
    const double r = std::exp(-kPi * width / kRate);
    for (size_t i = 0; i < count && first + i < s.size(); ++i)
    {
        const double t = double(i) / kRate;
        const double c = 2 * r * std::cos(2 * kPi * centre(t) / kRate);
        const double y = (1 - r) * noise.Next() + c * y1 - r * r * y2;
        y2 = y1, y1 = y;
        s[first + i] += float(y * 4 * level(t) * Ramp(t, length));
    }
}

Curve Constant(double value)
{
    return [value](double) { return value; };
}

Samples Bell()
{
    Samples s = Silence(1.1);
    for (double ratio : {1.0, 2.76, 5.4, 8.93})
        AddTone(s, 0, 1.1, 880 * ratio, 880 * ratio, 1.0 / ratio, 3.0 + ratio);
    Normalise(s);
    return s;
}

// A snare roll growing louder: rattling noise over a short 220 Hz body.
Samples DrumRoll()
{
    Samples s = Silence(0.9);
    Noise noise;
    for (int hit = 0; hit < 12; ++hit)
    {
        const double level = 0.4 + 0.6 * hit / 11.0;
        AddNoise(s, noise, hit * 0.07, 0.07, Constant(2500), 3000, [=](double t) { return level * Decay(t, 45); });
        AddTone(s, hit * 0.07, 0.07, 240, 200, 0.5 * level, 40, 3);
    }
    Normalise(s);
    return s;
}

Samples BirdCall()
{
    Samples s = Silence(0.8);
    for (int chirp = 0; chirp < 3; ++chirp)
        Voice(s, chirp * 0.22, 0.15, [](double t) { return 3200 + 1400 * std::sin(2 * kPi * 28 * t) - 3000 * t; },
              [](double t) { return std::sin(kPi * t / 0.15); });
    Normalise(s);
    return s;
}

// A rocket taking off: a rising roar of noise and a rising buzz.
Samples RisingChirp()
{
    Samples s = Silence(0.9);
    Noise noise;
    AddNoise(s, noise, 0, 0.9, [](double t) { return 500 + 3000 * t; }, 900, [](double t) { return 0.6 + t; });
    Voice(s, 0, 0.9, [](double t) { return 300 * std::pow(6.0, t / 0.9); }, [](double t) { return 0.3 + 0.5 * t; },
          {1.0, 0.6, 0.4, 0.3});
    Normalise(s);
    return s;
}

// A major chord on an organ, an octave above middle C.
Samples Chord()
{
    Samples s = Silence(1.2);
    for (double f : {523.25, 659.25, 783.99})
        Voice(s, 0, 1.2, Constant(f), [](double t) { return Decay(t, 1.2); }, {1.0, 0.5, 0.3, 0.2});
    Normalise(s);
    return s;
}

// Two croaks of a tree frog: "rib-bit", rasping and rising.
Samples Frog()
{
    Samples s = Silence(0.75);
    // "Rib-bit", twice: short rasping chirps that rise, nothing like a horn's steady honk.
    for (double start : {0.0, 0.4})
        for (const auto& [at, length] : {std::pair<double, double>{0.0, 0.07}, {0.11, 0.13}})
            Voice(s, start + at, length, [length = length](double t) { return 330 + 200 * t / length; },
                  [length = length](double t) {
                      return (0.5 + 0.5 * std::sin(2 * kPi * 55 * t)) * std::sin(kPi * t / length);
                  },
                  {1.0, 0.8, 0.7, 0.5, 0.4, 0.3});
    Normalise(s);
    return s;
}

// Tick-tock of a wooden clock: four knocks, high and low.
Samples ClockTicks()
{
    Samples s = Silence(1.05);
    for (int tick = 0; tick < 4; ++tick)
    {
        const double f = tick % 2 ? 1100 : 1600;
        Voice(s, tick * 0.27, 0.09, Constant(f), [](double t) { return Decay(t, 45); }, {1.0, 0.0, 0.4});
    }
    Normalise(s);
    return s;
}

// A slide whistle falling, with a wobble.
Samples FallingWhistle()
{
    Samples s = Silence(0.9);
    Voice(s, 0, 0.9, [](double t) { return 2200 - 1500 * t / 0.9 + 60 * std::sin(2 * kPi * 7 * t); },
          [](double t) { return 1.0 - 0.4 * t; });
    Normalise(s);
    return s;
}

// Two-tone siren: four switches between 880 and 660 Hz, each a 15 ms glide.
Samples Siren()
{
    Samples s = Silence(1.1);
    Voice(s, 0, 1.1,
          [](double t) {
              const double phase = std::fmod(t, 0.5);
              const double step = std::min(1.0, std::max(0.0, (phase - 0.25) / 0.015));
              const double back = std::min(1.0, std::max(0.0, phase / 0.015));
              return phase < 0.25 ? 660 + 220 * back : 880 - 220 * step;
          },
          Constant(1.0), {1.0, 0.0, 0.3});
    Normalise(s);
    return s;
}

// Rain on a roof: soft taps of noise at random moments.
Samples Raindrops()
{
    Samples s = Silence(1.0);
    Noise noise{1};
    for (int drop = 0; drop < 26; ++drop)
    {
        const double at = 0.95 * (0.5 + 0.5 * noise.Next()), centre = 2500 + 1000 * noise.Next();
        AddNoise(s, noise, at, 0.04, Constant(centre), 1500,
                 [](double t) { return std::min(1.0, t / 0.006) * Decay(t, 90); });
    }
    Normalise(s);
    return s;
}

// A gong struck: inharmonic partials from 220 Hz, the high ones ringing on.
Samples Gong()
{
    Samples s = Silence(1.3);
    for (double ratio : {1.0, 1.48, 2.12, 2.9, 3.71, 4.6})
        AddTone(s, 0, 1.3, 220 * ratio, 220 * ratio * 0.995, 1.0 / std::sqrt(ratio), 1.2 + ratio * 0.3);
    Normalise(s);
    return s;
}

// Lub-dub, twice: soft knocks whose pitch drops, with enough overtone to carry.
Samples Heartbeat()
{
    Samples s = Silence(1.0);
    for (double start : {0.0, 0.2, 0.55, 0.75})
        AddTone(s, start, 0.16, 420, 260, start == 0.0 || start == 0.55 ? 1.0 : 0.7, 22, 4);
    Normalise(s);
    return s;
}

Samples Laser()
{
    Samples s = Silence(0.75);
    for (int zap = 0; zap < 3; ++zap)
        AddTone(s, zap * 0.25, 0.2, 3000, 300, 1.0, 8, 5);
    Normalise(s);
    return s;
}

// A wave rolling in and out: a swell of surf noise.
Samples OceanWave()
{
    Samples s = Silence(1.3);
    Noise noise;
    AddNoise(s, noise, 0, 1.3, [](double t) { return 500 + 700 * std::sin(kPi * t / 1.3); }, 1000,
             [](double t) { return std::pow(std::sin(kPi * (t + 0.15) / 1.45), 2); });
    Normalise(s);
    return s;
}

// A car horn: two honks of two square-ish notes.
Samples Horn()
{
    Samples s = Silence(0.8);
    const std::vector<double> square = {1.0, 0.0, 1.0 / 3, 0.0, 1.0 / 5, 0.0, 1.0 / 7};
    for (double start : {0.0, 0.45})
        for (double f : {350.0, 440.0})
            Voice(s, start, 0.3, Constant(f), Constant(0.5), square);
    Normalise(s);
    return s;
}

Samples Xylophone()
{
    Samples s = Silence(1.1);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5, 1318.5};
    for (int i = 0; i < 5; ++i)
        AddTone(s, i * 0.16, 0.4, notes[i], notes[i], 1.0, 12, 2);
    Normalise(s);
    return s;
}

// Bubbles rising: round "bloop" tones, each sweeping up an octave.
Samples Bubbles()
{
    Samples s = Silence(0.9);
    const double starts[] = {0.0, 0.14, 0.26, 0.45, 0.6};
    for (int i = 0; i < 5; ++i)
        Voice(s, starts[i], 0.12, [=](double t) { return (500 + 40 * i) * (1 + t / 0.12); },
              [](double t) { return std::sin(kPi * t / 0.12); });
    Normalise(s);
    return s;
}

Samples Coin()
{
    Samples s = Silence(0.7);
    AddTone(s, 0, 0.1, 987.77, 987.77, 1.0, 4, 2);
    AddTone(s, 0.08, 0.6, 1318.5, 1318.5, 1.0, 6, 2);
    Normalise(s);
    return s;
}

// An old telephone: two rings, each a trill between two notes.
Samples PhoneTrill()
{
    Samples s = Silence(1.1);
    for (double start : {0.0, 0.6})
        Voice(s, start, 0.45, [](double t) { return 1350 + 150 * std::tanh(6 * std::sin(2 * kPi * 12.5 * t)); },
              Constant(1.0), {1.0, 0.0, 0.3});
    Normalise(s);
    return s;
}

// An owl: hoo ... hoooo, soft and breathy.
Samples OwlHoots()
{
    Samples s = Silence(1.2);
    Voice(s, 0.0, 0.35, [](double t) { return 560 - 60 * t; }, [](double t) { return std::sin(kPi * t / 0.35); },
          {1.0, 0.5, 0.2});
    Voice(s, 0.5, 0.6, [](double t) { return 540 - 80 * t; }, [](double t) { return std::sin(kPi * t / 0.6); },
          {1.0, 0.5, 0.2});
    Normalise(s);
    return s;
}

Samples Fanfare()
{
    Samples s = Silence(1.6);
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    const double starts[] = {0.0, 0.15, 0.3, 0.45};
    const double lengths[] = {0.15, 0.15, 0.15, 1.1};
    for (int i = 0; i < 4; ++i)
        AddTone(s, starts[i], lengths[i], notes[i], notes[i], 1.0, i == 3 ? 1.5 : 4, 6);
    Normalise(s);
    return s;
}
}

std::vector<float> DefaultElementSound(const std::string& name)
{
    static const std::map<std::string, Samples (*)()> sounds = {
        {"bell", Bell},
        {"drum", DrumRoll},
        {"bird", BirdCall},
        {"rocket", RisingChirp},
        {"chord", Chord},
        {"frog", Frog},
        {"clock", ClockTicks},
        {"whistle", FallingWhistle},
        {"siren", Siren},
        {"rain", Raindrops},
        {"gong", Gong},
        {"heart", Heartbeat},
        {"laser", Laser},
        {"wave", OceanWave},
        {"horn", Horn},
        {"scale", Xylophone},
        {"bubbles", Bubbles},
        {"coin", Coin},
        {"phone", PhoneTrill},
        {"owl", OwlHoots},
    };
    const auto found = sounds.find(name);
    return found == sounds.end() ? Samples() : found->second();
}

std::vector<float> DefaultFanfare()
{
    return Fanfare();
}

// Every sound to the package loudness, as a made package's are: no card sounds louder
// than another, and a peak that would pass -1 dBTP is limited.
void LevelDefaultSounds(const std::vector<std::vector<float>*>& sounds)
{
    for (std::vector<float>* samples : sounds)
    {
        MadeSound sound;
        sound.samples = *samples;
        SetLoudness(sound, kPackageLoudness, kPackageTruePeak);
        *samples = sound.samples;
    }
}
