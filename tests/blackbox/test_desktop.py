"""The game on a desktop: quiet when idle, against a real sound server."""

import array
import glob
import os
import signal
import tempfile
import time
import unittest

from harness import GameTestCase, Package, RATE, SoundServer, tone


def poll(condition, timeout):
    deadline = time.time() + timeout
    while not condition():
        if time.time() > deadline:
            return False
        time.sleep(0.05)
    return True


def wake_ups(pid):
    """Each thread's context switches so far, by thread id, but for the sanitizers' own
    background thread, which is not the game's."""
    counts = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(os.path.join(task, "comm")) as f:
                if f.read().startswith(("asan", "lsan", "ubsan", "sanitizer")):
                    continue
            with open(os.path.join(task, "status")) as f:
                status = dict(line.split(":\t", 1) for line in f.read().splitlines() if ":\t" in line)
            counts[task] = int(status["voluntary_ctxt_switches"]) + int(status["nonvoluntary_ctxt_switches"])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended
    return counts


def recorded(path):
    """The samples a recording of the server's monitor holds so far."""
    samples = array.array("h")
    with open(path, "rb") as f:
        samples.frombytes(f.read())
    return samples


class DesktopTest(GameTestCase):
    def game_of_tones(self, columns, rows, seconds):
        """A game on a private sound server whose every card plays a 600 Hz tone of
        `seconds`, with the server's monitor recorded from before its start."""
        server = SoundServer()
        self.addCleanup(server.stop)
        package = Package(columns, rows, 60)
        for name in package.frequencies:
            tone(os.path.join(package.root, "rsrc", "res", name + ".wav"), 600, seconds, rate=44100)
        recording = os.path.join(package.root, "monitor.raw")
        recorder = server.record(recording)
        self.addCleanup(recorder.terminate)
        game = self.start(package, env=dict(server.env, SDL_AUDIODRIVER="pulseaudio"))
        return server, game, game.menu_height(game.screenshot()), recording, recorder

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
            self.assertTrue(poll(lambda: not server.streams(), 10), server.streams())
        # Idle, once the stream is closed: over ten seconds no thread of the game wakes
        # up (a thread that ends in that time, such as an idle worker of the toolkit's,
        # is not counted). Wake-ups, not CPU ticks: a busy machine cannot add any.
        settled = []
        self.assertTrue(poll(lambda: settled.append(wake_ups(game.process.pid)) or
                             (len(settled) > 10 and settled[-1] == settled[-11]), 20), "the game comes to rest")
        before = settled[-1]
        time.sleep(10)
        after = wake_ups(game.process.pid)
        woken = {task: after[task] - count for task, count in before.items() if task in after}
        self.assertLessEqual(sum(woken.values()), 1, woken)
        # Both tones were heard whole: closing waits for the end.
        recorder.terminate()
        recorder.wait()
        heard = game.sounds(recorded(recording))
        # 0.15 s tones measure about 0.149 s; a cut would leave far less.
        self.assertEqual([(end - begin) / RATE >= 0.13 for begin, end, _ in heard], [True, True], heard)

    def test_a_card_whose_play_failed_plays_once_the_server_is_back(self):
        server = SoundServer()
        self.addCleanup(server.stop)
        package = Package(4, 4, 50)
        game = self.start(package, env=dict(server.env, SDL_AUDIODRIVER="pulseaudio"))
        menu = game.menu_height(game.screenshot())
        game.click(*game.cell_centre(0, menu))
        self.assertTrue(poll(lambda: server.streams(), 10), "the sound reaches the server")
        self.assertTrue(poll(lambda: not server.streams(), 10), "the device closes when idle")
        server.kill()
        game.click(*game.cell_centre(15, menu))  # never played: its play fails
        time.sleep(1.5)  # the turn's pause; the card's sound is what counts
        server.start()
        recording = os.path.join(package.root, "monitor.raw")
        recorder = server.record(recording)
        self.addCleanup(recorder.terminate)
        time.sleep(0.5)
        game.click(*game.cell_centre(15, menu))
        self.assertTrue(poll(lambda: os.path.getsize(recording) > RATE, 10))
        time.sleep(0.5)
        recorder.terminate()
        recorder.wait()
        self.assertTrue(game.sounds(recorded(recording)), "the card sounds again once the server is back")

    def test_the_first_sound_after_the_server_restarts_is_heard(self):
        # The server ends while the game holds its stream, a click fails, the server comes
        # back: the next click on that card is heard. Three rounds, as it once failed in
        # four runs of six. In the middle one the server gets no CPU for a while around
        # that click, as on a busy machine: it answers after the click has stopped waiting
        # for it, and the sound must come once it does, not be lost.
        server = SoundServer()
        self.addCleanup(server.stop)
        self.addCleanup(lambda: server.process.poll() is None and os.kill(server.process.pid, signal.SIGCONT))
        package = Package(4, 4, 50)
        game = self.start(package, env=dict(server.env, SDL_AUDIODRIVER="pulseaudio"))
        menu = game.menu_height(game.screenshot())
        for round, (played, fresh, stalled) in enumerate(((0, 15, 0), (1, 14, 0.5), (2, 13, 0))):
            game.click(*game.cell_centre(played, menu))
            self.assertTrue(poll(lambda: server.streams(), 10), "the sound reaches the server")
            server.kill()  # within the three seconds the stream is kept
            game.click(*game.cell_centre(fresh, menu))
            time.sleep(1.5)  # the turn's pause
            server.start()
            recording = os.path.join(package.root, f"monitor{round}.raw")
            recorder = server.record(recording)
            self.addCleanup(recorder.terminate)
            self.assertTrue(poll(lambda: os.path.exists(recording) and os.path.getsize(recording) > 0, 10))
            if stalled:
                os.kill(server.process.pid, signal.SIGSTOP)
            game.click(*game.cell_centre(fresh, menu))
            if stalled:
                # Far longer than a click waits for the server, and the click is handled
                # by then: the card turns.
                self.assertEqual(game.pixel_when(*game.cell_centre(fresh, menu), Package.COLOURS["pressed"],
                                                 timeout=20), Package.COLOURS["pressed"])
                time.sleep(stalled)
                os.kill(server.process.pid, signal.SIGCONT)
            self.assertTrue(poll(lambda: game.sounds(recorded(recording)), 6), f"round {round}: the card is heard")
            recorder.terminate()
            recorder.wait()
        # At most one line an outage. A click may come before the game has seen the server
        # go (its write then goes nowhere, with no line), so there may be fewer.
        lines = [line for line in game.stop().splitlines() if line.startswith("tavrino: no sound")]
        self.assertLessEqual(len(lines), 3, lines)

    def test_a_server_that_hangs_holds_up_no_click_for_long(self):
        # A stopped server accepts the connection and never answers: each click gives up
        # on it after a bounded wait, so the cards still turn (a wait without a bound
        # would hold the window until the server goes on).
        server = SoundServer()
        self.addCleanup(server.stop)
        package = Package(4, 2, 60)
        game = self.start(package, env=dict(server.env, SDL_AUDIODRIVER="pulseaudio"))
        menu = game.menu_height(game.screenshot())
        os.kill(server.process.pid, signal.SIGSTOP)
        self.addCleanup(os.kill, server.process.pid, signal.SIGCONT)
        for card in (0, 5):  # two cards of different elements: a turn with its pause
            game.click(*game.cell_centre(card, menu))
            self.assertEqual(game.pixel_when(*game.cell_centre(card, menu), Package.COLOURS["pressed"], timeout=20),
                             Package.COLOURS["pressed"], f"card {card} turns while the server hangs")
        os.kill(server.process.pid, signal.SIGCONT)
        self.assertEqual(len([line for line in game.stop().splitlines() if line.startswith("tavrino: no sound")]), 1)

    def test_clicks_share_one_stream_and_every_sound_is_whole(self):
        # Clicks 0.55 to 1.5 s apart, on cards of different elements, with turns and
        # repaints: the device used to close and open again between such clicks, and the
        # sound after a new connection could run dry (silence inside it). They now share
        # one stream; after 5 s of quiet (the device closes 3 s after a sound) the next
        # click opens a new one.
        server, game, menu, recording, recorder = self.game_of_tones(4, 2, 0.2)
        spacings = [0.55, 0.6, 0.63, 0.66, 0.68, 0.7, 0.72, 0.75, 0.8, 1.5] * 2
        streams = []
        for press, spacing in enumerate(spacings + [5.0, 0.5]):
            game.click(*game.cell_centre(press % 8, menu))
            time.sleep(spacing)
            streams.append(tuple(line.split()[0] for line in server.streams()))
        time.sleep(0.5)
        recorder.terminate()
        recorder.wait()
        self.assertEqual(len(set(streams[:len(spacings)])), 1, streams)
        self.assertNotEqual(streams[-1], streams[0], "a new stream after 5 s of quiet")
        samples = recorded(recording)
        # Each press heard once, whole: presses are at least 0.35 s apart after a 0.2 s
        # sound, so loud stretches less than 0.15 s apart are one sound, and a stream that
        # ran dry for long (the 93 ms once heard) stretches it past 0.24 s.
        heard, begin, last = [], None, None
        for k, value in enumerate(samples):
            if abs(value) > 300:
                if begin is None or k - last > 0.15 * RATE:
                    if begin is not None:
                        heard.append((last - begin) / RATE)
                    begin = k
                last = k
        if begin is not None:
            heard.append((last - begin) / RATE)
        self.assertEqual(len(heard), len(spacings) + 2, heard)
        for length in heard:
            self.assertAlmostEqual(length, 0.2, delta=0.04)

    def test_a_sound_plays_whole_while_the_game_stands_still(self):
        # The server is given the whole sound at once: a game that gets no CPU for a
        # second in the middle of a sound (a busy machine, at worst) leaves no silence in
        # it. A stream refilled as it plays would stop for that second.
        server, game, menu, recording, recorder = self.game_of_tones(2, 2, 2.0)
        game.click(*game.cell_centre(0, menu))
        # Stopped once the sound is heard, so that it stops in the middle of the sound.
        self.assertTrue(poll(lambda: max(map(abs, recorded(recording)), default=0) > 300, 10), "the sound is heard")
        os.kill(game.process.pid, signal.SIGSTOP)
        time.sleep(1.0)
        os.kill(game.process.pid, signal.SIGCONT)
        onset = game.sounds(recorded(recording))[0][0]
        # Recorded until well past the end of the whole sound, however late it comes.
        self.assertTrue(poll(lambda: len(recorded(recording)) > onset + 2.5 * RATE, 15))
        recorder.terminate()
        recorder.wait()
        heard = game.sounds(recorded(recording))
        self.assertEqual(len(heard), 1, heard)
        begin, end, _ = heard[0]
        self.assertAlmostEqual((end - begin) / RATE, 2.0, delta=0.02)

    def test_one_line_without_any_sound(self):
        # No sound server and no sound card: the game says so once, and the sound
        # library's own error lines stay out of it.
        nowhere = tempfile.mkdtemp(prefix="tavrino-nosound-")
        self.addCleanup(os.rmdir, nowhere)
        package = Package(2, 2, 60)
        game = self.start(package, env={"SDL_AUDIODRIVER": "", "XDG_RUNTIME_DIR": nowhere,
                                        "PULSE_SERVER": "unix:" + os.path.join(nowhere, "none")})
        menu = game.menu_height(game.screenshot())
        game.click(*game.cell_centre(0, menu))
        # The line comes once the sound library has given up, later on a busy machine.
        deadline = time.time() + 30
        while "tavrino: no sound" not in open(game.stderr_path).read() and time.time() < deadline:
            time.sleep(0.1)
        time.sleep(1)  # room for a second line, which must not come
        errors = game.stop()
        self.assertNotIn("ALSA lib", errors)
        self.assertEqual([line for line in errors.splitlines() if "sound" in line.lower()],
                         [line for line in errors.splitlines() if line.startswith("tavrino: no sound")])
        self.assertEqual(len([line for line in errors.splitlines() if line.startswith("tavrino: no sound")]), 1,
                         errors)


if __name__ == "__main__":
    unittest.main()
