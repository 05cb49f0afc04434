"""tavrino-maker from outside, as a parent would use it with the mouse, seen through the
accessibility bus: a folder of sounds and a photo becomes a game in the desktop's menu,
and the game it starts has the title given in the window."""

import glob
import json
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import GameTestCase, run, tone

BUILD = os.environ.get("TAVRINO_BUILD", "build")
MAKER = os.path.abspath(os.path.join(BUILD, "tavrino-maker"))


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
                   GTK_A11Y="atspi")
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
        self.assertTrue((found.get("status") or "").startswith("Added to the menu"), found)

        # In the menu: the package and its entry, under the title set in the window.
        package = os.path.join(data, "tavrino", "unser_spiel")
        self.assertTrue(os.path.exists(os.path.join(package, "rsrc", "res.zip")))
        entries = glob.glob(os.path.join(data, "applications", "*.desktop"))
        self.assertEqual(len(entries), 1, entries)
        with open(entries[0]) as f:
            self.assertIn("Name=Unser Spiel\n", f.read())
        # And the game it started, titled so.
        self.assertEqual(found.get("game_title"), "Unser Spiel", found)
        # The family's folder is only read.
        self.assertEqual(sorted(os.listdir(media)), ["Hund bellt.wav", "Kaputt.m4a", "Möwe.jpg", "Möwe.wav"])


if __name__ == "__main__":
    unittest.main()
