#ifndef TESTS_SOUND_FIGURES_H
#define TESTS_SOUND_FIGURES_H

#include <string>
#include <vector>

/// Mono samples in -1..1 of 16-bit PCM WAV bytes and their rate; empty when they do not decode.
std::vector<float> MonoSamples(const std::string& wav, int& rate);

/// Clicks: 2.5 ms blocks whose energy above 4 kHz stands far out of the blocks around
/// them, where the sound itself has little there (a step, not a hiss).
int CountClicks(const std::vector<float>& samples, int rate);

/// How a sound's log-mel spectrogram looks, stretched to a fixed number of frames.
std::vector<double> MelEnvelope(const std::vector<float>& samples, int rate);
/// Mean distance in dB between two envelopes: how far apart two sounds are to the ear.
double EnvelopeDistance(const std::vector<double>& a, const std::vector<double>& b);

#endif
