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


class MemoryTest(GameTestCase):
    def test_twelve_big_sounds_stay_within_the_cache(self):
        package = Package(6, 4, 50)
        for name in package.frequencies:
            big_wav(os.path.join(package.root, "rsrc", "res", name + ".wav"))
        # The sanitizers' quarantine keeps freed memory for a while; it is not the game's.
        env = {"ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0"}
        game = self.start(package, env=env)
        menu = game.menu_height(game.screenshot())
        before = peak_megabytes(game.process.pid)
        # Every card: each of the 12 sounds is read and converted at least once.
        for card in range(24):
            game.click(*game.cell_centre(card, menu))
            time.sleep(0.3)
        time.sleep(1.5)  # the last turn's pause
        grown = peak_megabytes(game.process.pid) - before
        # Kept all, 12 x 48 MB and more; within the cache, its 256 MB, which makes room for
        # the one sound on its way in, and what the heap keeps of it.
        self.assertLess(grown, 256 + 200, f"{grown:.0f} MB")


if __name__ == "__main__":
    unittest.main()
