"""tavrino-pack make on small files that would decode to huge pictures: each picture's size
is read from its header before it is decoded, whatever its name says, so that make stays
within 300 MB (its peak resident memory) and says in words what it refuses; an animation
gives its first frame, and a phone's 200-megapixel photo becomes its card. The files are
made here with Python, ffmpeg and heif-enc."""

import base64
import os
import shutil
import struct
import tempfile
import unittest
import zlib

from harness import run
from test_make import Made, ffmpeg, opaque_box, pixel, sine
from test_memory import sanitized

PACK = os.path.join(os.environ.get("TAVRINO_BUILD", "build"), "tavrino-pack")


def flat_png(path, width, height, rgb=(0x20, 0x80, 0xe0)):
    """A PNG of one colour, compressed row by row: a few hundred KB for 12000 x 12000."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    packer = zlib.compressobj(9)
    row = b"\0" + bytes(rgb) * width
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", data) + chunk(b"IEND", b""))


def svg_embedding(path, png, scheme):
    with open(png, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    with open(path, "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" '
                f'height="100"><image width="100" height="100" xlink:href="{scheme}:image/png;base64,{data}"/></svg>')


def big_frame_gif(path):
    """A GIF whose first frame, after an extension block, is far larger than its screen."""
    with open(path, "wb") as f:
        f.write(b"GIF89a" + struct.pack("<HHBBB", 10, 10, 0x80, 0, 0) + bytes(6) +
                b"!\xf9\x04\x00\x00\x00\x00\x00" + b"," + struct.pack("<HHHHB", 0, 0, 16000, 16000, 0) +
                b"\x02\x02\x44\x01\x00;")


class PictureMemoryTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrino-picture-memory-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def scratch(self, name):
        return os.path.join(self.folder, name)

    def big_png(self):
        path = self.scratch("12000.png")
        if not os.path.exists(path):
            flat_png(path, 12000, 12000)
        return path

    # Each writes the hostile file into `media` and gives its name.
    def animated_webp(self, media):
        # A red first frame, then 199 of other colours: 16 MB each when decoded.
        ffmpeg("-f", "lavfi", "-i", "color=c=red:s=2000x2000:r=10:d=0.1", "-f", "lavfi", "-i",
               "color=c=blue:s=2000x2000:r=10:d=19.9", "-filter_complex", "[1]hue=h=t*90[b];[0][b]concat=n=2:v=1[v]",
               "-map", "[v]",
               "-c:v", "libwebp_anim", "-loop", "0", os.path.join(media, "x.webp"))
        return "x.webp"

    def svg_named_png(self, media):
        svg_embedding(os.path.join(media, "x.png"), self.big_png(), "data")
        return "x.png"

    def svg_with_entity(self, media):
        svg_embedding(os.path.join(media, "x.svg"), self.big_png(), "&#100;ata")
        return "x.svg"

    def svg_with_long_entity(self, media):
        svg_embedding(os.path.join(media, "x.svg"), self.big_png(), "&#0000000100;ata")
        return "x.svg"

    def svg_with_long_hex_entity(self, media):
        svg_embedding(os.path.join(media, "x.svg"), self.big_png(), "&#x0000000064;ata")
        return "x.svg"

    def gif_frame_beyond_its_screen(self, media):
        # A 10 x 10 screen holding a 16000 x 16000 frame of almost no data, named .png.
        big_frame_gif(os.path.join(media, "x.png"))
        return "x.png"

    def svg_embedding_that_gif(self, media):
        gif = self.scratch("frame.gif")
        big_frame_gif(gif)
        svg_embedding(os.path.join(media, "x.svg"), gif, "data")
        return "x.svg"

    def heic_without_thumbnail(self, media):
        run("heif-enc", "-q", "10", "-o", os.path.join(media, "x.heic"), self.big_png())
        return "x.heic"

    def heic_with_thumbnail(self, media):
        # 27 megapixels, more than is decoded whole: its thumbnail is the card's.
        png = self.scratch("orange.png")
        flat_png(png, 6000, 4500, (0xff, 0x88, 0x00))
        run("heif-enc", "-q", "50", "-t", "320", "-o", os.path.join(media, "x.heic"), png)
        return "x.heic"

    def heic_with_small_thumbnail(self, media):
        # 28 megapixels, wide, its one thumbnail narrower than a card: on the card all the same.
        png = self.scratch("wide.png")
        flat_png(png, 7000, 4000, (0xff, 0x88, 0x00))
        run("heif-enc", "-q", "50", "-t", "100", "-o", os.path.join(media, "x.heic"), png)
        return "x.heic"

    def icns_named_png(self, media):
        # An icon file holding that PNG, which its loader decodes before it tells its size.
        with open(self.big_png(), "rb") as f:
            png = f.read()
        entry = b"ic08" + struct.pack(">I", len(png) + 8) + png
        with open(os.path.join(media, "x.png"), "wb") as f:
            f.write(b"icns" + struct.pack(">I", len(entry) + 8) + entry)
        return "x.png"

    def quicktime_image_named_png(self, media):
        with open(self.big_png(), "rb") as f:
            png = f.read()
        with open(os.path.join(media, "x.png"), "wb") as f:
            f.write(struct.pack(">I", len(png) + 8) + b"idat" + png)
        return "x.png"

    def rgba64_mov(self, media):
        ffmpeg("-f", "lavfi", "-i", "color=c=red:s=8192x8192:r=1:d=1", "-f", "lavfi", "-i",
               "sine=frequency=900:duration=1", "-c:v", "png", "-pix_fmt", "rgba64be", "-c:a", "aac", "-shortest",
               os.path.join(media, "x.mov"))
        return "x.mov"

    def mp3_with_big_cover(self, media):
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=900:duration=1", "-i", self.big_png(), "-map", "0", "-map", "1",
               "-c:a", "libmp3lame", "-c:v", "copy", "-id3v2_version", "3", "-disposition:v", "attached_pic",
               os.path.join(media, "x.mp3"))
        return "x.mp3"

    def phone_jpeg(self, media):
        # A 200-megapixel phone photo (16320 x 12240), 600 MB decoded at full size.
        ffmpeg("-f", "lavfi", "-i", "color=c=0x3080c0:s=16320x12240", "-frames:v", "1", "-q:v", "4",
               os.path.join(media, "x.jpg"))
        return "x.jpg"

    def test_every_picture_is_bounded_before_it_is_decoded(self):
        # What becomes of each: the colour of its card, or the words it is refused in.
        cases = [
            (self.animated_webp, (255, 0, 0)),
            (self.svg_named_png, "embeds a picture of 12000 x 12000 pixels"),
            (self.svg_with_entity, "embeds a picture of 12000 x 12000 pixels"),
            (self.svg_with_long_entity, "embeds a picture of 12000 x 12000 pixels"),
            (self.svg_with_long_hex_entity, "embeds a picture of 12000 x 12000 pixels"),
            (self.gif_frame_beyond_its_screen, "is 16000 x 16000 pixels"),
            (self.svg_embedding_that_gif, "embeds a picture of 16000 x 16000 pixels"),
            (self.heic_without_thumbnail, "is 12000 x 12000 pixels and has no thumbnail large enough for a card"),
            (self.heic_with_thumbnail, (0xff, 0x88, 0x00)),
            (self.heic_with_small_thumbnail, (0xff, 0x88, 0x00)),
            (self.icns_named_png, "known by their content"),
            (self.quicktime_image_named_png, "known by their content"),
            (self.rgba64_mov, "megapixels a video's frame may have"),
            (self.mp3_with_big_cover, "has a cover that is 12000 x 12000 pixels"),
            (self.phone_jpeg, (0x30, 0x80, 0xc0)),
        ]
        for make, outcome in cases:
            with self.subTest(make.__name__):
                media = self.scratch(make.__name__)
                os.makedirs(media)
                for k, name in enumerate(("a", "b")):
                    sine(os.path.join(media, name + ".wav"), 400 + 200 * k, 0.5)
                file = make(media)
                if not file.endswith((".mov", ".mp3")):
                    sine(os.path.join(media, "x.wav"), 900, 0.5)
                made = Made(media, self.scratch(make.__name__ + "-game"))
                peak = made.peak_kb / 1024
                if not sanitized(PACK):
                    self.assertLess(peak, 300, f"{peak:.0f} MB")
                row = made.row("x") or ""
                if isinstance(outcome, str):
                    self.assertEqual(made.status, 1, made.out + made.err)
                    self.assertIn(outcome, next(line for line in made.out.splitlines()
                                                if line.startswith(f"left out: {file}")), made.out)
                    self.assertIn("picture made", row, made.out)  # lettered
                    continue
                self.assertEqual(made.status, 0, made.out + made.err)
                gif = os.path.join(made.res, "fields", "x.gif")
                w, h = opaque_box(gif)
                colour = tuple(map(int, pixel(gif, 2 + w // 2, 2 + h // 2).split(",")[:3]))
                for got, wanted in zip(colour, outcome):
                    self.assertAlmostEqual(got, wanted, delta=24, msg=f"{colour} for {outcome}")


if __name__ == "__main__":
    unittest.main()
