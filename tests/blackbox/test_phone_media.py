"""tavrino-pack make on what a family's phones and cameras give it: every container and
codec, the part of a long recording that matters, fades at every end, names with their
own letters, and photos that fill their cards. Media are made here with ffmpeg, sox,
heif-enc and cwebp, and what make writes is read back with ffmpeg and ImageMagick."""

import array
import math
import os
import shutil
import subprocess
import tempfile
import unittest
import wave
import zipfile

from harness import run
from test_make import Made, ffmpeg, loudness, opaque_box, pixel, sine, wav_facts

BUILD = os.environ.get("TAVRINO_BUILD", "build")


def samples(path):
    """A made card's samples, from -1 to 1."""
    with wave.open(path) as w:
        data = array.array("h", w.readframes(w.getnframes()))
    return [v / 32768 for v in data]


def tail_peak_db(values, rate=44100, seconds=0.005):
    peak = max(abs(v) for v in values[-int(rate * seconds):])
    return 20 * math.log10(peak) if peak > 0 else -200


def level_at(values, frequency, rate=44100):
    """How much of the card is at `frequency` (Goertzel), over its middle second."""
    middle = values[len(values) // 2 - rate // 2:len(values) // 2 + rate // 2]
    k = 2 * math.cos(2 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for v in middle:
        s1, s2 = v + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2


class PhoneMediaTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrino-phone-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.media = os.path.join(self.folder, "media")
        os.makedirs(self.media)

    def path(self, name):
        return os.path.join(self.media, name)

    def make(self, *options):
        return Made(self.media, os.path.join(self.folder, "game"), *options)

    def card(self, made, element, kind="wav"):
        return os.path.join(made.res, "fields", f"{element}.{kind}")

    def test_every_format_a_phone_makes_becomes_a_card(self):
        aac = ("-c:a", "aac")
        sounds = {
            "Oma singt.m4a": aac,             # voice memos
            "memo.aac": aac,                  # raw AAC (ADTS)
            "recorder.3gp": aac,
            "voice note.opus": ("-c:a", "libopus"),
            "mkv.mka": ("-c:a", "libvorbis"),
        }
        for k, (name, codec) in enumerate(sounds.items()):
            sine(self.path(name), 300 + 110 * k, 1.5, rate=48000, channels=2, codec=codec)
        # Android's AMR-NB recorder, through sox.
        sine(os.path.join(self.folder, "amr.wav"), 700, 1.5, rate=8000)
        run("sox", os.path.join(self.folder, "amr.wav"), "-t", "amr-nb", self.path("Türklingel.amr"))
        # Phone videos: their sound is the card's, and a frame from their middle (green
        # between red and blue) its picture where no picture comes with them.
        colours = "color=c=red:s=320x240:d=1.5[a];color=c=0x00ff00:s=320x240:d=1[b];color=c=blue:s=320x240:d=1.5[c];" \
                  "[a][b][c]concat=n=3:v=1:a=0[v]"
        for name, video in (("Hund bellt.mp4", ("-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac")),
                            ("Katze.MOV", ("-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac")),
                            ("clip.webm", ("-c:v", "libvpx", "-c:a", "libopus"))):
            ffmpeg("-f", "lavfi", "-i", "sine=frequency=880:duration=4", "-filter_complex", colours, "-map", "[v]",
                   "-map", "0:a", *video, "-shortest", self.path(name))
        # Photos as iPhones, Android and the web give them, beside sounds of their names.
        photo = os.path.join(self.folder, "photo.jpg")
        run("convert", "-size", "400x300", "xc:#ff8800", photo)
        for name in ("heic", "avif", "webp"):
            sine(self.path(name + ".wav"), 1000, 1.0)
        run("heif-enc", "-q", "90", "-o", self.path("heic.HEIC"), photo)
        run("heif-enc", "-A", "-q", "90", "-o", self.path("avif.avif"), photo)
        run("cwebp", "-quiet", photo, "-o", self.path("webp.webp"))
        with open(self.path("Kaputt.m4a"), "wb") as out:
            out.write(b"\0\0\0\x18ftypM4A " + os.urandom(2000))

        made = self.make()
        self.assertEqual(made.status, 1, made.out + made.err)
        names = {"oma_singt": "Oma singt.m4a", "memo": "memo.aac", "recorder": "recorder.3gp",
                 "voice_note": "voice note.opus", "mkv": "mkv.mka", "tuerklingel": "Türklingel.amr",
                 "hund_bellt": "Hund bellt.mp4", "katze": "Katze.MOV", "clip": "clip.webm", "heic": "heic.wav",
                 "avif": "avif.wav", "webp": "webp.wav"}
        for element, file in names.items():
            with self.subTest(file):
                self.assertIn(file, made.row(element) or "", made.out)
                self.assertEqual(wav_facts(self.card(made, element))[:3], (44100, 2, 1))
                lufs, peak = loudness(self.card(made, element))
                self.assertAlmostEqual(lufs, -18.0, delta=0.5)
                self.assertLessEqual(peak, -1.0)
        for element in ("hund_bellt", "katze", "clip"):
            with self.subTest(element):
                self.assertIn("picture from its video", made.row(element))
                gif = self.card(made, element, "gif")
                w, h = opaque_box(gif)
                r, g, b = map(int, pixel(gif, 2 + w // 2, 2 + h // 2).split(",")[:3])
                self.assertTrue(g > 200 and r < 60 and b < 60, f"the middle frame is green: {r},{g},{b}")
        for element in ("heic", "avif", "webp"):
            with self.subTest(element):
                gif = self.card(made, element, "gif")
                w, h = opaque_box(gif)
                r, g, b = map(int, pixel(gif, 2 + w // 2, 2 + h // 2).split(",")[:3])
                self.assertTrue(r > 220 and 100 < g < 170 and b < 40, f"the photo's orange: {r},{g},{b}")
        self.assertIn("Kaputt.m4a", made.left_out("Kaputt.m4a"))
        self.assertEqual(made.out.splitlines()[-1],
                         "13 sounds: 12 cards, 1 left out (Kaputt.m4a: is not a sound or picture this tool can read)")

    def test_a_long_recording_gives_its_loudest_part_or_the_part_chosen(self):
        # Soft talk (300 Hz, -40 dBFS) for 6.5 s, then a loud song (1000 Hz, -6 dBFS) for 12 s,
        # then the soft talk again. The same recording twice: one chosen by make, one by
        # hand, from the talk.
        recording = os.path.join(self.folder, "recording.wav")
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=300:duration=6.5", "-f", "lavfi",
               "-i", "sine=frequency=1000:duration=12", "-f", "lavfi", "-i", "sine=frequency=300:duration=3",
               "-filter_complex", "[0]volume=0.08[a];[1]volume=4[b];[2]volume=0.08[c];[a][b][c]concat=n=3:v=0:a=1",
               "-ar", "44100", recording)
        for name in ("Oma singt.wav", "Opa singt.wav", "Tante.wav"):
            os.link(recording, self.path(name))
        with open(self.path("parts.txt"), "w") as out:
            out.write("# where a part starts\nOpa singt = 1.5\nTante = 0:30\nnobody = 3\nno time here\n")
        made = self.make()
        self.assertEqual(made.status, 1, made.out + made.err)
        song = samples(self.card(made, "oma_singt"))
        self.assertAlmostEqual(len(song) / 44100, 3.0, delta=0.01)
        self.assertGreater(level_at(song, 1000), 100 * level_at(song, 300), "a card of the song")
        self.assertRegex(made.row("oma_singt"), r"6\.[3-5]\d-9\.[3-5]\d of 21\.50 s .*its loudest part")
        talk = samples(self.card(made, "opa_singt"))
        self.assertGreater(level_at(talk, 300), 100 * level_at(talk, 1000), "a card of the talk chosen")
        self.assertRegex(made.row("opa_singt"), r"1\.50-4\.50 of 21\.50 s .*part chosen in parts\.txt")
        self.assertIn("21.5 s long: the part chosen for it starts at 30.0 s", made.left_out("Tante.wav"))
        self.assertIn("nobody", made.left_out("parts.txt line 4"))
        self.assertIn("no time here", made.left_out("parts.txt line 5"))

    def test_every_card_ends_in_a_fade(self):
        # A long loud tone (cut), a tone that stops at full level (ends loud), a sound
        # after a second of hiss whose peaks pass -50 dBFS (the card still 3 s), and a
        # short ring.
        sine(self.path("long.wav"), 440, 8, volume=0.9)
        sine(self.path("abrupt.wav"), 523, 1.2, volume=0.9)
        ffmpeg("-f", "lavfi", "-i", "anoisesrc=d=1:a=0.006:c=white", "-f", "lavfi", "-i", "sine=frequency=660:duration=6",
               "-filter_complex", "[1]volume=0.5[s];[0][s]concat=n=2:v=0:a=1", "-ar", "44100", self.path("hiss.wav"))
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=880:duration=0.6", "-af", "afade=t=out:st=0.1:d=0.5",
               self.path("ring.wav"))
        made = self.make()
        self.assertEqual(made.status, 0, made.out + made.err)
        for element in ("long", "abrupt", "hiss", "ring"):
            with self.subTest(element):
                self.assertLess(tail_peak_db(samples(self.card(made, element))), -40)
        self.assertAlmostEqual(wav_facts(self.card(made, "hiss"))[3], 3.0, delta=0.01)
        self.assertRegex(made.row("hiss"), r"trimmed (0\.9\d|1\.00) s before; cut to 3 s with a fade")
        # The animals package, made by the build from recorded calls, likewise.
        animals = os.path.join(BUILD, "packages", "animals", "rsrc", "res.zip")
        if os.path.exists(animals):
            with zipfile.ZipFile(animals) as archive:
                for name in archive.namelist():
                    if name.startswith("fields/") and name.endswith(".wav"):
                        with self.subTest(name):
                            target = os.path.join(self.folder, "animal.wav")
                            with open(target, "wb") as out:
                                out.write(archive.read(name))
                            self.assertLess(tail_peak_db(samples(target)), -40)

    def test_names_keep_their_letters_and_photos_fill_their_cards(self):
        base = os.path.join(self.folder, "beep.wav")
        sine(base, 440, 0.5)
        names = {"Klavier Üben": "klavier_ueben", "Rasenmäher": "rasenmaeher", "Straße": "strasse", "Café": "cafe",
                 "Müller": "mueller", "Mueller": "mueller-2", "猫": "sound-1", "pano": "pano", "shadow": "shadow",
                 "small": "small"}
        for name in names:
            os.link(base, self.path(name + ".wav"))
        # A 9000 x 2000 panorama with its subject in the middle, a disc with a soft
        # shadow, and a small picture in a wide transparent margin.
        run("convert", "-size", "9000x2000", "xc:#3080ff", "-fill", "#ff0000", "-draw", "circle 4500,1000 4500,600",
            self.path("pano.jpg"))
        run("convert", "-size", "300x300", "xc:none", "-fill", "rgba(0,0,0,0.7)", "-draw", "circle 165,165 165,45",
            "-blur", "0x10", "-fill", "#ffff00", "-draw", "circle 150,150 150,50", self.path("shadow.png"))
        run("convert", "-size", "200x200", "xc:none", "-fill", "#0000ff", "-draw", "rectangle 70,70 131,132",
            self.path("small.png"))
        made = self.make()
        self.assertEqual(made.status, 0, made.out + made.err)
        fields = sorted(os.listdir(os.path.join(made.res, "fields")))
        self.assertEqual(fields, sorted(f"{e}.{x}" for e in names.values() for x in ("gif", "wav")))
        self.assertRegex(made.row("klavier_ueben"), r"Klavier Üben\.wav")
        # The panorama: cut to 4:3 around its middle, its subject a good part of the card.
        pano = self.card(made, "pano", "gif")
        w, h = opaque_box(pano)
        self.assertAlmostEqual(w / h, 4 / 3, delta=0.05)
        red = run("convert", pano, "-alpha", "off", "-fuzz", "25%", "-fill", "white", "-opaque", "#ff0000", "-fill", "black",
                  "+opaque", "white", "-format", "%[fx:mean*w*h]", "info:")
        self.assertGreater(float(red), 0.1 * w * h / 3, "the subject is large, not a few pixels high")
        # The shadow: every drawn pixel at the picture's edge is close to the board's
        # colour, not the dark rim of a shadow cut at a threshold.
        shadow = self.card(made, "shadow", "gif")
        rim = run("convert", shadow, "(", "+clone", "-alpha", "extract", "-morphology", "EdgeIn", "Diamond", ")",
                  "-alpha", "off", "-compose", "CopyOpacity", "-composite", "-background", "white", "-flatten",
                  "-colorspace", "gray", "-format", "%[fx:minima.r*255]", "info:")
        self.assertGreater(float(rim), 60, "no dark rim")
        # The small picture: enlarged towards the card.
        self.assertGreater(min(opaque_box(self.card(made, "small", "gif"))), 70)


if __name__ == "__main__":
    unittest.main()
