"""The game's memory while it plays a package of big sounds: what it keeps of them stays
within the sound cache's total however many are played."""

import os
import struct
import time
import unittest

from harness import GameTestCase, Package

MB = 1 << 20


def peak_megabytes(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0


def big_wav(path):
    """16 MB of a silent 44.1 kHz mono WAV: some 190 s, 48 MB once read and converted.
    Sparse, so that it takes no room on disk."""
    data = 16 * MB - 44
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 1, 44100, 88200, 2, 16) + b"data" + struct.pack("<I", data))
        f.truncate(16 * MB)


def long_low_wav(path, seconds=299, rate=1000):
    """A five-minute 8-bit mono WAV at 1 kHz: under 300 KB on disk, 26 MB at the device's
    rate and 53 MB if it were kept in stereo."""
    frames = seconds * rate
    data = bytes(128 + (40 if (k // 4) % 2 else -40) for k in range(frames))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + frames) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 1, rate, rate, 1, 8) + b"data" + struct.pack("<I", frames) + data)


def sanitized(program):
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


class MemoryTest(GameTestCase):
    def play_every_card(self, columns, rows, write):
        """A game whose every sound `write` makes, each card clicked once: the game and its
        peak memory before the first click and after the last, in MB."""
        package = Package(columns, rows, 50)
        for name in package.frequencies:
            write(os.path.join(package.root, "rsrc", "res", name + ".wav"))
        # The sanitizers' quarantine keeps freed memory for a while; it is not the game's.
        env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0"}
        game = self.start(package, env=env)
        menu = game.menu_height(game.screenshot())
        before = peak_megabytes(game.process.pid)
        for card in range(columns * rows):
            game.click(*game.cell_centre(card, menu))
            time.sleep(0.3)
        time.sleep(1.5)  # the last turn's pause
        return game, before, peak_megabytes(game.process.pid)

    def test_small_files_of_long_sounds_keep_the_whole_game_within_300_mb(self):
        # Eight sounds that grow 90-fold as they are converted for the device.
        game, before, peak = self.play_every_card(4, 4, long_low_wav)
        if not sanitized(game.process.args[0]):
            self.assertLess(peak, 300, f"{peak:.0f} MB in all, {before:.0f} MB before the first click")
        # Under the sanitizers the program itself is larger: what the sounds took counts.
        self.assertLess(peak - before, 300 - 60, f"{peak - before:.0f} MB for the sounds")

    def test_twelve_big_sounds_stay_within_the_cache(self):
        # Each of the 12 sounds is read and converted at least once. Kept all, 12 x 16 MB
        # read and more played; within the cache, its 96 MB, which makes room for the one
        # sound on its way in, and what the device queues of it.
        _, before, peak = self.play_every_card(6, 4, big_wav)
        self.assertLess(peak - before, 96 + 120, f"{peak - before:.0f} MB")


if __name__ == "__main__":
    unittest.main()
