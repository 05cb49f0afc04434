"""tavrino-pack make on bad input: a WAV whose header claims 1.4 GB, an Ogg and an MP3
cut in half, a two-hour recording and a PNG that claims 30000 x 30000, beside one good
sound. Make must get through them quickly (the test checks only what it makes of them
and its memory). Prints one JSON line: the median in ms over three makes, peak KB."""

import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

build = sys.argv[1]
RUNS = 3


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args], check=True)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


media = tempfile.mkdtemp(prefix="tavrino-bad-input-")
try:
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=440:duration=0.8", os.path.join(media, "good.wav"))
    claims = os.path.join(media, "claims.wav")
    ffmpeg("-f", "lavfi", "-i", "sine=frequency=500:duration=1", claims)
    with open(claims, "r+b") as f:
        data = bytearray(f.read())
        at = data.index(b"data")
        data[at + 4:at + 8] = struct.pack("<I", 1_400_000_000)
        data[4:8] = struct.pack("<I", 1_400_000_036)
        f.seek(0)
        f.write(data)
    for name, codec in (("cut.ogg", "libvorbis"), ("cut.mp3", "libmp3lame")):
        path = os.path.join(media, name)
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=600:duration=3", "-c:a", codec, path)
        with open(path, "r+b") as f:
            f.truncate(os.path.getsize(path) // 2)
    ffmpeg("-f", "lavfi", "-i", "anoisesrc=duration=7200:sample_rate=8000:amplitude=0.3", "-c:a", "pcm_u8",
           os.path.join(media, "long.wav"))
    with open(os.path.join(media, "claims.png"), "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 30000, 30000, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))
    times, peak = [], 0
    for run in range(RUNS):
        target = os.path.join(media + "-out", str(run))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        begin = time.monotonic()
        process = subprocess.Popen([f"{build}/tavrino-pack", "make", media, target], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(process.pid, 0)
        times.append((time.monotonic() - begin) * 1000)
        peak = max(peak, usage.ru_maxrss)
        if os.waitstatus_to_exitcode(status) not in (0, 1):
            sys.exit(f"make on bad input ended with {os.waitstatus_to_exitcode(status)}")
    print(json.dumps({"make_ms": statistics.median(times), "peak_kb": peak}))
finally:
    shutil.rmtree(media, ignore_errors=True)
    shutil.rmtree(media + "-out", ignore_errors=True)
