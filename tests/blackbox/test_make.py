"""tavrino-pack make from outside: media of every kind in a temporary folder, the package
it writes measured with ffmpeg and ImageMagick (not with the tool's own code), and a game
started on a made package and played by ear."""

import base64
import json
import os
import re
import shutil
import stat
import struct
import subprocess
import tempfile
import threading
import unittest
import wave
import zlib

from harness import GameTestCase, Package, run
from test_play import EarPlayer, PAUSE

PACK = os.path.join(os.environ.get("TAVRINO_BUILD", "build"), "tavrino-pack")
TARGET_LUFS = -18.0


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", *args], check=True)


def sine(path, frequency, seconds, rate=44100, channels=1, volume=0.5, lead=0.0, codec=()):
    """A tone after `lead` seconds of silence, in whatever format the name asks for."""
    source = f"sine=frequency={frequency}:sample_rate={rate}:duration={seconds}"
    filters = f"volume={volume},aformat=channel_layouts={'mono' if channels == 1 else f'{channels}c'}"
    if lead:
        filters += f",adelay={int(lead * 1000)}:all=1"
    ffmpeg("-f", "lavfi", "-i", source, "-af", filters, "-ar", str(rate), *codec, path)


def loudness(path):
    """Integrated loudness and true peak, as ffmpeg's EBU R128 meter reads them."""
    out = subprocess.run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true",
                          "-f", "null", "-"], capture_output=True, text=True).stderr
    summary = out[out.rindex("Summary:"):]
    return (float(re.search(r"I:\s+(-?[\d.]+) LUFS", summary).group(1)),
            float(re.search(r"Peak:\s+(-?[\d.]+|-inf) dBFS", summary).group(1)))


def wav_facts(path):
    with wave.open(path) as w:
        return w.getframerate(), w.getsampwidth(), w.getnchannels(), w.getnframes() / w.getframerate()


def pixel(path, x, y):
    """'r,g,b,a' of a pixel of a picture, as ImageMagick reads it (a: 0 transparent)."""
    return run("convert", path, "-alpha", "on", "-format", f"%[fx:int(255*p{{{x},{y}}}.r)],"
               f"%[fx:int(255*p{{{x},{y}}}.g)],%[fx:int(255*p{{{x},{y}}}.b)],%[fx:int(255*p{{{x},{y}}}.a)]",
               "info:")


def opaque_box(path):
    """Width and height of the picture's opaque part."""
    w, h = run("convert", path, "-alpha", "extract", "-trim", "-format", "%w %h", "info:").split()
    return int(w), int(h)


def png_claiming(path, width, height):
    """A PNG whose header claims width x height, with a few bytes of data."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", zlib.compress(b"\0" * 64)) + chunk(b"IEND", b""))


def with_orientation(path, orientation):
    """Gives a JPEG an EXIF block whose only tag is its orientation (6: turn right)."""
    tiff = b"II*\0" + struct.pack("<IH", 8, 1) + struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + b"\0" * 4
    app1 = b"\xff\xe1" + struct.pack(">H", len(tiff) + 8) + b"Exif\0\0" + tiff
    with open(path, "rb") as f:
        data = f.read()
    with open(path, "wb") as f:
        f.write(data[:2] + app1 + data[2:])


class Made:
    """One run of tavrino-pack make."""

    def __init__(self, media, target, *options):
        # The sanitizers' quarantine keeps freed memory for a while; it is not the tool's.
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0")
        with tempfile.TemporaryFile("w+") as out, tempfile.TemporaryFile("w+") as err:
            process = subprocess.Popen([PACK, "make", *options, media, target], stdout=out, stderr=err, env=env)
            killer = threading.Timer(300, process.kill)
            killer.start()
            # This make's own peak memory, not the largest of every child so far.
            _, status, usage = os.wait4(process.pid, 0)
            killer.cancel()
            process.returncode = os.waitstatus_to_exitcode(status)
            self.peak_kb = usage.ru_maxrss
            out.seek(0)
            err.seek(0)
            self.status, self.out, self.err = process.returncode, out.read(), err.read()
        self.res = os.path.join(target, "rsrc", "res")

    def left_out(self, file):
        return next((line for line in self.out.splitlines() if line.startswith(f"left out: {file}: ")), None)

    def row(self, element):
        return next((line for line in self.out.splitlines() if line.split(" ")[0] == element), None)


class MakeTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrino-make-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.media = os.path.join(self.folder, "media")
        os.makedirs(self.media)

    def path(self, name):
        return os.path.join(self.media, name)

    def make(self, *options, target="Our game"):
        return Made(self.media, os.path.join(self.folder, target), *options)

    def test_every_format_becomes_an_even_44k_mono_sound(self):
        # Each format, width, rate and layout, at its own level, some late or long.
        cases = {
            "u8.wav": dict(rate=8000, volume=0.9, codec=("-c:a", "pcm_u8")),
            "s24.wav": dict(rate=96000, channels=2, volume=0.05, codec=("-c:a", "pcm_s24le")),
            "float.wav": dict(rate=192000, channels=8, volume=0.3, codec=("-c:a", "pcm_f32le")),
            "flac.flac": dict(rate=48000, channels=2, volume=0.7, lead=0.8),
            "vorbis.ogg": dict(rate=44100, volume=0.2, codec=("-c:a", "libvorbis")),
            "opus.opus": dict(rate=48000, channels=2, volume=0.4, codec=("-c:a", "libopus")),
            "mp3.mp3": dict(rate=22050, volume=0.6, codec=("-c:a", "libmp3lame")),
        }
        for k, (name, options) in enumerate(cases.items()):
            sine(self.path(name), 300 + 170 * k, 6 if name == "flac.flac" else 1.2, **options)
        made = self.make()
        self.assertEqual(made.status, 0, made.out + made.err)
        self.assertIn("check: 0 errors, 0 warnings", made.out)
        for name in cases:
            element = name.split(".")[0]
            with self.subTest(name):
                wav = os.path.join(made.res, "fields", element + ".wav")
                rate, width, channels, seconds = wav_facts(wav)
                self.assertEqual((rate, width, channels), (44100, 2, 1))
                self.assertLessEqual(seconds, 3.0 + 1e-6)
                lufs, peak = loudness(wav)
                self.assertAlmostEqual(lufs, TARGET_LUFS, delta=0.5)
                self.assertLessEqual(peak, -1.0)
                self.assertIn("picture made", made.row(element))
        # The late, long FLAC: its silence trimmed, cut at 3 s with a fade, and said so.
        self.assertRegex(made.row("flac"), r"trimmed 0\.[78]\d s before; cut to 3 s with a fade")
        self.assertAlmostEqual(wav_facts(os.path.join(made.res, "fields", "flac.wav"))[3], 3.0, delta=0.01)

    def test_a_peaky_quiet_sound_is_limited_not_left_quiet(self):
        # A soft hum with one full-scale spike: brought up to the loudness, the spike would
        # pass -1 dBTP.
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=200:sample_rate=44100:duration=1.5", "-af",
               "volume=0.2", "-c:a", "pcm_s16le", self.path("spike_base.wav"))
        with wave.open(self.path("spike_base.wav")) as w:
            frames = bytearray(w.readframes(w.getnframes()))
        frames[44100:44102] = struct.pack("<h", 32767)
        with wave.open(self.path("spike.wav"), "wb") as out:
            out.setnchannels(1), out.setsampwidth(2), out.setframerate(44100)
            out.writeframes(bytes(frames))
        os.remove(self.path("spike_base.wav"))
        made = self.make()
        self.assertEqual(made.status, 0, made.out + made.err)
        self.assertIn("peaks limited", made.row("spike"))
        lufs, peak = loudness(os.path.join(made.res, "fields", "spike.wav"))
        self.assertAlmostEqual(lufs, TARGET_LUFS, delta=0.5)
        self.assertLessEqual(peak, -1.0)

    def test_pictures_fit_the_card_upright_with_their_transparency(self):
        for name in ("disc", "photo", "drawing", "old"):
            sine(self.path(name + ".wav"), 440, 0.6)
        # A red disc on a transparent ground.
        run("convert", "-size", "400x400", "xc:none", "-fill", "#ff0000", "-draw", "circle 200,200 200,20",
            self.path("disc.png"))
        # A photo stored lying down, 200 x 100, to be shown turned a quarter: 100 wide, 200 tall.
        run("convert", "-size", "200x100", "gradient:#0000ff-#ffff00", self.path("photo.jpg"))
        with_orientation(self.path("photo.jpg"), 6)
        with open(self.path("drawing.svg"), "w") as out:
            out.write('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                      'width="300" height="150"><rect width="300" height="150" fill="#00aa00"/>'
                      f'<image xlink:href="file://{self.path("secret.png")}" width="300" height="150"/></svg>')
        run("convert", "-size", "10x10", "xc:#ff00ff", self.path("secret.png.tmp.png"))
        os.rename(self.path("secret.png.tmp.png"), os.path.join(self.folder, "secret.png"))
        run("convert", "-size", "50x50", "xc:#123456", "BMP3:" + self.path("old.bmp"))
        made = self.make()
        self.assertEqual(made.status, 0, made.out + made.err)
        fields = os.path.join(made.res, "fields")
        for name in ("disc", "photo", "drawing", "old"):
            w, h = opaque_box(os.path.join(fields, name + ".gif"))
            self.assertLessEqual(max(w, h), 108)
            with self.subTest(name):
                # The finder's flag corner (20 x 22 on a card of 64, 35 x 39 on one of 112)
                # stays clear.
                self.assertEqual(pixel(os.path.join(fields, name + ".gif"), 104, 104).split(",")[3], "0")
        disc = os.path.join(fields, "disc.gif")
        self.assertEqual(pixel(disc, 2, 2).split(",")[3], "0", "the transparent ground stays transparent")
        w, h = opaque_box(disc)
        self.assertEqual(pixel(disc, 2 + w // 2, 2 + h // 2), "255,0,0,255")
        # Turned, then cut to 3:4 around its middle.
        w, h = opaque_box(os.path.join(fields, "photo.gif"))
        self.assertAlmostEqual(h / w, 4 / 3, delta=0.05, msg="the photo stands the way it was taken")
        w, h = opaque_box(os.path.join(fields, "drawing.gif"))
        self.assertAlmostEqual(w / h, 4 / 3, delta=0.05)
        # The SVG's reference to a file outside was not followed: the ground shows green.
        self.assertEqual(pixel(os.path.join(fields, "drawing.gif"), 30, 10).split(",")[:3], ["0", "170", "0"])
        self.assertTrue(os.path.exists(os.path.join(made.res, "..", "..", "preview.png")))
        self.assertEqual(run("identify", "-format", "%m", os.path.join(self.folder, "Our game", "preview.png")), "PNG")

    def test_pairing_and_what_is_left_out(self):
        sine(self.path("Cow.OGG"), 300, 0.8, codec=("-c:a", "libvorbis"))
        run("convert", "-size", "30x30", "xc:#884400", self.path("cow.PNG"))
        sine(self.path("cow.mp3"), 350, 0.8)
        sine(self.path("Big Dog!.wav"), 500, 0.8)
        run("convert", "-size", "30x30", "xc:#00ff00", self.path("lonely.png"))
        sine(self.path("quiet.wav"), 600, 0.8, volume=0.0)
        with open(self.path("noise.wav"), "wb") as out:
            out.write(os.urandom(5000))
        with open(self.path("readme.txt"), "w") as out:
            out.write("hello")
        os.symlink("/etc/passwd", self.path("away.wav"))
        os.mkfifo(self.path("pipe.wav"))
        png_claiming(self.path("huge.png"), 30000, 30000)
        sine(self.path("huge.wav"), 700, 0.8)
        made = self.make()
        self.assertEqual(made.status, 1, made.out + made.err)
        self.assertIn("check: 0 errors, 0 warnings", made.out)
        fields = sorted(os.listdir(os.path.join(made.res, "fields")))
        self.assertEqual(fields, ["big_dog.gif", "big_dog.wav", "cow.gif", "cow.wav", "huge.gif", "huge.wav"])
        self.assertRegex(made.row("cow"), r"^cow\s+Cow\.OGG\s+cow\.PNG\s")
        self.assertIn("picture made", made.row("big_dog"))
        self.assertIn("Cow.OGG", made.left_out("cow.mp3"))
        self.assertIn("without a sound", made.left_out("lonely.png"))
        self.assertIn("silent", made.left_out("quiet.wav"))
        self.assertIn("not a sound", made.left_out("noise.wav"))
        self.assertIn("not a sound or picture this tool can read", made.left_out("readme.txt"))
        self.assertIn("link out of the folder", made.left_out("away.wav"))
        self.assertIn("not a regular file", made.left_out("pipe.wav"))
        self.assertIn("30000 x 30000", made.left_out("huge.png"))
        self.assertIn("lettered", made.left_out("huge.png"))

    def test_bad_input_stays_within_memory(self):
        # How long it takes is a figure of bench/bad_input_bench.py, not a bound here.
        sine(self.path("good.wav"), 440, 0.8)
        # A WAV header that claims 1.4 GB, a truncated Ogg and MP3, a two-hour recording.
        sine(self.path("claims.wav"), 500, 1.0)
        with open(self.path("claims.wav"), "r+b") as f:
            data = bytearray(f.read())
            at = data.index(b"data")
            data[at + 4:at + 8] = struct.pack("<I", 1_400_000_000)
            data[4:8] = struct.pack("<I", 1_400_000_036)
            f.seek(0)
            f.write(data)
        for name, codec in (("cut.ogg", ("-c:a", "libvorbis")), ("cut.mp3", ("-c:a", "libmp3lame"))):
            sine(self.path(name), 600, 3.0, codec=codec)
            with open(self.path(name), "r+b") as f:
                f.truncate(os.path.getsize(self.path(name)) // 2)
        ffmpeg("-f", "lavfi", "-i", "anoisesrc=duration=7200:sample_rate=8000:amplitude=0.3",
               "-c:a", "pcm_u8", self.path("long.wav"))
        png_claiming(self.path("claims.png"), 30000, 30000)
        made = self.make()
        self.assertIn(made.status, (0, 1), made.out + made.err)
        self.assertLess(made.peak_kb, 500 * 1024)
        for element in ("good", "claims", "long"):
            self.assertIsNotNone(made.row(element), made.out)
        self.assertIn("cut to 3 s", made.row("long"))
        for name in ("cut.ogg", "cut.mp3"):  # what is there is made, or the file is named
            self.assertTrue(made.row("cut") or made.left_out(name), made.out)

    def test_exit_statuses_and_a_failed_make_keeps_the_old_package(self):
        sine(self.path("one.wav"), 440, 0.8)
        sine(self.path("two.wav"), 660, 0.8)
        first = self.make("--title", "Ours")
        self.assertEqual(first.status, 0, first.out + first.err)
        target = os.path.join(self.folder, "Our game")
        with open(os.path.join(target, "rsrc", "res", "definitions.txt")) as f:
            self.assertIn("1005=Ours\n", f.read())

        def snapshot():
            found = {}
            for top, _, files in os.walk(target):
                for name in files:
                    with open(os.path.join(top, name), "rb") as f:
                        found[os.path.relpath(os.path.join(top, name), target)] = f.read()
            return found
        before = snapshot()
        for name in ("one.wav", "two.wav"):
            with open(self.path(name), "wb") as out:
                out.write(b"RIFF nothing")
        failed = self.make()
        self.assertEqual(failed.status, 2, failed.out + failed.err)
        self.assertEqual(snapshot(), before, "the old package byte for byte")
        self.assertEqual(sorted(os.listdir(self.folder)), ["Our game", "media"], "no temporary files")
        # Bad arguments and a target that cannot be written: no package.
        self.assertEqual(self.make("--cell", "3x3").status, 2)
        self.assertEqual(self.make(target="missing/folder").status, 2)
        sine(self.path("one.wav"), 440, 0.8)
        again = self.make("--title", "Ours again")
        self.assertEqual(again.status, 1)  # two.wav is still no sound
        with open(os.path.join(target, "rsrc", "res", "definitions.txt")) as f:
            self.assertIn("1005=Ours again\n", f.read())


def big_png(path, width, height):
    """A PNG of one colour, however large, compressed to a few hundred KB."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    packer = zlib.compressobj(9)
    row = b"\0" + b"\xff\0\0" * width
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                  chunk(b"IDAT", data) + chunk(b"IEND", b""))


class MakeBoundsTest(unittest.TestCase):
    """Memory that does not grow with the package, and names the game reads back."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrino-bounds-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.media = os.path.join(self.folder, "media")
        os.makedirs(self.media)

    def path(self, name):
        return os.path.join(self.media, name)

    def linked(self, source, count, name="s{}.wav"):
        """`count` names for one file: each is decoded as a sound of its own."""
        for k in range(count):
            os.link(source, self.path(name.format(k)))

    def test_memory_stays_flat_however_many_and_long_the_sounds(self):
        # Each kept whole would take 420 MB or more; the wider and faster the samples, the
        # more a card holds while it is made.
        formats = {"16-bit 44.1 kHz": dict(rate=44100, codec=("-c:a", "pcm_s16le")),
                   "32-bit 48 kHz": dict(rate=48000, codec=("-c:a", "pcm_s32le")),
                   "float 96 kHz stereo": dict(rate=96000, channels=2, codec=("-c:a", "pcm_f32le"))}
        for k, (label, options) in enumerate(formats.items()):
            with self.subTest(label):
                media = os.path.join(self.folder, f"media-{k}")
                os.makedirs(media)
                base = os.path.join(self.folder, f"minute-{k}.wav")
                sine(base, 440, 60, **options)
                for n in range(40):
                    os.link(base, os.path.join(media, f"s{n}.wav"))
                made = Made(media, os.path.join(self.folder, f"long-{k}"), "--quiet", "--length", "60")
                self.assertEqual(made.status, 0, made.out + made.err)
                self.assertEqual(len(os.listdir(os.path.join(made.res, "fields"))), 80)
                self.assertLess(made.peak_kb, 300 * 1024, "40 one-minute sounds")

    def test_the_contact_sheet_of_a_large_package_has_a_bounded_size(self):
        base = os.path.join(self.folder, "beep.wav")
        sine(base, 440, 0.3)
        self.linked(base, 100)
        made = Made(self.media, os.path.join(self.folder, "many"), "--quiet", "--cell", "512x512")
        self.assertEqual(made.status, 0, made.out + made.err)
        w, h = map(int, run("identify", "-format", "%w %h", os.path.join(self.folder, "many", "preview.png")).split())
        self.assertLessEqual(w * h, 12 << 20, "100 cards of 504 pixels would need 29 megapixels")
        self.assertLess(made.peak_kb, 300 * 1024)

    def test_a_board_the_game_cannot_show_is_refused_before_any_decoding(self):
        base = os.path.join(self.folder, "beep.wav")
        sine(base, 440, 0.3)
        self.linked(base, 20)
        made = Made(self.media, os.path.join(self.folder, "tall"), "--columns", "1", "--cell", "1024x1024")
        self.assertEqual(made.status, 2)
        self.assertIn("1 x 40 cards of 1024 x 1024 pixels", made.err)
        self.assertNotIn("[1/20]", made.err, "nothing was decoded")
        self.assertEqual(sorted(os.listdir(self.folder)), ["beep.wav", "media"])
        # Without a board asked for, one the game shows as it is: fewer cards a game.
        chosen = Made(self.media, os.path.join(self.folder, "chosen"), "--quiet", "--cell", "1024x1024")
        self.assertEqual(chosen.status, 0, chosen.out + chosen.err)
        self.assertEqual(tavrino_check(os.path.join(self.folder, "chosen")).returncode, 0)

    def test_every_name_is_read_back_by_the_game_as_itself(self):
        # Endings the game folds into a variant of another element, and names without a
        # Latin letter.
        base = os.path.join(self.folder, "beep.wav")
        sine(base, 440, 0.3)
        names = {"dog b": "dog-b", "a_b": "a-b", "Cat_A": "cat-a", "x-y_B": "x-y-b", "dog": "dog", "犬": "sound-1",
                 "猫": "sound-2"}  # numbered in the order of their names' bytes
        for name in names:
            os.link(base, self.path(name + ".wav"))
        run("convert", "-size", "30x30", "xc:#884400", self.path("猫.png"))
        made = Made(self.media, os.path.join(self.folder, "names"))
        self.assertEqual(made.status, 0, made.out + made.err)
        fields = sorted(os.listdir(os.path.join(made.res, "fields")))
        self.assertEqual(fields, sorted(f"{e}.{x}" for e in names.values() for x in ("gif", "wav")))
        self.assertRegex(made.row("sound-2"), r"猫\.wav\s+猫\.png")
        self.assertEqual(tavrino_check(os.path.join(self.folder, "names")).returncode, 0)

    def test_hostile_and_odd_media_are_named_in_their_own_words(self):
        base = os.path.join(self.folder, "beep.wav")
        sine(base, 440, 0.3)
        for name in ("good", "drawing", "blank"):
            os.link(base, self.path(name + ".wav"))
        os.link(base, self.path(".hidden.wav"))
        os.symlink("loop.wav", self.path("loop.wav"))
        # A WAV of float samples that are all not numbers.
        with open(self.path("nan.wav"), "wb") as out:
            data = struct.pack("<f", float("nan")) * 4410
            out.write(b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " +
                      struct.pack("<IHHIIHH", 16, 3, 1, 44100, 44100 * 4, 4, 32) + b"data" +
                      struct.pack("<I", len(data)) + data)
        # An SVG that embeds a 16000 x 16000 PNG (1 GB decoded), and one whose only
        # picture is another file, which is never read.
        huge = os.path.join(self.folder, "huge.png")
        big_png(huge, 16000, 16000)
        with open(huge, "rb") as f:
            embedded = base64.b64encode(f.read()).decode()
        svg = '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" ' \
              'height="100"><image width="100" height="100" xlink:href="{}"/></svg>'
        with open(self.path("drawing.svg"), "w") as out:
            out.write(svg.format("data:image/png;base64," + embedded))
        with open(self.path("blank.svg"), "w") as out:
            out.write(svg.format(huge))
        made = Made(self.media, os.path.join(self.folder, "x" * 245))
        self.assertEqual(made.status, 1, made.out + made.err)
        self.assertLess(made.peak_kb, 300 * 1024)
        self.assertIn("hidden", made.left_out(".hidden.wav"))
        self.assertIn("round in a loop", made.left_out("loop.wav"))
        self.assertIn("not numbers", made.left_out("nan.wav"))
        self.assertIn("16000 x 16000", made.left_out("drawing.svg"))
        self.assertIn("draws nothing", made.left_out("blank.svg"))
        self.assertIn("picture made", made.row("blank"))


def tavrino_check(folder):
    return subprocess.run([PACK, "check", "--quiet", folder], capture_output=True, text=True)


class MadeGameTest(GameTestCase):
    def test_a_game_on_a_made_package_takes_a_pair_by_ear(self):
        folder = tempfile.mkdtemp(prefix="tavrino-made-game-")
        media = os.path.join(folder, "media")
        os.makedirs(os.path.join(media, "png"))
        frequencies = {"fields/low": 400, "fields/high": 900}
        for name, hz in frequencies.items():
            sine(os.path.join(media, name.split("/")[1] + ".wav"), hz, 0.3)
        # The board's own ground, so that the harness finds where the board starts.
        run("convert", "-size", "16x16", "xc:" + Package.COLOURS["background"], os.path.join(media, "png", "background.png"))
        made = Made(media, os.path.join(folder, "game"), "--columns", "2", "--rows", "2")
        self.assertEqual(made.status, 0, made.out + made.err)

        class MadePackage:
            root = os.path.join(folder, "game")
            columns, rows, cell = 2, 2, 120

            def remove(self):
                shutil.rmtree(folder, ignore_errors=True)
        package = MadePackage()
        package.frequencies = frequencies
        game = self.start(package)
        player = EarPlayer(game, package)
        for _ in range(4):
            if player.taken:
                break
            player.turn(True)
        self.assertTrue(player.taken, f"no pair taken: heard {player.heard}")
        shot = game.screenshot()
        for card in player.taken:
            x, y = game.cell_centre(card, player.menu)
            # Neither the card back nor the turned card: the pair's own picture.
            self.assertNotIn(shot.pixel(x - 26, y), ("#993333", "#ffffe6"))


if __name__ == "__main__":
    unittest.main()
