"""The game on a desktop: quiet when idle, against a real sound server."""

import array
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import GameTestCase, Package, RATE, run


class SoundServer:
    """A private PulseAudio with a null sink, in a scratch folder, ended by its process id."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tavrino-pulse-")
        self.socket = os.path.join(self.folder, "native")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.folder, HOME=self.folder, PULSE_SERVER="unix:" + self.socket)
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
             "-L", "module-null-sink sink_name=null",
             "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.socket}"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 30
        while subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode != 0:
            if time.time() > deadline or self.process.poll() is not None:
                raise RuntimeError("no sound server")
            time.sleep(0.1)

    def streams(self):
        """The playback streams the server has, one line each."""
        out = subprocess.run(["pactl", "list", "short", "sink-inputs"], env=self.env, capture_output=True, text=True)
        return [line for line in out.stdout.splitlines() if line.strip()]

    def record(self, path):
        return subprocess.Popen(["parec", "--device=null.monitor", "--format=s16le", f"--rate={RATE}",
                                 "--channels=1", "--raw", path], env=self.env)

    def stop(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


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
        self.assertEqual([round((end - begin) / RATE, 2) >= 0.14 for begin, end, _ in heard], [True, True], heard)

if __name__ == "__main__":
    unittest.main()
