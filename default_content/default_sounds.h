#ifndef DEFAULT_CONTENT_DEFAULT_SOUNDS_H
#define DEFAULT_CONTENT_DEFAULT_SOUNDS_H

#include <string>
#include <vector>

/// The default package's sounds, synthesised at the rate the game opens its device at, so
/// that a first play needs no conversion.
const int kDefaultSoundRate = 44100;

/// The sound of a default element, or nothing for an unknown name.
std::vector<float> DefaultElementSound(const std::string& name);
/// The winner's fanfare.
std::vector<float> DefaultFanfare();
/// Every sound to the package loudness, its true peaks at most -1 dBTP (limited where the
/// gain alone would pass that), as tavrino-pack make sets a made package's.
void LevelDefaultSounds(const std::vector<std::vector<float>*>& sounds);

#endif
