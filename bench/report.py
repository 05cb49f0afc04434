"""Runs the benchmarks of bench/run.sh and writes the table, the plot and the machine."""

import json
import os
import platform
import statistics
import subprocess
import sys
import time

build, out = sys.argv[1], sys.argv[2]
env = dict(os.environ, SDL_AUDIODRIVER="dummy")
RUNS = 15
FRAME_MS = 1000 / 60


def probe(program):
    line = subprocess.run([f"{build}/bench/startup_probe", build, program], env=env, check=True,
                          capture_output=True, text=True).stdout.split()
    return float(line[0]), int(line[1])


# Start-up and peak memory, the two programs alternating in the same X server.
startup = {"tavrino": [], "floor": [], "maker": []}
memory = {"tavrino": [], "floor": [], "maker": []}
for _ in range(RUNS):
    for name, program in (("tavrino", os.path.abspath(f"{build}/tavrino")),
                          ("floor", os.path.abspath(f"{build}/bench/floor")),
                          ("maker", os.path.abspath(f"{build}/tavrino-maker"))):
        ms, kib = probe(program)
        startup[name].append(ms)
        memory[name].append(kib)

raw = os.path.join(out, "results.json")
subprocess.run([f"{build}/bench/tavrino_bench", "--benchmark_format=console", "--benchmark_out_format=json",
                f"--benchmark_out={raw}", "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
               env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
with open(raw) as f:
    results = json.load(f)["benchmarks"]
os.remove(raw)


def median(name):
    for b in results:
        if b["name"] == name + "_median":
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
            return b["real_time"] * scale
    return None


rows = []
s_t, s_f = statistics.median(startup["tavrino"]), statistics.median(startup["floor"])
m_t, m_f = statistics.median(memory["tavrino"]), statistics.median(memory["floor"])
rows.append(("start-up to first painted board", f"{s_t:.1f} ms", f"floor {s_f:.1f} ms, ratio {s_t / s_f:.2f}",
             "ratio <= 1.10", s_t / s_f <= 1.10))
s_m = statistics.median(startup["maker"])
rows.append(("tavrino-maker: start-up to its first painted window", f"{s_m:.1f} ms",
             f"floor {s_f:.1f} ms, ratio {s_m / s_f:.2f}", "ratio <= 1.20", s_m / s_f <= 1.20))
rows.append(("peak memory", f"{m_t / 1024:.1f} MB", f"floor {m_f / 1024:.1f} MB, +{(m_t - m_f) / 1024:.1f} MB",
             "<= floor + 10 MB", m_t - m_f <= 10 * 1024))

series = {}
nested = median("NestedPause")
rows.append(("a pause asked for during a pause (a click in a turn's pause)", f"{nested * 1000:.2f} us", "returns at once",
             "< 50 ms", nested < 50))
for where, label in ((0, "tree"), (1, "archive")):
    points = []
    for cards in (4, 24, 100, 400, 1024):
        ms = median(f"Repaint/{cards}/{where}")
        points.append((cards, ms))
        goal = cards != 1024 or ms <= FRAME_MS / 4
        rows.append((f"repaint, {cards} cards, pictures in {label}", f"{ms:.3f} ms",
                     f"{ms / cards * 1000:.2f} us a card", "1024 cards <= 4.17 ms" if cards == 1024 else "", goal))
    series[f"repaint ({label})"] = points
for width, height in ((1920, 1080), (3840, 2160)):
    ms = median(f"RepaintMaximised/{width}/{height}")
    rows.append((f"repaint, maximised {width} x {height}, default package", f"{ms:.2f} ms", "",
                 "<= 8.3 ms (half a frame)", ms <= FRAME_MS / 2))
ms = median("ResizeStep")
rows.append(("live resize, one of 20 steps 1280 x 720 to 1920 x 1080", f"{ms:.2f} ms", "", "<= 16.7 ms (a frame)",
             ms <= FRAME_MS))

# Click to sound through a private PulseAudio, game and floor side by side.
clicks = json.loads(subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                 "click_to_sound.py"), build],
                                   check=True, capture_output=True, text=True).stdout)


def spread(values):
    values = sorted(values)
    return statistics.median(values), values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]


for kind, floor_kind in (("cached", "cached"), ("first", "first"), ("after silence", "after silence")):
    g_med, g_p95 = spread(clicks[f"game {kind}"])
    f_med, f_p95 = spread(clicks[f"floor {floor_kind}"])
    label = {"cached": "a cached sound", "first": "a first play",
             "after silence": "the first press after 10 s of silence"}[kind]
    if kind == "after silence":
        goal, met = "median <= 40 ms", g_med <= 40
    elif kind == "first":
        # A first play reads and converts its sound at the press: within 2 ms of the floor
        # is as good as the floor to a player.
        goal = "median <= 1.2 x floor or floor + 2 ms, and <= 20 ms, p95 <= 30 ms"
        met = (g_med <= 1.2 * f_med or g_med <= f_med + 2) and g_med <= 20 and g_p95 <= 30
    else:
        goal = "median <= 1.2 x floor and <= 20 ms, p95 <= 30 ms"
        met = g_med <= 1.2 * f_med and g_med <= 20 and g_p95 <= 30
    rows.append((f"click to sound via PulseAudio, {label}", f"{g_med:.1f} ms",
                 f"p95 {g_p95:.1f} ms over {len(clicks[f'game {kind}'])} presses; floor median {f_med:.1f} ms, "
                 f"p95 {f_p95:.1f} ms; ratio {g_med / f_med:.2f}", goal, met))
(g_ticks, g_wakes), (f_ticks, f_wakes) = clicks["game idle"], clicks["floor idle"]
rows.append(("idle 10 s after a sound", f"{g_ticks} ticks, {g_wakes} wake-ups",
             f"start-up floor idle: {f_ticks} ticks, {f_wakes} wake-ups", "<= the floor's",
             g_ticks <= f_ticks and g_wakes <= f_wakes))

cached = median("ClickToCachedSound")
frames = next(b.get("buffer_frames") for b in results if b["name"].startswith("ClickToCachedSound"))
rows.append(("click to sound, cached, the program's own work", f"{cached * 1000:.1f} us", f"device buffer {frames:.0f} frames",
             "< 1 ms, buffer <= 512", cached < 1 and frames <= 512))
for where, label in ((0, "tree"), (1, "archive")):
    points = []
    for size, text in ((16 << 10, "16 KB"), (1 << 20, "1 MB"), (16 << 20, "16 MB")):
        ms = median(f"FirstSound/{size}/{where}")
        points.append((size, ms))
        rows.append((f"first sound, {text} from {label}", f"{ms:.2f} ms", f"{size / ms / 1e3:.0f} MB/s", "linear", None))
    series[f"first sound ({label})"] = points
for where, label in ((0, "tree"), (1, "archive")):
    points = []
    for files in (36, 1024, 5000):
        ms = median(f"Deal/{files}/{where}")
        points.append((files, ms))
        rows.append((f"deal, {files} files in {label}", f"{ms:.2f} ms", f"{ms / files * 1000:.1f} us a file",
                     "1024 files < 20 ms" if files == 1024 else "", ms < 20 if files == 1024 else None))
    series[f"deal ({label})"] = points
for name, label, unit in (("ArchiveFirstLookup", "first lookup (reads the directory)", "ms"),
                          ("ArchiveLookup", "later lookup", "us"),
                          ("DealInCrowdedArchive", "New Game", "ms")):
    points = []
    for entries in (1000, 10000, 100000):
        ms = median(f"{name}/{entries}")
        points.append((entries, ms))
        value = f"{ms:.3f} ms" if unit == "ms" else f"{ms * 1000:.1f} us"
        # The first lookup reads the archive's directory, once a run: linear. The others must not grow.
        timed = name != "ArchiveFirstLookup" and entries == 100000
        goal = "linear, once a run" if name == "ArchiveFirstLookup" else ("100,000 entries < 100 ms" if timed else "")
        rows.append((f"{label}, archive of {entries} entries", value, f"{ms / entries * 1e6:.0f} ns an entry", goal,
                     ms < 100 if timed else None))
    series[f"{label} (archive entries)"] = points


def timed_check(entries):
    """tavrino-pack check on the default package with `entries` extra archive entries."""
    import shutil
    import tempfile
    import zipfile
    root = tempfile.mkdtemp(prefix="tavrino-bench-")
    try:
        shutil.copytree(f"{build}/rsrc", f"{root}/rsrc")
        with zipfile.ZipFile(f"{root}/rsrc/res.zip", "a") as z:
            for i in range(entries):
                z.writestr(f"other/n{i}.txt", "x")
        begin = time.monotonic()
        subprocess.run([f"{build}/tavrino-pack", "check", "--quiet", root], env=env, stdout=subprocess.DEVNULL)
        return (time.monotonic() - begin) * 1000
    finally:
        shutil.rmtree(root, ignore_errors=True)


points = []
for entries in (1000, 10000, 100000):
    ms = statistics.median(timed_check(entries) for _ in range(3))
    points.append((entries, ms))
    rows.append((f"tavrino-pack check, {entries} extra archive entries", f"{ms:.0f} ms",
                 f"{ms / entries * 1000:.1f} us an entry", "linear; 100,000 < 10 s" if entries == 100000 else "linear",
                 ms < 10000 if entries == 100000 else None))
series["check (archive entries)"] = points

for kind, media in (("", "MP3s and 12 MP JPEGs"), ("phone", "AAC M4As and 12 MP HEICs")):
    made = json.loads(subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "make_bench.py"), build,
                                      kind or "plain"], check=True, capture_output=True, text=True).stdout)
    ratio = made["make_ms"] / made["floor_ms"]
    rows.append((f"tavrino-pack make, 24 one-minute 48 kHz stereo {media}", f"{made['make_ms']:.0f} ms",
                 f"floor (ffmpeg and ImageMagick, same conversions, each recording decoded whole) "
                 f"{made['floor_ms']:.0f} ms: {ratio:.2f}x; peak {made['peak_kb'] / 1024:.0f} MB",
                 "at most 1.0x the floor; at most 300 MB", ratio <= 1.0 and made["peak_kb"] <= 300 * 1024))

made = json.loads(subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "bad_input_bench.py"), build],
                                 check=True, capture_output=True, text=True).stdout)
rows.append(("tavrino-pack make, bad input (a WAV claiming 1.4 GB, a cut Ogg and MP3, two hours of WAV, "
             "a PNG claiming 30000 x 30000)", f"{made['make_ms']:.0f} ms", f"peak {made['peak_kb'] / 1024:.0f} MB",
             "< 60 s", made["make_ms"] < 60000))


def maker_bench(*args):
    return json.loads(subprocess.run([f"{build}/bench/maker_bench", *args], env=env, check=True, capture_output=True,
                                     text=True).stdout.strip().splitlines()[-1])


# The same 24 MP3s and photos made through the maker's window, against the engine alone.
window = maker_bench("/var/tmp/tavrino-make-bench/media", "/var/tmp/tavrino-maker-bench", "3")
ratio = window["window_ms"] / window["make_ms"]
rows.append(("tavrino-maker, the 24 MP3s and JPEGs, cards shown as made", f"{window['window_ms']:.0f} ms",
             f"the engine alone (as make) {window['make_ms']:.0f} ms: {ratio:.2f}x", "at most 1.10x make",
             ratio <= 1.10))

# A phone's whole storage (bench/phone_folder.py: 500 files, of which 80 recordings and
# videos make cards with the photos taken near them): how soon the window shows a card,
# its make against the engine alone, and its peak memory.
phone = "/var/tmp/tavrino-make-bench/phone-storage"
subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "phone_folder.py"), phone],
               check=True)
window = maker_bench(phone, "/var/tmp/tavrino-maker-bench", "3")
alone = maker_bench("--window", phone, "/var/tmp/tavrino-maker-bench")
ratio = window["window_ms"] / window["make_ms"]
rows.append(("tavrino-maker, a phone's storage of 500 files: first card shown", f"{window['first_card_ms']:.0f} ms",
             "from opening the folder", "< 2 s", window["first_card_ms"] < 2000))
rows.append(("tavrino-maker, a phone's storage of 500 files, cards shown as made", f"{window['window_ms']:.0f} ms",
             f"the engine alone (as make) {window['make_ms']:.0f} ms: {ratio:.2f}x", "at most 1.10x make",
             ratio <= 1.10))
rows.append(("tavrino-maker, a phone's storage of 500 files: peak memory", f"{alone['peak_mb']:.0f} MB",
             f"the window alone, one make ({alone['window_ms']:.0f} ms)", "< 300 MB", alone["peak_mb"] < 300))

# Clicks with player pictures as large as a package may have them, against small ones.
pictures = json.loads(subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                   "big_pictures.py"), f"{build}/tavrino", "--json"],
                                     check=True, capture_output=True, text=True).stdout)
ratio = pictures["big_ms"] / pictures["small_ms"]
rows.append(("six clicks, 4096 x 1024 player pictures", f"{pictures['big_ms']:.0f} ms CPU",
             f"small pictures {pictures['small_ms']:.0f} ms: {ratio:.2f}x", "at most 2x small pictures", ratio <= 2.0))

points = []
for lines in (10, 1000, 100000):
    ms = median(f"Definitions/{lines}")
    points.append((lines, ms))
    rows.append((f"definitions, {lines} lines", f"{ms:.3f} ms", f"{ms / lines * 1e6:.0f} ns a line", "linear", None))
series["definitions"] = points

# Linearity: cost per unit at the largest size against the middle one.
def growth(points):
    (n1, t1), (n2, t2) = points[-2], points[-1]
    return (t2 / n2) / (t1 / n1)


cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
mem = next((l.split()[1] for l in open("/proc/meminfo") if l.startswith("MemTotal")), "0")
with open(os.path.join(out, "results.md"), "w") as md:
    md.write("# Benchmark results\n\n")
    md.write(f"Run on {time.strftime('%Y-%m-%d %H:%M %Z')}: {cpu}, {os.cpu_count()} cores, "
             f"{int(mem) // 1024 // 1024} GiB, {platform.platform()}. Medians: start-up and memory over "
             f"{RUNS} alternating runs each in one Xvfb; the rest over 5 repetitions of Google Benchmark.\n\n")
    md.write("| measure | median | detail | goal | met |\n|---|---|---|---|---|\n")
    for name, value, detail, goal, met in rows:
        md.write(f"| {name} | {value} | {detail} | {goal} | {'' if met is None else ('yes' if met else 'NO')} |\n")
    md.write("\nCost per unit at the largest size over the next smaller one (1.0 is linear):\n\n")
    for name, points in series.items():
        md.write(f"- {name}: {growth(points):.2f}\n")
    md.write("\n![how each cost grows with its work](results.png)\n")

data = os.path.join(out, "results.dat")
with open(data, "w") as f:
    for name, points in series.items():
        f.write(f'"{name}"\n')
        for n, ms in points:
            f.write(f"{n} {ms}\n")
        f.write("\n\n")
plot = f"""
set terminal pngcairo size 1000,700
set output '{out}/results.png'
set logscale xy
set xlabel 'work (cards, bytes, files, lines)'
set ylabel 'milliseconds'
set key left top
set grid
plot for [i=0:{len(series) - 1}] '{data}' index i using 1:2 with linespoints title columnheader(1)
"""
subprocess.run(["gnuplot"], input=plot, text=True, check=True)
os.remove(data)
with open(os.path.join(out, "results.md")) as md:
    print(md.read())
