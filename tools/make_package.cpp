// Makes the default asset package: the game a new player meets first. Every element
// has a sound told apart by ear and a picture told apart by eye that goes with it.
// Usage: make_package OUTPUT_DIR  (writes OUTPUT_DIR/rsrc/res and OUTPUT_DIR/rsrc/res.zip)
#include "tools/package_writer.h"
#include "tools/sound_measure.h"

#include <wx/brush.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Samples per second of every sound here. The helpers turn seconds into sample counts with it:
// half a second is 11025 samples.
const int kRate = 22050;
const double kPi = 3.14159265358979323846;
// Transparent pixels; not a multiple of 51, so no drawn colour can take its place.
const unsigned char kMask[3] = {3, 250, 7};

using Samples = std::vector<float>;

// A fixed noise source, so the package comes out the same every time.
struct Noise
{
    // Each new Noise starts from this seed, so two sounds with their own Noise begin with the same
    // sequence. Within one sound the state runs on, which makes its hits or drops differ from each
    // other.
    uint32_t state = 12345;
    float Next()
    {
        // A linear congruential step; unsigned overflow wraps and so supplies the modulus of 2^32.
        // Read as signed and divided by 2^31, the state gives values from -1 to 1.
        state = state * 1664525u + 1013904223u;
        return float(int32_t(state) / 2147483648.0);
    }
};

// This buffer fixes the length of a sound: Voice and AddNoise stop at its end and never enlarge
// it, so whatever would run past it is cut off.
Samples Silence(double seconds)
{
    return Samples(size_t(seconds * kRate), 0.0f);
}

// Starts at 1 and falls to about 0.37 after 1 / rate seconds: a rate of 45 gets there in 22 ms, a
// rate of 1.2 in 0.83 s.
double Decay(double t, double rate)
{
    return std::exp(-t * rate);
}

// Raised-cosine edges of a few milliseconds: no onset, tone change or end clicks.
double Ramp(double t, double length, double ramp = 0.006)
{
    // The distance to the nearer end, capped at the ramp. With the default 6 ms, a point 3 ms in
    // gives 0.5 - 0.5 * cos(pi / 2) = 0.5, and anything from 6 ms inwards gives 1. Points on or
    // beyond an end give 0. A tone shorter than two ramps never reaches full level.
    const double edge = std::min({t, length - t, ramp});
    return edge <= 0 ? 0 : edge >= ramp ? 1 : 0.5 - 0.5 * std::cos(kPi * edge / ramp);
}

// Works on the ends of the whole buffer, where Voice ramps each tone by itself. A tone cut off by
// the end of the buffer has not finished its own ramp, and this still brings it down to silence.
void Fade(Samples& s)
{
    const double length = double(s.size()) / kRate;
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= float(Ramp(double(i) / kRate, length, 0.01));
}

void Normalise(Samples& s, float peak = 0.8f)
{
    // The helpers add tones without regard to the total, which may well pass 1, so each sound ends
    // with this call. The largest sample, of either sign, is brought to the peak; fading comes
    // afterwards and can only lower it. An all-zero buffer is left alone, as there is nothing to
    // divide by.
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
    // Both are truncated to whole samples. The loop also stops at the end of s, so a voice may
    // start or end outside the buffer without writing there.
    const size_t first = size_t(start * kRate), count = size_t(length * kRate);
    double phase = 0;
    for (size_t i = 0; i < count && first + i < s.size(); ++i)
    {
        const double t = double(i) / kRate;
        phase += 2 * kPi * frequency(t) / kRate;
        double v = 0;
        // partials[h] is the strength of harmonic h + 1, so index 0 is the fundamental. {1.0, 0.0,
        // 0.4} is a tone with its third harmonic and no second.
        for (size_t h = 0; h < partials.size(); ++h)
            v += partials[h] * std::sin(phase * double(h + 1));
        // Added to what is there, so voices that overlap in time are mixed.
        s[first + i] += float(v * level(t) * Ramp(t, length));
    }
}

// A tone gliding from f0 to f1 with a decaying level and `harmonics` partials of 1/n.
void AddTone(Samples& s, double start, double length, double f0, double f1, double amp, double decay,
             int harmonics = 1)
{
    // Three harmonics give 1, 1/2 and 1/3. The pitch moves in a straight line: from 3000 to 300 Hz
    // it passes 1650 Hz half-way. Equal f0 and f1 hold it steady.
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
    // The pole radius of a two-pole resonator. It stays below 1 for any positive width, so the
    // ringing dies away; a wider band makes it smaller and the ringing shorter. At 1500 Hz it is
    // exp(-0.214), about 0.81.
    const double r = std::exp(-kPi * width / kRate);
    for (size_t i = 0; i < count && first + i < s.size(); ++i)
    {
        const double t = double(i) / kRate;
        // Worked out anew for each sample so that the centre can sweep, while y1 and y2, the last
        // two outputs, carry the ringing across the change.
        const double c = 2 * r * std::cos(2 * kPi * centre(t) / kRate);
        const double y = (1 - r) * noise.Next() + c * y1 - r * r * y2;
        // The order matters: y2 must take the old y1 before y1 is overwritten.
        y2 = y1, y1 = y;
        s[first + i] += float(y * 4 * level(t) * Ramp(t, length));
    }
}

// For the places where Voice and AddNoise want a curve but the value stays put.
Curve Constant(double value)
{
    return [value](double) { return value; };
}

Samples Bell()
{
    Samples s = Silence(1.1);
    // The ratios are not whole numbers, which gives the metallic ring. Higher partials are softer
    // and die sooner: 2.76 gives 2429 Hz at level 0.36 with a decay of 5.76, against 1 and 4 for
    // the fundamental.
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
    // Each hit lasts as long as the step to the next, so they follow without a gap, and the
    // twelfth ends at 0.84 s, inside the buffer. The level climbs from 0.4 to 1.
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
    // Chirps of 0.15 s start every 0.22 s. The pitch swings by 1400 Hz, 28 times a second, around
    // a centre that sinks from 3200 to 2750 Hz. The level is half a sine wave, so each chirp
    // swells and dies.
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
    // The centre of the noise climbs from 500 to 3200 Hz. The buzz climbs from 300 to 1800 Hz by a
    // power of 6, so equal times make equal musical intervals, where a straight line would seem to
    // slow down towards the top.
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
    // The three notes start together and are equally strong; by the end the level has fallen to
    // exp(-1.44), about 0.24.
    for (double f : {523.25, 659.25, 783.99})
        Voice(s, 0, 1.2, Constant(f), [](double t) { return Decay(t, 1.2); }, {1.0, 0.5, 0.3, 0.2});
    Normalise(s);
    return s;
}

// Two croaks: a rasping 220 Hz buzz, pulsed 30 times a second.
Samples Frog()
{
    Samples s = Silence(0.75);
    // The first factor of the level pulses between 0.1 and 1, and the half sine shapes the croak
    // as a whole. The second croak starts at 0.38 s, 0.13 s after the first has ended.
    for (int croak = 0; croak < 2; ++croak)
        Voice(s, croak * 0.38, 0.25, [](double t) { return 240 - 60 * t; },
              [](double t) { return (0.55 + 0.45 * std::sin(2 * kPi * 30 * t)) * std::sin(kPi * t / 0.25); },
              {1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3});
    Normalise(s);
    return s;
}

// Tick-tock of a wooden clock: four knocks, high and low.
Samples ClockTicks()
{
    Samples s = Silence(1.05);
    for (int tick = 0; tick < 4; ++tick)
    {
        // Even ticks are the high ones, so the order is 1600, 1100, 1600, 1100 Hz. The last starts
        // at 0.81 s and ends at 0.9.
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
    // The glide runs from 2200 down to 700 Hz, with a swing of 60 Hz either way seven times a
    // second.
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
              // The time within a cycle of half a second. In its first 15 ms back goes from 0 to 1
              // and lifts the pitch from 660 to 880 Hz; from 0.25 s step does the same and brings
              // it down. At 0.2575 s step is 0.5 and the pitch 770 Hz. The clamps hold the pitch
              // steady between glides.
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
    Noise noise;
    for (int drop = 0; drop < 26; ++drop)
    {
        // The start falls between 0 and 0.95 s, so even the latest drop, 0.04 s long, fits in the
        // buffer; the centre falls between 1500 and 4500 Hz. The same generator then feeds the
        // drop's own noise, so a change to one drop's length alters all drops after it.
        const double at = 0.95 * (0.5 + 0.5 * noise.Next()), centre = 3000 + 1500 * noise.Next();
        AddNoise(s, noise, at, 0.04, Constant(centre), 1500, [](double t) { return Decay(t, 90); });
    }
    Normalise(s);
    return s;
}

// A gong struck: inharmonic partials from 220 Hz, the high ones ringing on.
Samples Gong()
{
    Samples s = Silence(1.3);
    // Each partial sinks by half a percent, the lowest from 220 to 218.9 Hz. Levels of 1 /
    // sqrt(ratio) leave the high partials stronger than in Bell: at 4.6 that is 0.47, where 1 /
    // ratio would give 0.22.
    for (double ratio : {1.0, 1.48, 2.12, 2.9, 3.71, 4.6})
        AddTone(s, 0, 1.3, 220 * ratio, 220 * ratio * 0.995, 1.0 / std::sqrt(ratio), 1.2 + ratio * 0.3);
    Normalise(s);
    return s;
}

// Lub-dub, twice: soft knocks whose pitch drops, with enough overtone to carry.
Samples Heartbeat()
{
    Samples s = Silence(1.0);
    // The first knock of each beat is the loud one. Comparing doubles with == works because the
    // same literals stand in the list; a changed start time has to be changed in both places.
    for (double start : {0.0, 0.2, 0.55, 0.75})
        AddTone(s, start, 0.16, 420, 260, start == 0.0 || start == 0.55 ? 1.0 : 0.7, 22, 4);
    Normalise(s);
    return s;
}

Samples Laser()
{
    Samples s = Silence(0.75);
    // Each zap lasts 0.2 s of its 0.25 s step, which leaves 50 ms of silence between them.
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
    // Both curves are half a sine over the whole sound: the centre goes from 700 to 1600 Hz and
    // back. Squaring the level makes the swell begin and end more gently.
    AddNoise(s, noise, 0, 1.3, [](double t) { return 700 + 900 * std::sin(kPi * t / 1.3); }, 1200,
             [](double t) { return std::pow(std::sin(kPi * t / 1.3), 2); });
    Normalise(s);
    return s;
}

// A car horn: two honks of two square-ish notes.
Samples Horn()
{
    Samples s = Silence(0.8);
    // Odd harmonics at 1/n are the first four terms of a square wave; the zeros hold the places of
    // the even ones.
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
    // Notes start every 0.16 s but last 0.4, so each rings on under the next. The last ends at
    // 1.04 s, just inside the buffer.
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
    // The factor 1 + t / 0.12 doubles the pitch over one bubble, and each bubble starts 40 Hz
    // higher than the one before: the third goes from 580 to 1160 Hz.
    for (int i = 0; i < 5; ++i)
        Voice(s, starts[i], 0.12, [=](double t) { return (500 + 40 * i) * (1 + t / 0.12); },
              [](double t) { return std::sin(kPi * t / 0.12); });
    Normalise(s);
    return s;
}

Samples Coin()
{
    Samples s = Silence(0.7);
    // The second note enters 20 ms before this one ends, so there is no gap between them.
    AddTone(s, 0, 0.1, 987.77, 987.77, 1.0, 4, 2);
    AddTone(s, 0.08, 0.6, 1318.5, 1318.5, 1.0, 6, 2);
    Normalise(s);
    return s;
}

// An old telephone: two rings, each a trill between two notes.
Samples PhoneTrill()
{
    Samples s = Silence(1.1);
    // tanh flattens the sine into nearly a square wave, so the pitch rests close to 1200 or 1500
    // Hz and passes quickly from one to the other, 12.5 times a second.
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
    // This hoot sinks from 560 to 539 Hz; the next is longer and sinks from 540 to 492.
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
    // Each short note ends as the next begins. The last is held for 1.1 s with a slower decay and
    // ends at 1.55 s, before the end of the buffer.
    for (int i = 0; i < 4; ++i)
        AddTone(s, starts[i], lengths[i], notes[i], notes[i], 1.0, i == 3 ? 1.5 : 4, 6);
    Normalise(s);
    return s;
}

// Every sound to one loudness, as loud as the sound with the least headroom allows
// under a peak of -1 dBFS: no card sounds louder than another.
void LevelAll(std::vector<Samples*> sounds)
{
    // kPeak is about 0.886 of full scale. kLoudest caps the common level even when every sound
    // could go higher.
    const double kPeak = std::pow(10.0, -1.05 / 20), kLoudest = -16;
    double target = kLoudest;
    std::vector<double> loudness;
    for (Samples* s : sounds)
    {
        loudness.push_back(IntegratedLoudness(*s, 1, kRate));
        float top = 0;
        for (float v : *s)
            top = std::max(top, std::fabs(v));
        // How loud this sound would be with its peak raised to kPeak; the lowest such value wins.
        // A sound at -20 whose peak is 0.8 can gain 0.9 dB, so it holds the target to -19.1 or
        // less. Every sound needs at least one non-zero sample, because its peak is a divisor
        // here.
        target = std::min(target, loudness.back() + 20 * std::log10(kPeak / top));
    }
    for (size_t i = 0; i < sounds.size(); ++i)
    {
        // Needs a second pass, since the target is known only once all sounds are measured. A
        // sound 5 dB above the target is multiplied by 10^(-5/20), about 0.56.
        const float gain = float(std::pow(10.0, (target - loudness[i]) / 20));
        for (float& v : *sounds[i])
            v *= gain;
    }
}

// ---- pictures ----

wxImage Blank(int width, int height, bool transparent, const wxColour& fill = *wxWHITE)
{
    wxImage image(width, height);
    if (transparent)
    {
        // The fill colour is not used in this branch, so callers that want transparency pass an
        // empty one.
        image.SetRGB(wxRect(0, 0, width, height), kMask[0], kMask[1], kMask[2]);
        image.InitAlpha();
        // InitAlpha makes an image without a mask opaque, so it takes this to empty the picture.
        memset(image.GetAlpha(), 0, size_t(width) * height);
    }
    else
        image.SetRGB(wxRect(0, 0, width, height), fill.Red(), fill.Green(), fill.Blue());
    return image;
}

// Drawn with alpha, then every pixel that is mostly transparent becomes the mask colour.
wxImage Flatten(wxImage image)
{
    // Pictures with an opaque ground leave here without a mask.
    if (!image.HasAlpha())
        return image;
    const size_t n = size_t(image.GetWidth()) * image.GetHeight();
    unsigned char* rgb = image.GetData();
    const unsigned char* alpha = image.GetAlpha();
    // GIF knows no partial transparency, so each pixel goes one way: alpha 127 becomes the mask
    // colour, while 128 keeps its drawn colour and becomes fully opaque.
    for (size_t i = 0; i < n; ++i)
        if (alpha[i] < 128)
            memcpy(rgb + 3 * i, kMask, 3);
    // Only after the loop: this frees the buffer that alpha points to.
    image.ClearAlpha();
    image.SetMaskColour(kMask[0], kMask[1], kMask[2]);
    return image;
}

using Painter = std::function<void(wxGraphicsContext&)>;

wxImage Paint(int width, int height, bool transparent, const wxColour& fill, const Painter& painter)
{
    wxImage image = Blank(width, height, transparent, fill);
    {
        // The context copies its drawing back into the image when it is destroyed. The inner scope
        // makes that happen before Flatten reads the pixels.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        painter(*gc);
    }
    return Flatten(image);
}

void Label(wxGraphicsContext& gc, const wxString& text, double centreX, double y, double size,
           const wxColour& colour)
{
    gc.SetFont(wxFont(wxFontInfo(size).Family(wxFONTFAMILY_SWISS).Bold().FaceName("DejaVu Sans")), colour);
    // The extent depends on the font, so that is set first. centreX is the middle of the text and
    // y its top: a text 20 wide centred on 32 starts at 22.
    double w, h;
    gc.GetTextExtent(text, &w, &h);
    gc.DrawText(text, centreX - w / 2, y);
}

void Disc(wxGraphicsContext& gc, double x, double y, double r, const wxColour& fill)
{
    // The pen and brush stay changed afterwards, here and in Polygon, so a painter that strokes or
    // fills by itself must set its own again after calling either.
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(fill));
    gc.DrawEllipse(x - r, y - r, 2 * r, 2 * r);
}

void Polygon(wxGraphicsContext& gc, std::initializer_list<wxPoint2DDouble> points, const wxColour& fill)
{
    wxGraphicsPath path = gc.CreatePath();
    bool first = true;
    for (const wxPoint2DDouble& p : points)
    {
        if (first)
            path.MoveToPoint(p);
        else
            path.AddLineToPoint(p);
        first = false;
    }
    // Callers list the corners once, in order round the shape, without repeating the first.
    path.CloseSubpath();
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(fill));
    gc.FillPath(path);
}

void Line(wxGraphicsContext& gc, double x0, double y0, double x1, double y1, double width, const wxColour& colour)
{
    // The width is cut to a whole number. The pen stays set, but the brush is left as it was.
    gc.SetPen(wxPen(colour, int(width)));
    gc.StrokeLine(x0, y0, x1, y1);
}

struct Element
{
    // Becomes the file stem of both the picture and the sound under fields/, so it must be unique
    // in the list.
    const char* name;
    wxColour background;
    // Called by main, so building the list makes no sound yet.
    Samples (*sound)();
    // Draws in units of a 64 by 64 square, before ElementPicture shrinks it.
    Painter icon;
};

const wxColour kInk(30, 30, 40);
const wxColour kWhite(255, 255, 255);

// The order here is the order of the sounds in main, which takes its counts from this list; a new
// element needs one more row. Within an icon later shapes cover earlier ones. The filled shapes
// reach no lower than y 46, which ElementPicture relies on to keep the bottom of the card free.
std::vector<Element> Elements()
{
    return {
        {"bell", wxColour(255, 204, 102), Bell, [](wxGraphicsContext& gc) {
             Polygon(gc, {{32, 6}, {44, 14}, {48, 38}, {16, 38}, {20, 14}}, wxColour(204, 153, 0));
             Disc(gc, 32, 41, 5, kInk);
         }},
        {"drum", wxColour(204, 102, 51), DrumRoll, [](wxGraphicsContext& gc) {
             gc.SetBrush(wxBrush(wxColour(255, 255, 204)));
             gc.SetPen(wxPen(kInk, 2));
             gc.DrawRectangle(16, 18, 32, 22);
             // Centred on y 18, the top edge of the body, so that the drumhead covers that edge.
             gc.DrawEllipse(16, 12, 32, 12);
             Line(gc, 10, 4, 26, 16, 3, kInk);
             Line(gc, 54, 4, 38, 16, 3, kInk);
         }},
        {"bird", wxColour(153, 204, 255), BirdCall, [](wxGraphicsContext& gc) {
             Disc(gc, 30, 26, 13, wxColour(255, 102, 0));
             Disc(gc, 40, 16, 8, wxColour(255, 102, 0));
             Polygon(gc, {{47, 14}, {56, 17}, {47, 20}}, wxColour(255, 204, 0));
             Disc(gc, 42, 14, 2, kInk);
             Polygon(gc, {{18, 26}, {6, 20}, {10, 32}}, wxColour(204, 51, 0));
         }},
        {"rocket", wxColour(51, 51, 102), RisingChirp, [](wxGraphicsContext& gc) {
             Polygon(gc, {{32, 4}, {42, 20}, {42, 38}, {22, 38}, {22, 20}}, wxColour(230, 230, 230));
             Polygon(gc, {{22, 30}, {14, 42}, {22, 38}}, wxColour(255, 51, 51));
             Polygon(gc, {{42, 30}, {50, 42}, {42, 38}}, wxColour(255, 51, 51));
             Disc(gc, 32, 22, 4, wxColour(51, 153, 255));
         }},
        {"chord", wxColour(255, 255, 255), Chord, [](wxGraphicsContext& gc) {
             for (int i = 0; i < 5; ++i)
                 Line(gc, 6, 10 + 7 * i, 58, 10 + 7 * i, 1, kInk);
             // Staff lines lie at 10, 17, 24, 31 and 38; the three note heads sit on the lowest
             // three of them.
             for (int i = 0; i < 3; ++i)
                 Disc(gc, 32, 38 - 7 * i, 4, kInk);
             Line(gc, 36, 38, 36, 6, 2, kInk);
         }},
        {"frog", wxColour(204, 255, 153), Frog, [](wxGraphicsContext& gc) {
             Disc(gc, 32, 30, 16, wxColour(51, 153, 51));
             Disc(gc, 22, 16, 7, wxColour(51, 153, 51));
             Disc(gc, 42, 16, 7, wxColour(51, 153, 51));
             Disc(gc, 22, 16, 3, kInk);
             Disc(gc, 42, 16, 3, kInk);
             Line(gc, 22, 34, 42, 34, 2, kInk);
         }},
        {"clock", wxColour(255, 255, 204), ClockTicks, [](wxGraphicsContext& gc) {
             gc.SetBrush(wxBrush(kWhite));
             gc.SetPen(wxPen(kInk, 3));
             gc.DrawEllipse(14, 6, 36, 36);
             Line(gc, 32, 24, 32, 12, 3, kInk);
             Line(gc, 32, 24, 42, 28, 3, kInk);
         }},
        {"whistle", wxColour(255, 153, 204), FallingWhistle, [](wxGraphicsContext& gc) {
             Polygon(gc, {{28, 4}, {36, 4}, {36, 28}, {46, 28}, {32, 44}, {18, 28}, {28, 28}},
                     wxColour(204, 0, 102));
         }},
        {"siren", wxColour(255, 255, 255), Siren, [](wxGraphicsContext& gc) {
             Polygon(gc, {{20, 40}, {22, 16}, {42, 16}, {44, 40}}, wxColour(0, 102, 255));
             Disc(gc, 32, 16, 10, wxColour(0, 102, 255));
             Line(gc, 8, 10, 14, 16, 3, wxColour(255, 0, 0));
             Line(gc, 56, 10, 50, 16, 3, wxColour(255, 0, 0));
             gc.SetBrush(wxBrush(kInk));
             gc.DrawRectangle(14, 40, 36, 5);
         }},
        {"rain", wxColour(204, 204, 204), Raindrops, [](wxGraphicsContext& gc) {
             const double xs[] = {14, 30, 46, 22, 40};
             const double ys[] = {10, 6, 12, 28, 30};
             // Each drop is a triangle with its tip at the listed point, and a disc 9 below the
             // tip that rounds off its base.
             for (int i = 0; i < 5; ++i)
             {
                 Polygon(gc, {{xs[i], ys[i]}, {xs[i] + 4, ys[i] + 8}, {xs[i] - 4, ys[i] + 8}},
                         wxColour(0, 102, 204));
                 Disc(gc, xs[i], ys[i] + 9, 4, wxColour(0, 102, 204));
             }
         }},
        {"gong", wxColour(102, 51, 0), Gong, [](wxGraphicsContext& gc) {
             Disc(gc, 32, 24, 18, wxColour(255, 204, 51));
             Disc(gc, 32, 24, 7, wxColour(204, 153, 0));
             Line(gc, 8, 4, 56, 4, 3, kWhite);
         }},
        {"heart", wxColour(255, 230, 230), Heartbeat, [](wxGraphicsContext& gc) {
             Disc(gc, 24, 18, 10, wxColour(204, 0, 0));
             Disc(gc, 40, 18, 10, wxColour(204, 0, 0));
             Polygon(gc, {{15, 22}, {49, 22}, {32, 44}}, wxColour(204, 0, 0));
         }},
        {"laser", wxColour(0, 0, 0), Laser, [](wxGraphicsContext& gc) {
             Polygon(gc, {{36, 2}, {16, 26}, {30, 26}, {24, 46}, {48, 18}, {34, 18}}, wxColour(255, 255, 0));
         }},
        {"wave", wxColour(0, 153, 204), OceanWave, [](wxGraphicsContext& gc) {
             gc.SetPen(wxPen(kWhite, 4));
             for (int row = 0; row < 3; ++row)
             {
                 wxGraphicsPath path = gc.CreatePath();
                 path.MoveToPoint(4, 14 + 12 * row);
                 // Each curve starts where the last one ended, at x 4, 18, 32 and 46, and the
                 // final one ends at 60.
                 for (int k = 0; k < 4; ++k)
                     path.AddQuadCurveToPoint(10 + 14 * k, 6 + 12 * row, 18 + 14 * k, 14 + 12 * row);
                 gc.StrokePath(path);
             }
         }},
        {"horn", wxColour(255, 204, 0), Horn, [](wxGraphicsContext& gc) {
             Polygon(gc, {{8, 20}, {28, 20}, {52, 6}, {52, 42}, {28, 28}, {8, 28}}, kInk);
             Disc(gc, 10, 24, 5, wxColour(204, 51, 0));
         }},
        {"scale", wxColour(255, 255, 255), Xylophone, [](wxGraphicsContext& gc) {
             const wxColour bars[] = {wxColour(255, 51, 51), wxColour(255, 153, 0), wxColour(255, 204, 0),
                                      wxColour(51, 204, 51), wxColour(51, 102, 255)};
             for (int i = 0; i < 5; ++i)
             {
                 gc.SetPen(*wxTRANSPARENT_PEN);
                 gc.SetBrush(wxBrush(bars[i]));
                 // The top rises by as much as the height grows, so all bars stand on y 40.
                 gc.DrawRectangle(6 + 11 * i, 40 - 7 * i - 8, 9, 8 + 7 * i);
             }
         }},
        {"bubbles", wxColour(0, 102, 102), Bubbles, [](wxGraphicsContext& gc) {
             // No fill, so the bubbles are rings with the background showing through.
             gc.SetBrush(*wxTRANSPARENT_BRUSH);
             gc.SetPen(wxPen(wxColour(153, 255, 255), 3));
             gc.DrawEllipse(10, 26, 16, 16);
             gc.DrawEllipse(30, 14, 12, 12);
             gc.DrawEllipse(40, 32, 10, 10);
             gc.DrawEllipse(22, 4, 8, 8);
         }},
        {"coin", wxColour(51, 102, 51), Coin, [](wxGraphicsContext& gc) {
             Disc(gc, 32, 24, 18, wxColour(255, 204, 0));
             Disc(gc, 32, 24, 13, wxColour(255, 153, 0));
             Label(gc, "$", 32, 12, 14, wxColour(255, 255, 102));
         }},
        {"phone", wxColour(255, 255, 255), PhoneTrill, [](wxGraphicsContext& gc) {
             gc.SetPen(*wxTRANSPARENT_PEN);
             gc.SetBrush(wxBrush(wxColour(153, 0, 153)));
             gc.DrawRoundedRectangle(20, 4, 24, 40, 5);
             gc.SetBrush(wxBrush(wxColour(204, 255, 255)));
             gc.DrawRectangle(24, 10, 16, 24);
             Line(gc, 8, 14, 14, 20, 2, kInk);
             Line(gc, 56, 14, 50, 20, 2, kInk);
         }},
        {"owl", wxColour(51, 0, 51), OwlHoots, [](wxGraphicsContext& gc) {
             Disc(gc, 32, 28, 16, wxColour(153, 102, 51));
             Disc(gc, 25, 22, 7, kWhite);
             Disc(gc, 39, 22, 7, kWhite);
             Disc(gc, 25, 22, 3, kInk);
             Disc(gc, 39, 22, 3, kInk);
             Polygon(gc, {{29, 30}, {35, 30}, {32, 36}}, wxColour(255, 153, 0));
             Polygon(gc, {{18, 14}, {20, 4}, {26, 12}}, wxColour(153, 102, 51));
             Polygon(gc, {{46, 14}, {44, 4}, {38, 12}}, wxColour(153, 102, 51));
         }},
    };
}

// The element's icon alone, no word: made a little smaller and lifted, so that the
// finder's flag in the bottom-right corner of a taken card covers none of it.
wxImage ElementPicture(const Element& element)
{
    return Paint(64, 64, false, element.background, [&](wxGraphicsContext& gc) {
        // Moves first and then scales, so an icon point x, y lands on 6 + 0.8x, 1 + 0.8y: y 46
        // comes out at 37.8. In the other order the offset would be scaled too.
        gc.Translate(6, 1);
        gc.Scale(0.8, 0.8);
        element.icon(gc);
    });
}

// A mid green with lighter stripes: black score digits on it have a contrast of 5.9:1
// or more everywhere.
wxImage Background()
{
    return Paint(64, 64, false, wxColour(51, 153, 102), [](wxGraphicsContext& gc) {
        gc.SetPen(wxPen(wxColour(102, 204, 102), 1));
        // The first line of each pair runs where x + y = i, the second where x + y = 64 + i.
        // Together they stripe the whole square every 8 units, and since 64 is a multiple of 8 the
        // stripes would meet if the picture were repeated.
        for (int i = 0; i < 64; i += 8)
        {
            gc.StrokeLine(i, 0, 0, i);
            gc.StrokeLine(64, i, i, 64);
        }
    });
}

wxImage CardBack()
{
    return Paint(64, 64, true, wxColour(), [](wxGraphicsContext& gc) {
        gc.SetPen(wxPen(kWhite, 2));
        gc.SetBrush(wxBrush(wxColour(153, 51, 51)));
        gc.DrawRoundedRectangle(1, 1, 62, 62, 6);
        gc.SetPen(wxPen(wxColour(204, 102, 102), 1));
        // Each stripe runs where x + y = i, and the limits keep both ends between 4 and 60, inside
        // the border: for i = 72 it goes from 12, 60 to 60, 12.
        for (int i = 8; i < 120; i += 8)
            gc.StrokeLine(std::max(4, i - 60), std::min(60, i - 4), std::min(60, i - 4), std::max(4, i - 60));
        // The smaller disc in the card's own red turns this one into a ring 4 units wide.
        Disc(gc, 32, 32, 10, wxColour(255, 204, 102));
        Disc(gc, 32, 32, 6, wxColour(153, 51, 51));
    });
}

// A turned card that is not taken yet: known only by its sound, so it shows a
// loudspeaker and the sound coming out of it.
wxImage CardPressed()
{
    return Paint(64, 64, true, wxColour(), [&](wxGraphicsContext& gc) {
        gc.SetPen(wxPen(wxColour(153, 51, 51), 2));
        gc.SetBrush(wxBrush(wxColour(255, 255, 230)));
        gc.DrawRoundedRectangle(1, 1, 62, 62, 6);
        Polygon(gc, {{12, 26}, {21, 26}, {32, 15}, {32, 49}, {21, 38}, {12, 38}}, kInk);
        // Polygon has just set a fill and no outline, while the arcs need the reverse.
        gc.SetBrush(*wxTRANSPARENT_BRUSH);
        gc.SetPen(wxPen(wxColour(204, 51, 0), 3));
        for (int ring = 0; ring < 3; ++ring)
        {
            wxGraphicsPath arc = gc.CreatePath();
            // Radii of 8, 15 and 22 around the loudspeaker's mouth. Angles are in radians from the
            // right, so each arc opens about 46 degrees up and down.
            arc.AddArc(32, 32, 8 + 7 * ring, -0.8, 0.8, true);
            gc.StrokePath(arc);
        }
    });
}

const wxColour kPlayerColours[] = {wxColour(204, 0, 0), wxColour(0, 51, 204)};

// A player's panel, read without words: the player's colour and flag, and a sign for the
// state. Lit in the player's colour while it is the player's turn or the player won.
wxImage PlayerPicture(int player, const wxString& state)
{
    // Players count from 1, and there are colours for 1 and 2 only.
    const wxColour colour = kPlayerColours[player - 1];
    return Paint(120, 40, true, wxColour(), [&](wxGraphicsContext& gc) {
        const bool lit = state == "active" || state == "won";
        gc.SetPen(wxPen(lit ? wxColour(255, 255, 255) : wxColour(102, 102, 102), 2));
        gc.SetBrush(wxBrush(lit ? colour : wxColour(153, 153, 153)));
        gc.DrawRoundedRectangle(1, 1, 118, 38, 8);
        // The player's flag, as on the pairs the player takes.
        Line(gc, 86, 6, 86, 34, 3, kInk);
        // The cloth and its number swap colours with the panel: white cloth on a lit panel, the
        // player's colour on a grey one, so both stay visible.
        Polygon(gc, {{88, 7}, {112, 14}, {88, 21}}, lit ? kWhite : colour);
        Label(gc, wxString::Format("%d", player), 96, 7, 8, lit ? colour : kWhite);
        if (state == "active")
        {
            // A pointing hand's arrow: "you play now".
            Polygon(gc, {{14, 8}, {44, 20}, {14, 32}}, kWhite);
            Polygon(gc, {{46, 14}, {66, 14}, {66, 26}, {46, 26}}, kWhite);
        }
        else if (state == "inactive")
        {
            // An hourglass: "wait".
            const wxColour sand(230, 230, 230);
            Polygon(gc, {{22, 7}, {48, 7}, {35, 20}}, sand);
            Polygon(gc, {{35, 20}, {48, 33}, {22, 33}}, sand);
            Line(gc, 20, 6, 50, 6, 3, wxColour(80, 80, 80));
            Line(gc, 20, 34, 50, 34, 3, wxColour(80, 80, 80));
        }
        else if (state == "won")
        {
            // A crown.
            Polygon(gc, {{12, 32}, {12, 10}, {24, 22}, {36, 6}, {48, 22}, {60, 10}, {60, 32}},
                    wxColour(255, 204, 0));
            Disc(gc, 36, 26, 3, wxColour(204, 0, 0));
        }
        else
        {
            // A sad face.
            Disc(gc, 36, 20, 15, wxColour(204, 204, 204));
            Disc(gc, 30, 16, 2.5, kInk);
            Disc(gc, 42, 16, 2.5, kInk);
            gc.SetBrush(*wxTRANSPARENT_BRUSH);
            gc.SetPen(wxPen(kInk, 2));
            wxGraphicsPath mouth = gc.CreatePath();
            // Angles grow clockwise because y points down, so these negative ones trace the top of
            // a circle around 36, 34. The mouth peaks at y 26 with its corners lower.
            mouth.AddArc(36, 34, 8, -2.4, -0.74, true);
            gc.StrokePath(mouth);
        }
    });
}

wxImage Flag(int player)
{
    const wxColour colour = kPlayerColours[player - 1];
    return Paint(20, 22, true, wxColour(), [&](wxGraphicsContext& gc) {
        // Pole, cloth, then number: the number is drawn last so that it lies on the cloth.
        Line(gc, 3, 1, 3, 21, 2, kInk);
        Polygon(gc, {{4, 2}, {19, 7}, {4, 12}}, colour);
        Label(gc, wxString::Format("%d", player), 9, 2, 6, kWhite);
    });
}

std::string Gif(const wxImage& image)
{
    return PackageWriter::EncodeGif(image);
}

void AddPlayers(PackageWriter& package)
{
    // Eight pictures, such as png/field_player2_won.gif. A state other than the first three gets
    // the sad face in PlayerPicture.
    for (int player = 1; player <= 2; ++player)
        for (const char* state : {"active", "inactive", "won", "lost"})
            package.Add(wxString::Format("png/field_player%d_%s.gif", player, state).ToStdString(),
                        Gif(PlayerPicture(player, state)));
}
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: make_package OUTPUT_DIR\n");
        return 2;
    }
    wxInitializer initializer;
    if (!initializer.IsOk())
        return 1;
    wxImage::AddHandler(new wxGIFHandler);

    PackageWriter package;
    package.Add("definitions.txt",
                "// Board of the default game: 6 columns, 4 rows, cells of 72 x 72 pixels.\n"
                "1000=6\n1001=4\n1002=72\n1003=72\n1005=Tavrino - a memory game for the ears\n");

    package.Add("png/background.gif", Gif(Background()));
    package.Add("png/field_unpressed.gif", Gif(CardBack()));
    package.Add("png/field_pressed.gif", Gif(CardPressed()));
    AddPlayers(package);
    for (int player = 1; player <= 2; ++player)
        package.Add(wxString::Format("png/field_player%d_flag.gif", player).ToStdString(), Gif(Flag(player)));

    const std::vector<Element> elements = Elements();
    // Same order as elements, with the fanfare as one extra entry at the end that has no element.
    std::vector<Samples> sounds;
    for (const Element& element : elements)
        sounds.push_back(element.sound());
    sounds.push_back(Fanfare());
    // LevelAll changes the samples through these pointers, so they are taken after the last
    // push_back, which might have moved the vectors.
    std::vector<Samples*> all;
    for (Samples& sound : sounds)
        all.push_back(&sound);
    // Undoes the equal peaks left by Normalise in favour of equal loudness, and must run before
    // the samples are encoded.
    LevelAll(all);
    for (size_t i = 0; i < elements.size(); ++i)
    {
        const std::string stem = std::string("fields/") + elements[i].name;
        package.Add(stem + ".gif", Gif(ElementPicture(elements[i])));
        package.Add(stem + ".wav", PackageWriter::EncodeWav(sounds[i], kRate));
    }
    package.Add("wav/winner.wav", PackageWriter::EncodeWav(sounds.back(), kRate));

    // One file without content stops the run with its name, before anything goes to the output
    // folder.
    for (const auto& [name, bytes] : package.GetFiles())
    {
        if (bytes.empty())
        {
            fprintf(stderr, "make_package: %s came out empty\n", name.c_str());
            return 1;
        }
    }
    const wxString root = wxString::FromUTF8(argv[1]);
    if (!package.WriteTree(root) || !package.WriteArchive(root))
    {
        fprintf(stderr, "make_package: cannot write the package under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
