"""tavrino-maker from outside, as a parent would use it with the mouse, seen through the
accessibility bus: a folder of sounds and a photo becomes a game in the desktop's menu,
and the game it starts has the title given in the window."""

import glob
import hashlib
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

from harness import SANITIZER_MARKS, GameTestCase, run, tone

BUILD = os.environ.get("TAVRINO_BUILD", "build")
MAKER = os.path.abspath(os.path.join(BUILD, "tavrino-maker"))
PACK = os.path.abspath(os.path.join(BUILD, "tavrino-pack"))


def long_recording(path, seconds=600, rate=44100):
    """Ten minutes of silence, 16-bit mono: read and measured whole before it is left out,
    it slows the make for a while. Sparse, so that it takes no room on disk."""
    data = seconds * rate * 2
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt " +
                struct.pack("<IHHIIHH", 16, 1, 1, rate, 2 * rate, 2, 16) + b"data" + struct.pack("<I", data))
        f.truncate(44 + data)


def digest(folder):
    """Every file under `folder`, by its path, with its bytes' hash."""
    found = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return found


class MakerWindowTest(GameTestCase):
    def test_a_folder_becomes_a_game_in_the_menu_with_the_mouse_alone(self):
        folder = tempfile.mkdtemp(prefix="tavrino-maker-")
        self.addCleanup(shutil.rmtree, folder, True)
        media = os.path.join(folder, "Ferien")
        os.makedirs(media)
        tone(os.path.join(media, "Hund bellt.wav"), 500, 1.0)
        tone(os.path.join(media, "Möwe.wav"), 900, 1.0)
        run("convert", "-size", "400x300", "xc:#ff8800", os.path.join(media, "Möwe.jpg"))
        with open(os.path.join(media, "Kaputt.m4a"), "wb") as out:
            out.write(b"not a recording")
        data = os.path.join(folder, "data")
        env = {k: v for k, v in os.environ.items() if k not in ("NO_AT_BRIDGE", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(XDG_DATA_HOME=data, HOME=folder, SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=os.path.join(folder, "capture.raw"), PULSE_SERVER="unix:/nonexistent",
                   GTK_A11Y="atspi", PICTURE="Hund bellt=Möwe.jpg")
        driver = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_maker.py")
        done = subprocess.run(["dbus-run-session", "--", "/usr/bin/python3", driver, MAKER, media, "Unser Spiel"],
                              env=env, capture_output=True, text=True, timeout=400)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        found = json.loads(done.stdout.strip().splitlines()[-1])

        # Every control by its name on the accessibility bus, the cards among them.
        for name in ("Open folder...", "Play", "Add to menu", "Remove from menu", "Hund bellt", "Möwe"):
            self.assertIn(name, found["buttons"], found)
        self.assertEqual((found.get("title_before"), found.get("title_editable"), found.get("title_after")),
                         ("Ferien", True, "Unser Spiel"), found)
        self.assertTrue(any(item.startswith("Kaputt.m4a: ") for item in found["left_out"]), found)
        self.assertTrue(found.get("photo_offered"), found)
        self.assertTrue((found.get("status") or "").startswith("Added to the menu"), found)

        # In the menu: the package and its entry, under the title set in the window.
        package = os.path.join(data, "tavrino", "unser_spiel")
        self.assertTrue(os.path.exists(os.path.join(package, "rsrc", "res.zip")))
        entries = glob.glob(os.path.join(data, "applications", "*.desktop"))
        self.assertEqual(len(entries), 1, entries)
        with open(entries[0]) as f:
            self.assertIn("Name=Unser Spiel\n", f.read())
        # The photo chosen for the dog's card is on it, in the menu's copy.
        middle = run("convert", os.path.join(package, "rsrc", "res", "fields", "hund_bellt.gif"), "-gravity",
                     "center", "-crop", "1x1+0+0", "-depth", "8", "txt:-")
        colour = re.search(r"#([0-9A-F]{6})", middle.upper())
        self.assertIsNotNone(colour, middle)
        rgb = bytes.fromhex(colour.group(1))
        self.assertTrue(all(abs(a - b) < 24 for a, b in zip(rgb, (0xff, 0x88, 0x00))), middle)
        # And the game it started, titled so.
        self.assertEqual(found.get("game_title"), "Unser Spiel", found)
        # The family's folder is only read.
        self.assertEqual(sorted(os.listdir(media)), ["Hund bellt.wav", "Kaputt.m4a", "Möwe.jpg", "Möwe.wav"])

    def test_a_shared_game_opens_plays_and_goes_into_the_menu(self):
        folder = tempfile.mkdtemp(prefix="tavrino-maker-")
        self.addCleanup(shutil.rmtree, folder, True)
        media = os.path.join(folder, "Bauernhof")
        os.makedirs(media)
        tone(os.path.join(media, "kuh.wav"), 500, 1.0)
        tone(os.path.join(media, "hahn.wav"), 900, 1.0)
        os.makedirs(os.path.join(folder, "made"))
        package = os.path.join(folder, "made", "Bauernhof")
        subprocess.run([PACK, "make", "--quiet", media, package], check=True, capture_output=True)
        game = os.path.join(folder, "Bauernhof.tavrino")
        subprocess.run([PACK, "share", package, game], check=True, capture_output=True)
        data = os.path.join(folder, "data")
        capture = os.path.join(folder, "capture.raw")
        env = {k: v for k, v in os.environ.items() if k not in ("NO_AT_BRIDGE", "DBUS_SESSION_BUS_ADDRESS")}
        env.update(XDG_DATA_HOME=data, HOME=folder, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=capture,
                   PULSE_SERVER="unix:/nonexistent", GTK_A11Y="atspi")
        driver = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_maker.py")
        done = subprocess.run(["dbus-run-session", "--", "/usr/bin/python3", driver, MAKER, game, "Bauernhof",
                               "kuh"], env=env, capture_output=True, text=True, timeout=400)
        self.assertEqual(done.returncode, 0, done.stderr[-3000:])
        found = json.loads(done.stdout.strip().splitlines()[-1])

        # Its cards by name, one pressed and heard.
        for name in ("Play", "Add to menu", "Share...", "kuh", "hahn"):
            self.assertIn(name, found["buttons"], found)
        self.assertEqual((found.get("title_before"), found.get("title_editable")), ("Bauernhof", False), found)
        self.assertTrue(found.get("pressed"), found)
        with open(capture, "rb") as f:
            raw = f.read()
        samples = struct.unpack(f"<{len(raw) // 2}h", raw[:len(raw) // 2 * 2])
        self.assertGreater(max(map(abs, samples), default=0), 1000, "the card was heard")
        # In the menu, as install puts a shared game there.
        self.assertTrue((found.get("status") or "").startswith("Added to the menu"), found)
        self.assertTrue(os.path.exists(os.path.join(data, "tavrino", "bauernhof", "rsrc", "res.zip")))
        entries = glob.glob(os.path.join(data, "applications", "*.desktop"))
        self.assertEqual(len(entries), 1, entries)
        with open(entries[0]) as f:
            self.assertIn("Name=Bauernhof\n", f.read())
        self.assertEqual(found.get("game_title"), "Bauernhof", found)
        # The staging folder went with the window.
        self.assertEqual(os.listdir(os.path.join(data, "tavrino-maker")), [])


class StoppedMakeLeavesNothingTest(GameTestCase):
    """SIGTERM or SIGINT while a make runs: the staging folder goes, the package made before
    stays as it was, and the program ends by the signal."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrino-stop-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.media = os.path.join(self.folder, "Ferien")
        os.makedirs(self.media)
        tone(os.path.join(self.media, "Hund.wav"), 500, 0.5)

    def old_package(self, package):
        """A package made at `package` before the slow folder is made there."""
        subprocess.run([PACK, "make", "--quiet", self.media, package], check=True, capture_output=True)
        for k in range(16):
            long_recording(os.path.join(self.media, f"Lang {k}.wav"))
        return digest(package)

    def stop_when_staged(self, process, parent, signum):
        deadline = time.time() + 120
        while not glob.glob(os.path.join(parent, ".*.make-*")) and process.poll() is None and time.time() < deadline:
            time.sleep(0.01)
        self.assertIsNone(process.poll(), "the make ended before it was staged")
        process.send_signal(signum)
        _, errors = process.communicate(timeout=120)
        for mark in SANITIZER_MARKS:
            self.assertNotIn(mark, errors.decode(errors="replace"))
        self.assertEqual(process.returncode, -signum)
        self.assertEqual(glob.glob(os.path.join(parent, ".*")), [])

    def test_tavrino_pack_make(self):
        package = os.path.join(self.folder, "spiel")
        before = self.old_package(package)
        for signum in (signal.SIGTERM, signal.SIGINT):
            make = subprocess.Popen([PACK, "make", "--quiet", self.media, package],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.stop_when_staged(make, self.folder, signum)
            self.assertEqual(digest(package), before)

    def test_the_maker(self):
        data = os.path.join(self.folder, "data")
        parent = os.path.join(data, "tavrino-maker")
        os.makedirs(parent)
        package = os.path.join(parent, "ferien")
        before = self.old_package(package)
        env = dict(os.environ, XDG_DATA_HOME=data, HOME=self.folder, NO_AT_BRIDGE="1", SDL_AUDIODRIVER="dummy",
                   PULSE_SERVER="unix:/nonexistent")
        for signum in (signal.SIGTERM, signal.SIGINT):
            maker = subprocess.Popen([MAKER, self.media], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            self.stop_when_staged(maker, parent, signum)
            self.assertEqual(digest(package), before)


if __name__ == "__main__":
    unittest.main()
