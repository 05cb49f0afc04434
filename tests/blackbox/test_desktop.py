"""The game on a desktop: quiet when idle, against a real sound server."""

import array
import os
import time
import unittest

from harness import GameTestCase, Package, RATE, SoundServer


def poll(condition, timeout):
    deadline = time.time() + timeout
    while not condition():
        if time.time() > deadline:
            return False
        time.sleep(0.05)
    return True


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


class DesktopTest(GameTestCase):
    def test_quiet_when_idle_and_every_sound_whole(self):
        server = SoundServer()
        self.addCleanup(server.stop)
        package = Package(2, 2, 60)
        recording = os.path.join(package.root, "monitor.raw")
        recorder = server.record(recording)
        self.addCleanup(recorder.terminate)
        game = self.start(package, env=dict(server.env, SDL_AUDIODRIVER="pulseaudio"))
        menu = game.menu_height(game.screenshot())
        for card in (0, 1):
            game.click(*game.cell_centre(card, menu))
            self.assertTrue(poll(lambda: server.streams(), 10), "the sound reaches the server")
            # Within a few seconds of the end of the sound the server sees no stream.
            self.assertTrue(poll(lambda: not server.streams(), 5), server.streams())
        # Idle: no CPU at all over ten seconds (one tick of 10 ms is 0.1 %).
        before = cpu_ticks(game.process.pid)
        time.sleep(10)
        self.assertLessEqual(cpu_ticks(game.process.pid) - before, 1)
        # Both tones were heard whole: closing waits for the end.
        recorder.terminate()
        recorder.wait()
        samples = array.array("h")
        with open(recording, "rb") as f:
            samples.frombytes(f.read())
        heard = game.sounds(samples)
        # 0.15 s tones measure about 0.149 s; a cut would leave far less.
        self.assertEqual([(end - begin) / RATE >= 0.13 for begin, end, _ in heard], [True, True], heard)

if __name__ == "__main__":
    unittest.main()
