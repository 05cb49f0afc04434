"""Plays the game from outside by ear: each card is known by the pitch it sounds."""

import os
import time
import unittest

from harness import GameTestCase, Package
PAUSE = 1.3  # the game's one-second look at a turned pair, and a little more


class EarPlayer:
    """Remembers what each card sounded like and plays pairs the way a person would."""

    def __init__(self, game, package):
        self.game, self.package = game, package
        self.menu = game.menu_height(game.screenshot())
        self.cards = package.columns * package.rows
        self.heard = {}     # card -> frequency
        self.taken = set()
        self.scores = [0, 0]  # the player who starts, the other
        self.mover = 0

    def pitch(self, frequency):
        """The element whose tone is nearest to what was heard."""
        return min(self.package.frequencies, key=lambda e: abs(self.package.frequencies[e] - frequency))

    def press(self, card):
        self.game.click(*self.game.cell_centre(card, self.menu))
        sounds = self.game.listen()
        assert len(sounds) == 1, f"card {card}: heard {sounds}"
        self.heard[card] = self.pitch(sounds[0][2])
        return self.heard[card]

    def known_pair(self, want_pair=True):
        free = [c for c in self.heard if c not in self.taken]
        for a in free:
            for b in free:
                if a < b and (self.heard[a] == self.heard[b]) == want_pair:
                    return a, b
        return None

    def unknown(self, besides=()):
        return next((c for c in range(self.cards) if c not in self.heard and c not in besides), None)

    def turn(self, want_pair):
        """One turn; the mover tries to take a pair or, when not, to miss on purpose."""
        pair = self.known_pair(want_pair)
        if not pair and self.unknown() is None:
            pair = self.known_pair(not want_pair)  # everything heard: no choice left
        if pair:
            a, b = pair
            self.press(a)
            self.press(b)
        else:
            a = self.unknown()
            element = self.press(a)
            partners = [c for c in self.heard if c != a and c not in self.taken and self.heard[c] == element]
            others = [c for c in self.heard if c != a and c not in self.taken and self.heard[c] != element]
            if want_pair and partners:
                b = partners[0]
            elif not want_pair and others:
                b = others[0]
            else:
                b = self.unknown(besides=(a,))
                if b is None:
                    b = (partners + others)[0]
            self.press(b)
        time.sleep(PAUSE)
        self.game.listen(0)
        if self.heard[a] == self.heard[b]:
            self.taken |= {a, b}
            self.scores[self.mover] += 2
        else:
            self.mover = 1 - self.mover

    def over(self):
        return len(self.taken) == self.cards

    def wants_pair_for_tie(self):
        """Whoever takes the last pair but one must take the last pair too, so a
        tie on four pairs needs one player to take the first two and the other the
        last two: the player who has not scored yet keeps away while the other is
        on its way."""
        mine, theirs = self.scores[self.mover], self.scores[1 - self.mover]
        half = self.cards // 2
        return mine < half and (mine > 0 or theirs in (0, half))


class PlayTest(GameTestCase):
    def test_a_pressed_card_shows_the_pressed_picture_and_sounds_its_element(self):
        package = Package(3, 2, 60)
        game = self.start(package)
        player = EarPlayer(game, package)
        x, y = game.cell_centre(4, player.menu)
        self.assertEqual(game.screenshot().pixel(x, y), Package.COLOURS["unpressed"])
        element = player.press(4)
        self.assertEqual(game.pixel_when(x, y, Package.COLOURS["pressed"]), Package.COLOURS["pressed"])
        self.assertIn(element, package.frequencies)
        # A second press on the face-up card only sounds it again.
        self.assertEqual(player.press(4), element)
        self.assertEqual(game.screenshot().pixel(x, y), Package.COLOURS["pressed"])

    def play(self, tie):
        package = Package(4, 2, 60)
        game = self.start(package)
        player = EarPlayer(game, package)
        shot = game.screenshot()
        menu, width = player.menu, shot.width
        left = shot.pixel(30, menu + 20)   # player 1's status picture
        right = shot.pixel(width - 30, menu + 20)
        self.assertEqual({left, right}, {Package.COLOURS["active"], Package.COLOURS["inactive"]})
        starter_panel = 0 if left == Package.COLOURS["active"] else 1

        for _ in range(40):
            if player.over():
                break
            player.turn(player.wants_pair_for_tie() if tie else True)
        self.assertTrue(player.over())
        time.sleep(0.6)

        winners = [s for s in game.sounds(game.samples()) if abs(s[2] - Package.WINNER_HZ) < 60]
        self.assertEqual(len(winners), 1, "the winner sound plays once")
        shot = game.screenshot()
        panels = [shot.pixel(30, menu + 20), shot.pixel(width - 30, menu + 20)]
        scores = player.scores if starter_panel == 0 else player.scores[::-1]
        for panel, score, other in ((panels[0], scores[0], scores[1]), (panels[1], scores[1], scores[0])):
            expected = Package.COLOURS["lost"] if score < other else Package.COLOURS["won"]
            self.assertEqual(panel, expected)
        # Every card now shows its element's picture with a flag in the corner.
        for card in range(player.cards):
            x, y = game.cell_centre(card, menu)
            self.assertNotIn(shot.pixel(x, y), (Package.COLOURS["unpressed"], Package.COLOURS["pressed"]))
            self.assertEqual(shot.pixel(x + 14, y + 14), Package.COLOURS["flag"])
        return scores

    def test_a_whole_game_played_by_ear(self):
        scores = self.play(tie=False)
        self.assertEqual(sum(scores), 8)

    def test_a_game_with_equal_scores_makes_both_winners(self):
        # The deal is random; a lucky pair can still spoil a tie (about one game in
        # thirty), so a few games are allowed.
        for attempt in range(3):
            scores = self.play(tie=True)
            if scores[0] == scores[1]:
                return
        self.fail(f"no tie reached: {scores}")


if __name__ == "__main__":
    unittest.main()
