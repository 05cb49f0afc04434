// The floor for click to sound: a window of plain Xlib and a PulseAudio stream with the
// game's settings (44.1 kHz, 16-bit stereo, a 512-frame target), given one WAV whole on
// every left press after dropping what still plays. SDL only reads and converts the WAV.
// Nothing of the game.
// Usage: sound_floor WAV [--load-each-press]
//   --load-each-press  reads and converts the WAV at each press, as a first play does.
#include <SDL.h>
#include <X11/Xlib.h>
#include <pulse/pulseaudio.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
SDL_AudioSpec have;
pa_threaded_mainloop* loop = nullptr;

void Signal(void*)
{
    pa_threaded_mainloop_signal(loop, 0);
}

void OnContext(pa_context*, void* data)
{
    Signal(data);
}

void OnStream(pa_stream*, void* data)
{
    Signal(data);
}

// A stream on the server, ready to play; nullptr without one.
pa_stream* OpenStream()
{
    loop = pa_threaded_mainloop_new();
    pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "sound floor");
    pa_context_set_state_callback(context, OnContext, nullptr);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop) < 0)
        return nullptr;
    pa_threaded_mainloop_lock(loop);
    while (pa_context_get_state(context) != PA_CONTEXT_READY)
    {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            return nullptr;
        pa_threaded_mainloop_wait(loop);
    }
    const pa_sample_spec spec{PA_SAMPLE_S16NE, 44100, 2};
    pa_stream* stream = pa_stream_new(context, "sound floor", &spec, nullptr);
    pa_stream_set_state_callback(stream, OnStream, nullptr);
    pa_buffer_attr attr{uint32_t(-1), 512 * 4, 4, uint32_t(-1), uint32_t(-1)};
    pa_stream_connect_playback(stream, nullptr, &attr, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr);
    while (pa_stream_get_state(stream) != PA_STREAM_READY)
    {
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
            return nullptr;
        pa_threaded_mainloop_wait(loop);
    }
    pa_threaded_mainloop_unlock(loop);
    return stream;
}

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
    have.freq = 44100;
    have.format = AUDIO_S16SYS;
    have.channels = 2;
    pa_stream* stream = OpenStream();
    if (!stream)
        return 1;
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
        pa_threaded_mainloop_lock(loop);
        pa_operation_unref(pa_stream_flush(stream, nullptr, nullptr));
        pa_stream_write(stream, samples.data(), samples.size(), nullptr, 0, PA_SEEK_RELATIVE);
        pa_threaded_mainloop_unlock(loop);
    }
}
