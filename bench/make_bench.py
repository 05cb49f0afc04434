"""tavrino-pack make on 24 elements, each a one-minute 48 kHz stereo recording and a
12-megapixel photo: MP3 and JPEG, or (with "phone") AAC in M4A and HEIC, as phones give
them. Against a floor of ffmpeg and ImageMagick doing the same conversions on as many
cores: decode the whole recording (make listens through it for its loudest part; the
floor does not even measure it), then decode three seconds, resample them to 44.1 kHz mono and write a WAV; decode the photo, scale it to
the card, write a GIF. Prints one JSON line: medians in ms, peak KB."""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build = sys.argv[1]
phone = len(sys.argv) > 2 and sys.argv[2] == "phone"
cache = sys.argv[3] if len(sys.argv) > 3 else "/var/tmp/tavrino-make-bench"
ELEMENTS, RUNS = 24, 3
media = os.path.join(cache, "phone" if phone else "media")
SOUND, PHOTO = (".m4a", ".heic") if phone else (".mp3", ".jpg")


def quiet(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


if not os.path.exists(os.path.join(media, f"e{ELEMENTS - 1:02d}{PHOTO}")):
    os.makedirs(media, exist_ok=True)
    for k in range(ELEMENTS):
        name = os.path.join(media, f"e{k:02d}")
        codec = ["-c:a", "aac", "-b:a", "128k"] if phone else ["-c:a", "libmp3lame", "-b:a", "192k"]
        quiet("ffmpeg", "-y", "-f", "lavfi", "-i", f"sine=frequency={200 + 37 * k}:sample_rate=48000:duration=60",
              "-f", "lavfi", "-i", "anoisesrc=sample_rate=48000:duration=60:amplitude=0.05", "-filter_complex",
              "amix=inputs=2,aformat=channel_layouts=stereo", "-ar", "48000", *codec, name + SOUND)
        quiet("convert", "-size", "4000x3000", f"plasma:#{(k * 9) % 256:02x}8040-#20{(k * 7) % 256:02x}c0",
              "-quality", "90", name + ".jpg")
        if phone:
            quiet("heif-enc", "-q", "80", "-o", name + PHOTO, name + ".jpg")
            os.remove(name + ".jpg")

cores = os.cpu_count() or 1


def floor(work):
    """The conversions alone, each file in one ffmpeg or convert run, as many at once as cores."""
    jobs = []
    for k in range(ELEMENTS):
        name = os.path.join(media, f"e{k:02d}")
        jobs.append(["ffmpeg", "-loglevel", "error", "-y", "-i", name + SOUND, "-f", "null", "-"])
        jobs.append(["ffmpeg", "-loglevel", "error", "-y", "-t", "3", "-i", name + SOUND, "-ac", "1", "-ar", "44100",
                     "-c:a", "pcm_s16le", os.path.join(work, f"e{k:02d}.wav")])
        jobs.append(["convert", "-define", "jpeg:size=224x168", name + PHOTO, "-resize", "60x44",
                     "-colors", "255", os.path.join(work, f"e{k:02d}.gif")])
    running = []
    for job in jobs:
        running.append(subprocess.Popen(job))
        if len(running) >= cores:
            running.pop(0).wait()
    for process in running:
        process.wait()


def timed(action):
    work = tempfile.mkdtemp(prefix="tavrino-make-bench-")
    try:
        begin = time.monotonic()
        action(work)
        return (time.monotonic() - begin) * 1000
    finally:
        shutil.rmtree(work, ignore_errors=True)


peak_kb = 0


def make(work):
    global peak_kb
    process = subprocess.Popen([f"{build}/tavrino-pack", "make", "--quiet", media, os.path.join(work, "package")],
                               stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0
    peak_kb = max(peak_kb, usage.ru_maxrss)


make_ms = statistics.median(timed(make) for _ in range(RUNS))
floor_ms = statistics.median(timed(floor) for _ in range(RUNS))
print(json.dumps({"make_ms": make_ms, "floor_ms": floor_ms, "peak_kb": peak_kb}))
