"""The main window from outside: its size, title, menu keys and its end."""

import os
import time
import unittest

from harness import Game, Package, XServer, run

PROGRAM = os.environ.get("TAVRINO_PROGRAM", "build/tavrino")


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.x.stop()

    def start(self, package):
        self.addCleanup(package.remove)
        game = Game(PROGRAM, package)
        self.addCleanup(game.stop)
        return game

    def test_client_area_fits_the_board_and_title_comes_from_the_package(self):
        for columns, rows, cell, title in ((3, 2, 50, "Kleines Spiel"), (5, 4, 64, None)):
            game = self.start(Package(columns, rows, cell, title=title))
            shot = game.screenshot()
            menu = game.menu_height(shot)
            self.assertIsNotNone(menu)
            self.assertEqual((shot.width, shot.height - menu), (columns * cell + 17, rows * cell + 67))
            self.assertEqual(game.title(), title or "Tavrino")
            # The board reaches the bottom-right corner of the client area.
            self.assertEqual(shot.pixel(shot.width - 1, shot.height - 1), Package.COLOURS["background"])
            game.stop()

    def test_menu_keys_open_about_deal_anew_and_quit(self):
        package = Package(2, 2, 60)
        game = self.start(package)
        menu = game.menu_height(game.screenshot())
        # Ctrl+A: the About box, closed with Return.
        game.key("ctrl+a")
        about = run("xdotool", "search", "--sync", "--onlyvisible", "--name", "About tavrino")
        self.assertTrue(about)
        run("xdotool", "windowfocus", "--sync", about.split()[0])
        run("xdotool", "key", "Return")
        time.sleep(0.5)
        self.assertEqual(run("xdotool", "search", "--onlyvisible", "--name", "About tavrino", check=False), "")
        # Ctrl+N turns a face-up card back.
        x, y = game.cell_centre(0, menu)
        game.click(x, y)
        time.sleep(0.3)
        self.assertEqual(game.screenshot().pixel(x, y), Package.COLOURS["pressed"])
        game.key("ctrl+n")
        time.sleep(0.3)
        self.assertEqual(game.screenshot().pixel(x, y), Package.COLOURS["unpressed"])
        # Alt+X ends the program.
        game.key("alt+x")
        self.assertEqual(game.process.wait(10), 0)


if __name__ == "__main__":
    unittest.main()
