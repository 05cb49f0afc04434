"""CPU the game spends on clicks when its player pictures are as large as a package may
have them (4096 x 1024) against small ones: the same six clicks, CPU time of all the
game's threads counted (from the scheduler's figures, in milliseconds).

    xvfb-run -a python3 bench/big_pictures.py build/tavrino [--json]
"""

import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "blackbox"))
from harness import Game, Package, XServer, gif  # noqa: E402

ROUNDS = int(os.environ.get("BIG_PICTURE_ROUNDS", "5"))


def cpu_ms(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that ended
    return total / 1e6


def clicks(program, width, height):
    package = Package(4, 4, 60)
    res = os.path.join(package.root, "rsrc", "res", "png")
    for player in (1, 2):
        for state in ("active", "inactive", "won", "lost"):
            gif(os.path.join(res, f"field_player{player}_{state}.gif"), width, height,
                Package.COLOURS[state])
    # As on a desktop, where the session bus is there: the sound library does not fork
    # to start one at the first sound, which costs more the larger the process.
    game = Game(program, package, env={"NO_AT_BRIDGE": "1", "DBUS_SESSION_BUS_ADDRESS": "disabled:"})
    menu = game.menu_height(game.screenshot())
    time.sleep(1)
    before = cpu_ms(game.process.pid)
    for card in range(6):
        game.click(*game.cell_centre(card, menu))
        time.sleep(0.4)
    time.sleep(1.5)  # the last turn's pause and its repaint
    spent = cpu_ms(game.process.pid) - before
    game.stop()
    package.remove()
    return spent


def main():
    given = [arg for arg in sys.argv[1:] if not arg.startswith("--")]
    program = os.path.abspath(given[0] if given else "build/tavrino")
    x = XServer()
    try:
        small = [clicks(program, 40, 30) for _ in range(ROUNDS)]
        big = [clicks(program, 4096, 1024) for _ in range(ROUNDS)]
    finally:
        x.stop()
    if "--json" in sys.argv:
        print(json.dumps({"small_ms": statistics.median(small), "big_ms": statistics.median(big)}))
        return
    print("six clicks, small player pictures: " + ", ".join(f"{v:.0f}" for v in sorted(small)) + " ms")
    print("six clicks, 4096 x 1024 player pictures: " + ", ".join(f"{v:.0f}" for v in sorted(big)) + " ms")
    print(f"ratio of medians: {statistics.median(big) / statistics.median(small):.1f}")


if __name__ == "__main__":
    main()
