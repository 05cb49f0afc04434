"""Click to sound through a real sound server: a private PulseAudio with a null sink, its
monitor read as it plays, and X presses made with XTest. For the game on the default
package and for the floor (bench/floor/sound_floor.cpp) playing the same WAV.

Usage: click_to_sound.py BUILD  ->  prints one JSON object of latencies in milliseconds."""

import array
import ctypes
import json
import math
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "blackbox"))
from harness import RATE, SoundServer, run  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
PRESSES = int(os.environ.get("CLICK_PRESSES", "30"))
SILENT_PRESSES = int(os.environ.get("CLICK_SILENT_PRESSES", "12"))
GAMES = int(os.environ.get("CLICK_GAMES", "3"))  # each gives 24 cached presses and some 12 first plays
THRESHOLD = 1000        # about -30 dBFS: the onset of a sound, well above the floor's silence
COLUMNS, ROWS, CELL = 6, 4, 120

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x11.XOpenDisplay(None)


class Monitor:
    """Reads the null sink's monitor as it plays; knows when each sample was played."""

    def __init__(self, server):
        self.process = subprocess.Popen(["parec", "--device=null.monitor", "--format=s16le", f"--rate={RATE}",
                                         "--channels=1", "--raw", "--latency-msec=2"],
                                        env=server.env, stdout=subprocess.PIPE, bufsize=0)
        self.samples = array.array("h")
        self.base = None    # set once samples arrive
        self.chunks = []    # (samples received so far, monotonic time of arrival)
        self.lock = threading.Lock()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        pending = b""
        while True:
            data = os.read(self.process.stdout.fileno(), 4096)
            now = time.monotonic()
            if not data:
                return
            pending += data
            whole = len(pending) // 2 * 2
            with self.lock:
                self.samples.frombytes(pending[:whole])
                self.chunks.append((len(self.samples), now))
                self.base = now - len(self.samples) / RATE
            pending = pending[whole:]

    def received(self):
        with self.lock:
            return len(self.samples)

    def played_at(self, k):
        """When sample k was played: from the chunks that brought it and those just after,
        the earliest arrival less the samples still to come. The monitor may pause while
        nothing plays, so only chunks near the sample tell its time."""
        with self.lock:
            after = [(end, at) for end, at in self.chunks if end > k]
        first = after[0][1]
        return min(at - (end - k) / RATE for end, at in after if at <= first + 0.2)

    def onset_after(self, moment, start, timeout=3.0):
        """Milliseconds from `moment` to the first loud sample from index `start` (what had
        arrived at `moment` was played before it), or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                found = next((k for k in range(start, len(self.samples)) if abs(self.samples[k]) > THRESHOLD), None)
                start = len(self.samples) if found is None else start
            if found is not None:
                time.sleep(0.25)  # the chunks after it, to time it
                return (self.played_at(found) - moment) * 1000, found
            time.sleep(0.005)
        return None, None

    def end_after(self, index, quiet=0.2, timeout=5.0):
        """Waits until the sound that began at `index` has been quiet for `quiet` seconds."""
        need = int(quiet * RATE)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                run_length, end = 0, None
                for k in range(index, len(self.samples)):
                    run_length = run_length + 1 if abs(self.samples[k]) <= THRESHOLD // 4 else 0
                    if run_length >= need:
                        end = k
                        break
            if end is not None:
                return end
            time.sleep(0.02)
        return None

    def fingerprint(self, index, windows=8, length=0.025):
        """The loudness of the first 200 ms in 25 ms steps, in dB: the same for two plays
        of one sound, apart for two sounds."""
        step = int(length * RATE)
        while True:
            with self.lock:
                if len(self.samples) >= index + windows * step:
                    part = self.samples[index:index + windows * step]
                    break
            time.sleep(0.02)
        levels = []
        for w in range(windows):
            chunk = part[w * step:(w + 1) * step]
            power = sum(v * v for v in chunk) / len(chunk)
            levels.append(10 * math.log10(power + 1))
        return levels

    def stop(self):
        self.process.terminate()
        self.process.wait()


def press(x, y, monitor):
    """An X press and release at a screen point: the time the press was sent and the
    monitor's samples received by then."""
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    x11.XFlush(display)
    time.sleep(0.02)
    start = monitor.received()
    xtst.XTestFakeButtonEvent(display, 1, 1, 0)
    x11.XFlush(display)
    moment = time.monotonic()
    xtst.XTestFakeButtonEvent(display, 1, 0, 0)
    x11.XFlush(display)
    return moment, start


def window_of(process, min_width=100):
    """The program's window: found by process id, or for the floor (which sets none) by name."""
    deadline = time.time() + 30
    while time.time() < deadline:
        ids = run("xdotool", "search", "--onlyvisible", "--pid", str(process.pid), check=False).split()
        ids += run("xdotool", "search", "--onlyvisible", "--name", "^sound floor$", check=False).split()
        for wid in ids:
            out = run("xdotool", "getwindowgeometry", "--shell", wid)
            values = dict(line.split("=") for line in out.splitlines())
            if int(values["WIDTH"]) > min_width:
                time.sleep(0.5)
                return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])
        time.sleep(0.1)
    raise RuntimeError("no window")


def start(command, folder, server):
    env = dict(server.env, SDL_AUDIODRIVER="pulseaudio")
    return subprocess.Popen(command, cwd=folder, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def game_presses(server, monitor, games=GAMES):
    """Every card of the default board pressed twice in turn, in fresh games. A card's
    second press plays from the cache; its first press is a first play unless its sound
    was heard before in that game (told by the sound's loudness over its first 200 ms)."""
    first, cached = [], []
    for _ in range(games):
        game = start([f"{BUILD}/tavrino"], BUILD, server)
        x, y, w, h = window_of(game)
        menu = h - (ROWS * CELL + 67)
        heard = []
        for card in range(COLUMNS * ROWS):
            row, column = divmod(card, COLUMNS)
            point = (x + 10 + column * CELL + CELL // 2, y + menu + 60 + row * CELL + CELL // 2)
            for repeat in (False, True):
                latency, index = monitor.onset_after(*press(*point, monitor))
                if latency is None:
                    continue
                if repeat:
                    cached.append(latency)
                else:
                    levels = monitor.fingerprint(index)
                    if not any(max(abs(a - b) for a, b in zip(levels, known)) < 1.5 for known in heard):
                        first.append(latency)
                    heard.append(levels)
                monitor.end_after(index)  # and press again well inside the half second before the device closes
        stop(game)
    return first, cached


def stop(process):
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def silent_presses(server, monitor, command, folder, count, board=True):
    """Presses each after ten seconds without sound (the game has closed its device): on
    the board's first card, or in the middle of the floor's window."""
    process = start(command, folder, server)
    x, y, w, h = window_of(process)
    point = (x + 10 + CELL // 2, y + h - (ROWS * CELL + 7) + CELL // 2) if board else (x + w // 2, y + h // 2)
    latencies = []
    for _ in range(count):
        time.sleep(10)
        latency, index = monitor.onset_after(*press(*point, monitor))
        if latency is not None:
            latencies.append(latency)
            monitor.end_after(index)
    stop(process)
    return latencies


def floor_presses(server, monitor, wav, mode, count):
    command = [f"{BUILD}/bench/sound_floor", wav] + (["--load-each-press"] if mode == "first" else [])
    process = start(command, BUILD, server)
    x, y, w, h = window_of(process)
    latencies = []
    for _ in range(count):
        latency, index = monitor.onset_after(*press(x + w // 2, y + h // 2, monitor))
        if latency is not None:
            latencies.append(latency)
            monitor.end_after(index)
    stop(process)
    return latencies


def usage(pid):
    """CPU ticks and context switches (wake-ups) of all the process's threads so far."""
    ticks = switches = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
            with open(f"/proc/{pid}/task/{task}/status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return ticks, switches


def idle_cost(server, monitor, command, press_first):
    """Ticks and wake-ups over ten idle seconds; for the game, after one sound."""
    process = start(command, BUILD, server)
    x, y, w, h = window_of(process)
    if press_first:
        latency, index = monitor.onset_after(*press(x + 10 + CELL // 2, y + h - (ROWS * CELL + 7) + CELL // 2, monitor))
        if index is not None:
            monitor.end_after(index)
    time.sleep(4)  # the game keeps its device for three seconds after a sound
    before = usage(process.pid)
    time.sleep(10)
    after = usage(process.pid)
    stop(process)
    return [after[0] - before[0], after[1] - before[1]]


def main():
    server = SoundServer()
    monitor = Monitor(server)
    try:
        deadline = time.monotonic() + 10
        while monitor.base is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if monitor.base is None:
            raise RuntimeError("the monitor delivers nothing")
        wav = os.path.join(BUILD, "rsrc", "res", "fields", sorted(os.listdir(os.path.join(BUILD, "rsrc", "res", "fields")))[-1])
        wav = wav if wav.endswith(".wav") else wav[:-4] + ".wav"
        results = {}
        results["game first"], results["game cached"] = game_presses(server, monitor)
        print("game:", {k: len(v) for k, v in results.items()}, file=sys.stderr)
        results["floor first"] = floor_presses(server, monitor, wav, "first", PRESSES)
        results["floor cached"] = floor_presses(server, monitor, wav, "cached", PRESSES)
        results["game after silence"] = silent_presses(server, monitor, [f"{BUILD}/tavrino"], BUILD, SILENT_PRESSES)
        results["floor after silence"] = silent_presses(
            server, monitor, [f"{BUILD}/bench/sound_floor", wav], BUILD, SILENT_PRESSES, board=False)
        results["game idle"] = idle_cost(server, monitor, [f"{BUILD}/tavrino"], True)
        results["floor idle"] = idle_cost(server, monitor, [f"{BUILD}/bench/floor"], False)
        print(json.dumps(results))
    finally:
        monitor.stop()
        server.stop()


if __name__ == "__main__":
    main()
