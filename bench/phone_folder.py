"""A phone's storage as an Android phone lays it out, about 500 files, for timing the
maker on what a family will most often give it:

    DCIM/Camera/                      300 photos, 4000 x 3000 JPEG (IMG_YYYYMMDD_HHMMSS.jpg;
                                      a few from a camera, DSC_nnnn.jpg, dated by EXIF alone)
                                      and 20 videos, 640 x 360 with an AAC tone (VID_...mp4)
    DCIM/.thumbnails/                 100 small JPEGs the gallery keeps (hidden)
    Recordings/                       36 Recording_YYYYMMDD_HHMM.m4a
    WhatsApp/Media/WhatsApp Voice Notes/202451/
                                      24 PTT-YYYYMMDD-WA000n.opus (week 51 of 2024)
    Documents/                        16 PDFs and 4 notes

Photos come in bursts ("events") over December 2024; most recordings are dated within
minutes of an event's photos, so they pair by time, and some at hours when nothing was
photographed. Each file's time is when it was taken, as on the phone. Times are local
(as a phone names its files). The same folder every run: fixed dates, seeded colours,
tones and levels. Photos are plain colours and gradients, so making them is quick.

    python3 bench/phone_folder.py FOLDER

makes FOLDER (beside it FOLDER.part while it is made); does nothing if FOLDER is there.
"""

import datetime
import os
import random
import shutil
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

PHOTOS, CAMERA_PHOTOS, VIDEOS, EVENTS = 300, 12, 20, 30
RECORDINGS, VOICE_NOTES, THUMBNAILS = 36, 24, 100
NEAR_RECORDINGS, NEAR_VOICE_NOTES = 26, 16  # the rest at hours with no photo near
VOICE_NOTES_FOLDER = "WhatsApp/Media/WhatsApp Voice Notes/202451"
WEEK_51 = datetime.date(2024, 12, 16)  # Monday of week 51, the voice notes' folder


def run(*args, stdin=None):
    subprocess.run(args, check=True, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stamp(path, when):
    seconds = time.mktime(when.timetuple())
    os.utime(path, (seconds, seconds))


def colour(rng):
    return "#%02x%02x%02x" % (rng.randrange(256), rng.randrange(256), rng.randrange(256))


def near(rng, base, spread):
    """`base` and a colour within `spread` of it on each channel."""
    values = [int(base[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join("%02x" % max(0, min(255, v + rng.randint(-spread, spread))) for v in values)


def timeline(rng):
    """The events' photo times: 30 bursts of 10 over 1 to 22 December 2024, one or two a day."""
    events, used = [], {}
    for e in range(EVENTS):
        day = datetime.date(2024, 12, 1) + datetime.timedelta(days=e * 22 // EVENTS)
        slot = used.get(day, 0)
        used[day] = slot + 1
        when = datetime.datetime.combine(day, datetime.time(10 + 7 * slot, rng.randrange(60), rng.randrange(60)))
        shots = []
        for _ in range(PHOTOS // EVENTS):
            shots.append(when)
            when += datetime.timedelta(seconds=rng.randint(4, 90))
        events.append(shots)
    return events


def sound(rng, seconds):
    """A sox synth of `seconds`: a tone, noise, or both, at a level of -30 to -3 dB, as WAV on stdout."""
    kind = rng.randrange(3)  # a tone, noise, both
    tone = ["sine", str(rng.randint(150, 1200))]
    noise = [rng.choice(["pinknoise", "brownnoise", "whitenoise"])]
    effects = (["synth", str(seconds)] + (tone if kind == 0 else noise if kind == 1 else tone + noise) +
               (["tremolo", str(rng.choice([2, 3, 5])), "40"] if kind == 0 else []) +
               (["remix", "-"] if kind == 2 else []) +
               ["gain", "-n", str(-rng.randint(3, 30)), "fade", "0.1", str(seconds), "0.3"])
    return ["sox", "-r", "48000", "-c", "2" if kind == 2 else "1", "-n", "-b", "16", "-t", "wav", "-"] + effects


def encoded(wav, codec, path):
    """`wav` (a sox command) piped through ffmpeg into `path`."""
    source = subprocess.Popen(wav, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    run("ffmpeg", "-y", "-i", "-", *codec, "-map_metadata", "-1", "-fflags", "+bitexact", path, stdin=source.stdout)
    source.stdout.close()
    if source.wait() != 0:
        raise subprocess.CalledProcessError(source.returncode, wav)


def make(folder):
    rng = random.Random(20241216)
    camera = os.path.join(folder, "DCIM", "Camera")
    for sub in ("DCIM/Camera", "DCIM/.thumbnails", "Recordings", VOICE_NOTES_FOLDER, "Documents"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    jobs = []  # (function, then: the path and its time, or None)
    events = timeline(rng)

    # Photos: a plain colour, a linear or a radial gradient between two colours; a few,
    # from a camera, named without a date and dated by EXIF.
    shots = [when for shots in events for when in shots]
    from_camera = set(rng.sample(range(PHOTOS), CAMERA_PHOTOS))
    for k, when in enumerate(shots):
        first = colour(rng)
        picture = rng.choice([f"xc:{first}", f"gradient:{first}-{colour(rng)}",
                              f"radial-gradient:{first}-{near(rng, first, 60)}"])
        if k in from_camera:
            path = os.path.join(camera, f"DSC_{1000 + k:04d}.jpg")
            exif = when.strftime("%Y:%m:%d %H:%M:%S")
            tag = ["exiftool", "-q", "-overwrite_original", f"-DateTimeOriginal={exif}", f"-CreateDate={exif}",
                   "-Make=NIKON CORPORATION", "-Model=NIKON D3500", path]
        else:
            path = os.path.join(camera, when.strftime("IMG_%Y%m%d_%H%M%S.jpg"))
            tag = None

        def photo(path=path, picture=picture, tag=tag):
            run("convert", "-size", "4000x3000", picture, "-sampling-factor", "4:2:0", "-quality", "60", path)
            if tag:
                run(*tag)
        jobs.append((photo, path, when))

    # Videos: after the last photo of 20 of the events, 3 to 8 seconds.
    for e in sorted(rng.sample(range(EVENTS), VIDEOS)):
        when = events[e][-1] + datetime.timedelta(seconds=rng.randint(20, 120))
        path = os.path.join(camera, when.strftime("VID_%Y%m%d_%H%M%S.mp4"))
        seconds, pitch = rng.randint(3, 8), rng.randint(220, 880)

        def video(path=path, seconds=seconds, pitch=pitch):
            run("ffmpeg", "-y", "-f", "lavfi", "-i", f"testsrc2=size=640x360:rate=30:duration={seconds}",
                "-f", "lavfi", "-i", f"sine=frequency={pitch}:sample_rate=48000:duration={seconds}",
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-threads", "1",
                "-c:a", "aac", "-b:a", "96k", "-shortest", "-map_metadata", "-1", "-fflags", "+bitexact", path)
        jobs.append((video, path, when))

    # Recordings, most within minutes of an event's photos, the rest in the night.
    def recorded(choices, days, count, near_count):
        times = []
        for k in range(count):
            if k < near_count:
                shot = rng.choice(events[rng.choice(choices)])
                times.append(shot + datetime.timedelta(seconds=rng.randint(-240, 300)))
            else:
                day = days[0] + datetime.timedelta(days=rng.randrange((days[1] - days[0]).days + 1))
                times.append(datetime.datetime.combine(day, datetime.time(rng.choice([0, 1, 2, 22, 23]),
                                                                          rng.randrange(60))))
        return sorted(times)

    names = set()
    for when in recorded(range(EVENTS), (datetime.date(2024, 12, 1), datetime.date(2024, 12, 22)), RECORDINGS,
                         NEAR_RECORDINGS):
        while when.strftime("%Y%m%d_%H%M") in names:
            when += datetime.timedelta(minutes=1)
        names.add(when.strftime("%Y%m%d_%H%M"))
        path = os.path.join(folder, "Recordings", when.strftime("Recording_%Y%m%d_%H%M.m4a"))
        wav = sound(rng, rng.randint(4, 40))
        jobs.append((lambda wav=wav, path=path: encoded(wav, ["-c:a", "aac", "-b:a", "128k"], path), path, when))

    in_week = [e for e in range(EVENTS) if events[e][0].date() >= WEEK_51]
    per_day = {}
    for when in recorded(in_week, (WEEK_51, WEEK_51 + datetime.timedelta(days=6)), VOICE_NOTES, NEAR_VOICE_NOTES):
        per_day[when.date()] = per_day.get(when.date(), 0) + 1
        path = os.path.join(folder, VOICE_NOTES_FOLDER,
                            when.strftime("PTT-%Y%m%d-WA") + f"{per_day[when.date()]:04d}.opus")
        wav = sound(rng, rng.randint(4, 40))
        codec = ["-c:a", "libopus", "-b:a", "24k", "-ar", "16000", "-ac", "1", "-application", "voip"]
        jobs.append((lambda wav=wav, path=path, codec=codec: encoded(wav, codec, path), path, when))

    # The gallery's thumbnails, named by the photo's number in the phone's media list.
    for k in range(THUMBNAILS):
        path = os.path.join(folder, "DCIM", ".thumbnails", f"{1001 + k}.jpg")
        picture = f"xc:{colour(rng)}"
        jobs.append((lambda path=path, picture=picture:
                     run("convert", "-size", "512x384", picture, "-quality", "70", path), path, shots[k * 3]))

    # Documents: one-page PDFs written here, and a few notes.
    for k in range(16):
        title = rng.choice(["Invoice", "Ticket", "Receipt", "School letter", "Recipe", "Manual"])
        path = os.path.join(folder, "Documents", f"{title.replace(' ', '_')}_{k + 1:02d}.pdf")
        with open(path, "wb") as f:
            f.write(pdf(f"{title} {k + 1}"))
        stamp(path, shots[k * 17])
    for k, text in enumerate(["Shopping: milk, bread, apples", "Wi-Fi at grandma's: on the router",
                              "Christmas presents", "Phone numbers"]):
        path = os.path.join(folder, "Documents", f"Note_{k + 1}.txt")
        with open(path, "w") as f:
            f.write(text + "\n")
        stamp(path, shots[k * 60 + 5])

    def done(job):
        action, path, when = job
        action()
        stamp(path, when)

    with ThreadPoolExecutor(max_workers=os.cpu_count() or 1) as pool:
        for finished in [pool.submit(done, job) for job in jobs]:
            finished.result()


def pdf(text):
    """A one-page A4 PDF saying `text`."""
    stream = f"BT /F1 24 Tf 72 760 Td ({text}) Tj ET".encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
               b"/Resources << /Font << /F1 5 0 R >> >> >>",
               b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out, offsets = bytearray(b"%PDF-1.4\n"), []
    for n, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % n + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def main():
    folder = os.path.abspath(sys.argv[1])
    if os.path.isdir(folder):
        return
    part = folder + ".part"
    shutil.rmtree(part, ignore_errors=True)
    make(part)
    os.rename(part, folder)


if __name__ == "__main__":
    main()
