"""Drives the built game from outside, as a player would: a real X server, clicks and
keys through xdotool, eyes through screenshots, ears through SDL's disk audio capture."""

import array
import math
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import wave

RATE = 44100  # the capture: 16-bit stereo at the device's rate


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True).stdout.strip()


def gif(path, width, height, colour):
    """A one-colour GIF, colour as '#rrggbb'."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    run("convert", "-size", f"{width}x{height}", f"xc:{colour}", f"gif:{path}")


def tone(path, frequency, seconds, rate=22050):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    frames = bytearray()
    count = int(seconds * rate)
    for i in range(count):
        fade = min(1.0, i / 200, (count - i) / 200)
        frames += struct.pack("<h", int(20000 * fade * math.sin(2 * math.pi * frequency * i / rate)))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


class XServer:
    """A private Xvfb, so that black-box tests never share a screen or a pointer."""

    def __init__(self):
        read, write = os.pipe()
        # -noreset: otherwise the server resets when its last client leaves, and a client
        # connecting just then (a window manager, the next game) is thrown out.
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            self.display = ":" + f.readline().strip()
        os.environ["DISPLAY"] = self.display

    def stop(self):
        self.process.terminate()
        self.process.wait()


class SoundServer:
    """A private PulseAudio with a null sink, in a scratch folder, ended by its process id."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tavrino-pulse-")
        self.socket = os.path.join(self.folder, "native")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.folder, HOME=self.folder, PULSE_SERVER="unix:" + self.socket)
        self.start()

    def start(self):
        # No rewinds: the monitor then holds exactly what was played, gaps included.
        self.process = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr",
             "-L", "module-null-sink sink_name=null norewinds=1",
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

    def kill(self):
        """Ends the server as a crash would; start() brings it back on the same socket."""
        self.process.kill()
        self.process.wait()

    def stop(self):
        self.process.terminate()
        self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


class Package:
    """A test package in a temporary folder: columns x rows cells, one tone per element."""

    COLOURS = {"background": "#006633", "unpressed": "#cc0000", "pressed": "#0000cc",
               "active": "#ffff00", "inactive": "#00ffff", "won": "#ff00ff", "lost": "#666666",
               "flag": "#330066"}
    WINNER_HZ = 2600

    def __init__(self, columns, rows, cell=60, elements=None, title=None, definitions=""):
        self.root = tempfile.mkdtemp(prefix="tavrino-bb-")
        self.columns, self.rows, self.cell = columns, rows, cell
        res = os.path.join(self.root, "rsrc", "res")
        os.makedirs(res)
        with open(os.path.join(res, "definitions.txt"), "w", encoding="latin-1") as out:
            out.write(definitions + f"1000={columns}\n1001={rows}\n1002={cell}\n1003={cell}\n")
            if title is not None:
                out.write(f"1005={title}\n")
        c = self.COLOURS
        gif(os.path.join(res, "png/background.gif"), 16, 16, c["background"])
        gif(os.path.join(res, "png/field_unpressed.gif"), 40, 40, c["unpressed"])
        gif(os.path.join(res, "png/field_pressed.gif"), 40, 40, c["pressed"])
        for player in (1, 2):
            for state in ("active", "inactive", "won", "lost"):
                gif(os.path.join(res, f"png/field_player{player}_{state}.gif"), 40, 30, c[state])
            gif(os.path.join(res, f"png/field_player{player}_flag.gif"), 8, 8, c["flag"])
        count = elements if elements is not None else columns * rows // 2
        self.frequencies = {}
        for k in range(count):
            name = f"fields/t{k:02d}"
            self.frequencies[name] = 400 + 150 * k
            tone(os.path.join(res, name + ".wav"), self.frequencies[name], 0.15)
            gif(os.path.join(res, name + ".gif"), 30, 30, "#%02x%02x%02x" % (40 * k % 256, 200, 255 - 30 * k % 256))
        tone(os.path.join(res, "wav/winner.wav"), self.WINNER_HZ, 0.3)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Game:
    """The built program, started in a package's folder."""

    def __init__(self, program, package, env=None, min_width=50):
        self.package = package
        self.capture = os.path.join(package.root, "capture.raw")
        environment = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.capture)
        environment.update(env or {})
        self.stderr_path = os.path.join(package.root, "stderr.txt")
        self.stderr = open(self.stderr_path, "w")
        self.process = subprocess.Popen([program], cwd=package.root, env=environment,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.window = self._find_window(min_width)
        self.heard_upto = 0

    def _find_window(self, min_width):
        deadline = time.time() + 30
        while time.time() < deadline:
            ids = run("xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), check=False).split()
            for wid in ids:
                if self.geometry(wid)[2] > min_width:
                    time.sleep(0.5)  # first paint
                    return wid
            if self.process.poll() is not None:
                self.stderr.flush()
                with open(self.stderr_path) as f:
                    raise RuntimeError("the game ended at start-up: " + f.read()[-2000:])
            time.sleep(0.1)
        raise RuntimeError("no window")

    def geometry(self, wid=None):
        out = run("xdotool", "getwindowgeometry", "--shell", wid or self.window)
        values = dict(line.split("=") for line in out.splitlines())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def title(self):
        return run("xdotool", "getwindowname", self.window)

    # ---- eyes ----
    def screenshot(self):
        """The window's pixels as (width, height, bytes of RGB)."""
        x, y, w, h = self.geometry()
        raw = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", "rgb:-"],
                             check=True, capture_output=True).stdout
        return Shot(w, h, raw)

    def pixel_when(self, x, y, colour, timeout=3.0):
        """The pixel once it shows `colour`, or what it shows when the time is up: a
        busy machine may take a while to repaint."""
        deadline = time.time() + timeout
        while True:
            pixel = self.screenshot().pixel(x, y)
            if pixel == colour or time.time() > deadline:
                return pixel
            time.sleep(0.1)

    def menu_height(self, shot):
        """Rows above the board: the first row where the board's background shows at the left edge."""
        for y in range(shot.height):
            if shot.pixel(3, y) == Package.COLOURS["background"]:
                return y
        return None

    def cell_centre(self, index, menu):
        row, column = divmod(index, self.package.columns)
        cell = self.package.cell
        return 10 + column * cell + cell // 2, menu + 60 + row * cell + cell // 2

    # ---- hands ----
    def click(self, x, y):
        run("xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1")

    def key(self, keys):
        run("xdotool", "windowfocus", "--sync", self.window)
        # Without a window manager, keys reach the window only once it has the focus.
        run("xdotool", "key", keys, check=False)

    # ---- ears ----
    def samples(self):
        try:
            data = array.array("h")
            with open(self.capture, "rb") as f:
                data.frombytes(f.read())
        except FileNotFoundError:
            return array.array("h")
        return data[0::2]  # left channel

    def sounds(self, samples, start=0):
        """Segments of sound in the capture from `start`: list of (start, end, frequency)."""
        found = []
        i, n = start, len(samples)
        while i < n:
            if abs(samples[i]) <= 300:
                i += 1
                continue
            begin, quiet, j = i, 0, i
            while j < n and quiet < 441:
                quiet = quiet + 1 if abs(samples[j]) <= 300 else 0
                j += 1
            end = j - quiet
            found.append((begin, end, frequency(samples, begin, end)))
            i = j
        return found

    def listen(self, wait=0.35):
        """The sounds heard since the last listen."""
        time.sleep(wait)
        samples = self.samples()
        heard = self.sounds(samples, self.heard_upto)
        self.heard_upto = len(samples)
        return heard

    def stop(self):
        """Ends the game if it still runs; returns what it wrote on standard error."""
        if self.stderr.closed:
            with open(self.stderr_path) as f:
                return f.read()
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.stderr.close()
        with open(self.stderr_path) as f:
            return f.read()


def frequency(samples, begin, end):
    middle = samples[begin + (end - begin) // 5: end - (end - begin) // 5]
    if len(middle) < 100:
        return 0
    crossings = sum(1 for a, b in zip(middle, middle[1:]) if (a < 0) != (b < 0))
    return crossings * RATE / 2 / len(middle)


class Shot:
    def __init__(self, width, height, raw):
        self.width, self.height, self.raw = width, height, raw

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return "#%02x%02x%02x" % tuple(self.raw[i:i + 3])


SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")
PROGRAM = os.environ.get("TAVRINO_PROGRAM", "build/tavrino")


class GameTestCase(unittest.TestCase):
    """Each test class has its own X server; every game it starts must end without a
    sanitizer report (the test run also drives a sanitizer build)."""

    @classmethod
    def setUpClass(cls):
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def start(self, package, min_width=50, env=None):
        self.addCleanup(package.remove)
        game = Game(PROGRAM, package, env=env, min_width=min_width)
        self.addCleanup(self.assert_clean_end, game)
        return game

    def assert_clean_end(self, game):
        errors = game.stop()
        for mark in SANITIZER_MARKS:
            self.assertNotIn(mark, errors)
