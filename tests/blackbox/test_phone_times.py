"""tavrino-pack make on a phone's photos and recordings, which share no names: each
recording gets the photo taken nearest to it (EXIF, creation_time, the phone's name for
it), and every sound is in every game. Photos are given their EXIF time with exiftool,
recordings their creation_time with ffmpeg."""

import os
import re
import shutil
import tempfile
import unittest

from harness import run
from test_make import Made, ffmpeg, pixel, sine


def colour_at_middle(path):
    r, g, b, _ = (int(v) for v in pixel(path, "w/2", "h/2").split(","))
    return max((r, "red"), (g, "green"), (b, "blue"))[1]


class PhoneTimesTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrino-times-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.media = os.path.join(self.folder, "Phone")
        os.makedirs(self.media)
        # The phone's local time is this computer's: Christmas Eve in Berlin is UTC+1.
        zone = os.environ.get("TZ")
        os.environ["TZ"] = "Europe/Berlin"
        self.addCleanup(lambda: os.environ.pop("TZ") if zone is None else os.environ.update(TZ=zone))

    def path(self, name):
        return os.path.join(self.media, name)

    def photo(self, name, colour, exif_time=None):
        run("convert", "-size", "160x120", f"xc:{colour}", self.path(name))
        if exif_time:
            run("exiftool", "-q", "-overwrite_original", f"-DateTimeOriginal={exif_time}", self.path(name))

    def recording(self, name, frequency, created=None):
        metadata = ("-metadata", f"creation_time={created}") if created else ()
        ffmpeg("-f", "lavfi", "-i", f"sine=frequency={frequency}:duration=1", "-c:a", "aac", *metadata, self.path(name))

    def test_recordings_get_the_photos_taken_nearest_to_them(self):
        self.photo("IMG_20241224_183012.jpg", "red")                       # its name's time: 17:30:12 UTC
        self.photo("DSC01234.jpg", "blue", "2024:12:24 19:05:00")         # EXIF, local: 18:05 UTC
        # An iPhone's photo: its EXIF block in a HEIC, which heif-enc carries over.
        self.photo("still.jpg", "lime", "2024:12:24 20:00:00")
        run("heif-enc", "-q", "60", "-o", self.path("IMG_4720.HEIC"), self.path("still.jpg"))
        os.remove(self.path("still.jpg"))
        self.photo("IMG_4711.jpg", "lime")                                  # a Live Photo's still
        self.photo("PXL_20250101_101500123.jpg", "yellow")                 # at no recording's time
        self.photo("Screenshot_20241224-120000.png", "white")
        self.recording("Opa.m4a", 400, "2024-12-24T17:31:30Z")              # 78 s after the red photo
        self.recording("Oma.m4a", 500, "2024-12-24T18:07:00Z")              # 2 min after the blue one
        self.recording("Recording_20250203_0915.m4a", 600)                  # near no photo
        self.recording("Gesang.m4a", 650, "2024-12-24T19:03:00Z")        # 3 min after the HEIC
        ffmpeg("-f", "lavfi", "-i", "color=c=magenta:s=160x120:d=1", "-f", "lavfi", "-i", "sine=frequency=700:duration=1",
               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", self.path("IMG_4711.MOV"))
        ffmpeg("-f", "lavfi", "-i", "color=c=blue:s=160x120:d=1", "-f", "lavfi", "-i", "sine=frequency=800:duration=1",
               "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
               "-metadata", "creation_time=2025-03-01T11:00:00Z", self.path("VID_20250301_120000.mp4"))
        made = Made(self.media, os.path.join(self.folder, "game"))
        self.assertEqual(made.status, 1, made.out + made.err)
        fields = os.path.join(made.res, "fields")
        for element, picture, why, colour in (
                ("opa", "IMG_20241224_183012.jpg", "photo taken 1 min before", "red"),
                ("oma", "DSC01234.jpg", "photo taken 2 min before", "blue"),
                ("gesang", "IMG_4720.HEIC", "photo taken 3 min before", "green"),
                ("img_4711", "IMG_4711.jpg", None, "green")):
            row = made.row(element)
            self.assertIsNotNone(row, made.out)
            self.assertEqual(row.split()[2], picture, row)
            if why:
                self.assertIn(why, row)
            else:
                self.assertNotIn("photo taken", row)
            self.assertEqual(colour_at_middle(os.path.join(fields, element + ".gif")), colour, element)
        self.assertIn("picture made", made.row("recording_20250203_0915"))
        self.assertIn("(its video)", made.row("vid_20250301_120000"))
        self.assertEqual(colour_at_middle(os.path.join(fields, "vid_20250301_120000.gif")), "blue")
        # The photos on no card, named in one line.
        lines = [line for line in made.out.splitlines() if "PXL_20250101_101500123.jpg" in line]
        self.assertEqual(len(lines), 1, made.out)
        self.assertRegex(lines[0], r"^left out: 2 pictures: .*taken within 10 minutes of one: "
                                   r"PXL_20250101_101500123\.jpg, Screenshot_20241224-120000\.png$")
        self.assertEqual(made.out.splitlines()[-1], "6 sounds: 6 cards")

    def test_every_sound_is_in_every_game_unless_the_board_is_chosen_smaller(self):
        for k in range(7):
            sine(self.path(f"sound {k}.wav"), 300 + 50 * k, 0.5)
        made = Made(self.media, os.path.join(self.folder, "all"))
        self.assertEqual(made.status, 0, made.out + made.err)
        self.assertIn("on a board of 7 x 2 cards, cells of 120 x 120", made.out)
        self.assertEqual(made.out.splitlines()[-1], "7 sounds: 7 cards")
        smaller = Made(self.media, os.path.join(self.folder, "part"), "--columns", "4")
        self.assertIn("on a board of 4 x 3 cards", smaller.out)
        self.assertEqual(smaller.out.splitlines()[-1],
                         "7 sounds: 7 cards; 12 cards a game: 6 of your 7 sounds each time")

    def test_a_phones_tree_is_read_as_the_phone_laid_it_out(self):
        camera, audio = "DCIM/Camera", "WhatsApp/Media/WhatsApp Audio"
        notes = "WhatsApp/Media/WhatsApp Voice Notes/202451"
        for folder in (camera, f"{camera}/.thumbnails", audio, notes, "Recordings", "Documents"):
            os.makedirs(self.path(folder))
        self.photo(f"{camera}/IMG_20241224_183012.jpg", "red")             # 17:30:12 UTC by its name
        self.photo(f"{camera}/IMG_1.jpg", "blue")                           # by name, for WhatsApp Audio/IMG_1
        self.photo(f"{camera}/PXL_20200101_101500123.jpg", "yellow")        # at no recording's time
        # What a phone keeps beside them: of the recording's name, at its very time.
        self.photo(f"{camera}/.thumbnails/Recording_20241224_1831.jpg", "lime")
        self.photo(f"{camera}/.trashed-1735061490-IMG_20241224_183129.jpg", "lime")
        for name in ("Rechnung.pdf", "notes.txt"):
            with open(self.path(f"Documents/{name}"), "w") as out:
                out.write("%PDF-1.4\n")
        self.recording("Recordings/Recording_20241224_1831.m4a", 400, "2024-12-24T17:31:30Z")
        self.recording("Recordings/Oma.m4a", 500)
        self.recording(f"{audio}/Oma.m4a", 550)
        self.recording(f"{audio}/IMG_1.m4a", 600)
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=650:duration=1", "-c:a", "libopus", self.path(f"{notes}/PTT-20241224-WA0003.opus"))
        # A link to a folder outside, whose sound must never be read.
        outside = os.path.join(self.folder, "Outside")
        os.makedirs(outside)
        self.recording("../Outside/Secret.m4a", 700)
        os.symlink(outside, self.path(f"{camera}/Shared"))
        def table(made):
            rows = (re.split(r"\s{2,}", line) for line in made.out.splitlines())
            return {row[0]: row for row in rows if len(row) == 9 and row[0] != "element"}
        # Made into a folder of its own in the phone's, and again over it: its own
        # package is never read as the phone's.
        made = Made(self.media, self.path("Game"))
        self.assertEqual(made.status, 1, made.out + made.err)
        again = Made(self.media, self.path("Game"))
        self.assertEqual(again.status, 1, again.out + again.err)
        self.assertEqual(again.out.splitlines()[-1], "5 sounds: 5 cards", again.out)
        cards = table(again)
        self.assertEqual({name: (c[1], c[2]) for name, c in cards.items()}, {
            "recording_20241224_1831": ("Recordings/Recording_20241224_1831.m4a", f"{camera}/IMG_20241224_183012.jpg"),
            "img_1": (f"{audio}/IMG_1.m4a", f"{camera}/IMG_1.jpg"),
            "oma": ("Recordings/Oma.m4a", "-"),
            "oma-2": (f"{audio}/Oma.m4a", "-"),
            "ptt-20241224-wa0003": (f"{notes}/PTT-20241224-WA0003.opus", "-")}, made.out)
        self.assertIn("photo taken 1 min before", cards["recording_20241224_1831"][8])
        made = again
        fields = os.path.join(made.res, "fields")
        self.assertEqual(colour_at_middle(os.path.join(fields, "recording_20241224_1831.gif")), "red")
        self.assertEqual(colour_at_middle(os.path.join(fields, "img_1.gif")), "blue")
        # The hidden files, the link and the folder outside pass without a word; the
        # documents in one line; the photo on no card by its path.
        for word in (".thumbnails", ".trashed", "Shared", "Secret", "png/", "folder"):
            self.assertNotIn(word, made.out)
        left_out = [line for line in made.out.splitlines() if line.startswith("left out: ")]
        self.assertEqual(left_out, [
            "left out: 2 files: not sounds or pictures this tool can read (by their extensions): "
            "Documents/Rechnung.pdf, Documents/notes.txt",
            f"left out: {camera}/PXL_20200101_101500123.jpg: is a picture without a sound of the same name or "
            "taken within 10 minutes of one"], made.out)
        self.assertEqual(made.out.splitlines()[-1], "5 sounds: 5 cards")

    def test_a_folder_beyond_the_bound_is_read_up_to_it_and_says_so(self):
        for files, kind, sentence in ((50001, "pdf", "more than 50000 files and folders, as many as make looks at"),
                                      (5001, "jpg", "more than 5000 sounds and pictures, as many as make reads")):
            with self.subTest(kind=kind):
                shutil.rmtree(self.media)
                os.makedirs(self.path("Download"))
                sine(self.path("Opa.wav"), 440, 0.5)
                for k in range(files):
                    open(self.path(f"Download/{k:05}.{kind}"), "w").close()
                made = Made(self.media, os.path.join(self.folder, kind))
                self.assertEqual(made.status, 1, made.out + made.err)
                self.assertIn(f"left out: the rest of the folder: not read: it holds {sentence}: "
                              "choose a folder with fewer in it", made.out.splitlines())
                self.assertEqual(made.out.splitlines()[-1], "1 sound: 1 card")


if __name__ == "__main__":
    unittest.main()
