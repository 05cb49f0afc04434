// The floor for click to sound: a window of plain Xlib and an SDL2 audio device with the
// game's settings (44.1 kHz, 16-bit stereo, 512 frames), playing one WAV on every left
// press, cutting off the one before. Nothing of the game.
// Usage: sound_floor WAV [--load-each-press]
//   --load-each-press  reads and converts the WAV at each press, as a first play does.
#include <SDL.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
SDL_AudioDeviceID device = 0;
SDL_AudioSpec have;

std::vector<Uint8> Load(const char* path)
{
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path, &spec, &data, &length))
        return {};
    SDL_AudioCVT cvt;
    SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, have.format, have.channels, have.freq);
    std::vector<Uint8> samples(data, data + length);
    SDL_FreeWAV(data);
    if (cvt.needed)
    {
        samples.resize(size_t(length) * size_t(cvt.len_mult));
        cvt.len = int(length);
        cvt.buf = samples.data();
        SDL_ConvertAudio(&cvt);
        samples.resize(size_t(cvt.len_cvt));
    }
    return samples;
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const bool loadEachPress = argc > 2 && strcmp(argv[2], "--load-each-press") == 0;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // as the game: SIGTERM ends it
    if (SDL_Init(SDL_INIT_AUDIO) != 0)
        return 1;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 512;
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device == 0)
        return 1;
    SDL_PauseAudioDevice(device, 0);
    std::vector<Uint8> samples = loadEachPress ? std::vector<Uint8>() : Load(argv[1]);

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 50, 737, 600, 0, 0,
                                              WhitePixel(display, DefaultScreen(display)));
    XStoreName(display, window, "sound floor");
    XSelectInput(display, window, ButtonPressMask);
    XMapWindow(display, window);
    XFlush(display);
    for (;;)
    {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ButtonPress || event.xbutton.button != Button1)
            continue;
        if (loadEachPress)
            samples = Load(argv[1]);
        SDL_ClearQueuedAudio(device);
        SDL_QueueAudio(device, samples.data(), Uint32(samples.size()));
    }
}
