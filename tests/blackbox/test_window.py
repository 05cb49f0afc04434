"""The main window from outside: its size, title, menu keys and its end."""

import os
import shutil
import time
import unittest

from harness import GameTestCase, Package, run


class WindowTest(GameTestCase):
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
        self.assertEqual(game.pixel_when(x, y, Package.COLOURS["pressed"]), Package.COLOURS["pressed"])
        game.key("ctrl+n")
        self.assertEqual(game.pixel_when(x, y, Package.COLOURS["unpressed"]), Package.COLOURS["unpressed"])
        # Alt+X ends the program.
        game.key("alt+x")
        self.assertEqual(game.process.wait(10), 0)

    def test_new_game_and_exit_during_a_turns_pause(self):
        package = Package(4, 2, 60)
        game = self.start(package)
        menu = game.menu_height(game.screenshot())
        # Two cards turned, and Ctrl+N at once, inside the one-second pause.
        for card in (0, 1):
            game.click(*game.cell_centre(card, menu))
        game.key("ctrl+n")
        time.sleep(1.5)
        shot = game.screenshot()
        for card in (0, 1):
            self.assertEqual(shot.pixel(*game.cell_centre(card, menu)), Package.COLOURS["unpressed"])
        # The new game plays on.
        x, y = game.cell_centre(2, menu)
        game.click(x, y)
        self.assertEqual(game.pixel_when(x, y, Package.COLOURS["pressed"]), Package.COLOURS["pressed"])
        # Alt+X inside the next pause ends the program cleanly.
        game.click(*game.cell_centre(3, menu))
        game.key("alt+x")
        self.assertEqual(game.process.wait(10), 0)

    def test_hostile_packages_start_and_answer_alt_x(self):
        # Pipes and devices under asset names, and no package at all: the window opens
        # and Alt+X ends it.
        hostile = Package(2, 2, 60)
        res = os.path.join(hostile.root, "rsrc", "res")
        os.makedirs(os.path.join(res, "ger"))
        os.symlink("/dev/zero", os.path.join(res, "ger", "definitions.txt"))
        os.remove(os.path.join(res, "png", "field_player1_active.gif"))
        os.mkfifo(os.path.join(res, "png", "field_player1_active.gif"))
        os.remove(os.path.join(res, "png", "field_player2_active.gif"))
        os.symlink("/dev/zero", os.path.join(res, "png", "field_player2_active.gif"))
        empty = Package(1, 1)
        shutil.rmtree(os.path.join(empty.root, "rsrc"))
        for package in (hostile, empty):
            game = self.start(package, min_width=20)  # no package: a window no wider than its menu
            game.key("alt+x")
            self.assertEqual(game.process.wait(10), 0)
            errors = game.stop()
            if package is empty:
                self.assertIn("tavrino: no asset package: neither " + os.path.join(empty.root, "rsrc/res"), errors)
                self.assertIn("README", errors)


if __name__ == "__main__":
    unittest.main()
