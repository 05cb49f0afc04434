"""The installed game: its desktop entry, metainfo and man pages, and the game started
the way the desktop starts it, from the entry's working folder."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest
import wave
import zipfile

from harness import Game, GameTestCase, Package, run
from test_play import PAUSE
from test_make import loudness

BUILD = os.environ.get("TAVRINO_BUILD", "build")
CMAKE = os.environ.get("CMAKE", "cmake")
TITLE = "Tavrino - a memory game for the ears"


class InstalledPackage:
    """An installed package seen as the harness sees a test package; by default the
    game's own, 6 x 4 cells of 120."""

    def __init__(self, root, columns=6, rows=4, cell=120):
        self.root, self.columns, self.rows, self.cell = root, columns, rows, cell

    def remove(self):
        pass


def desktop_entry(path):
    values = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep and key not in values:
                values[key] = value
    return values


def desktop_actions(path):
    """Each [Desktop Action ID] group of an entry: ID -> its keys."""
    actions, current = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            group = re.fullmatch(r"\[Desktop Action (.+)\]", line)
            if group:
                current = actions.setdefault(group.group(1), {})
            elif line.startswith("["):
                current = None
            elif current is not None and "=" in line:
                key, _, value = line.partition("=")
                current[key] = value
    return actions


def play_a_card(test, program, folder, title=TITLE, columns=6, rows=4):
    """Starts the game in the folder, checks the package's title and hears a card."""
    package = InstalledPackage(folder, columns, rows)
    game = Game(program, package)
    test.addCleanup(test.assert_clean_end, game)
    test.assertEqual(game.title(), title)
    height = game.geometry()[3]
    menu = height - (package.rows * package.cell + 67)
    game.click(*game.cell_centre(0, menu))
    test.assertTrue(game.listen(0.8), "the card sounds")
    test.assertNotIn("out of play", game.stop())


def take_a_pair_by_ear(test, program, folder, title, columns, rows):
    """Starts the game on a package of recorded sounds and takes a pair by ear: each card
    is known by the first 50 ms of what it played, as the capture holds it."""
    package = InstalledPackage(folder, columns, rows)
    game = Game(program, package)
    test.addCleanup(test.assert_clean_end, game)
    test.assertEqual(game.title(), title)
    menu = game.geometry()[3] - (rows * package.cell + 67)

    def hear(card):
        # Only once the last sound has ended, so that what follows the click is this card's:
        # half a second of quiet, longer than the pauses inside a call (a donkey's: 0.28 s).
        deadline = time.time() + 10
        while time.time() < deadline and any(abs(v) > 300 for v in game.samples()[-22050:]):
            time.sleep(0.05)
        start = len(game.samples())
        game.click(*game.cell_centre(card, menu))
        deadline = time.time() + 10
        while time.time() < deadline:
            samples = game.samples()
            if len(samples) < start:  # the device was opened again: a new capture
                start = 0
            onset = next((i for i in range(start, len(samples)) if abs(samples[i]) > 300), None)
            if onset is not None and len(samples) >= onset + 2205:
                return samples[onset:onset + 2205]
            time.sleep(0.05)
        test.fail(f"card {card} played nothing")

    def same(a, b):
        return sum(abs(x - y) for x, y in zip(a, b)) / len(a) < 50

    heard = {}
    for first in range(0, columns * rows, 2):
        for card in (first, first + 1):
            heard[card] = hear(card)
        time.sleep(PAUSE)
        pair = next(((a, b) for a in heard for b in heard if a < b and same(heard[a], heard[b])), None)
        if pair:
            break
    test.assertIsNotNone(pair, "two cards that sound the same")
    if pair[1] != pair[0] + 1 or pair[0] % 2:  # not yet taken in the turn that found it
        for card in pair:
            test.assertTrue(same(hear(card), heard[card]), "a card sounds the same every time")
        time.sleep(PAUSE)
    shot = game.screenshot()
    for card in pair:
        x, y = game.cell_centre(card, menu)
        # Taken: the pair's picture with the finder's flag, neither card back nor turned card.
        test.assertNotIn(shot.pixel(x - 26, y), ("#993333", "#ffffe6"))


class InstallTest(GameTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # A prefix with a space in it, as a user's home folder may have.
        cls.work = tempfile.mkdtemp(prefix="tavrino-install-")
        cls.prefix = os.path.join(cls.work, "my prefix")
        run(CMAKE, "--install", BUILD, "--prefix", cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)
        super().tearDownClass()

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_files_are_in_place_and_valid(self):
        icon = "org.tavrino.Tavrino"
        for path in (("games", "tavrino"), ("lib", "games", "tavrino", "tavrino"), ("games", "tavrino-pack"),
                     ("share", "tavrino", "rsrc", "res.zip"),
                     ("share", "icons", "hicolor", "scalable", "apps", icon + ".svg"),
                     *(("share", "icons", "hicolor", f"{n}x{n}", "apps", icon + ".png")
                       for n in (16, 24, 32, 48, 64, 128, 256)),
                     ("share", "man", "man6", "tavrino.6.gz"), ("share", "man", "man1", "tavrino-pack.1.gz"),
                     ("games", "tavrino-maker"), ("share", "man", "man1", "tavrino-maker.1.gz")):
            self.assertTrue(os.path.isfile(self.installed(*path)), os.path.join(*path))
        # The package once, as its archive; no screenshot without an address to give it.
        self.assertFalse(os.path.exists(self.installed("share", "tavrino", "rsrc", "res")))
        self.assertFalse(os.path.exists(self.installed("share", "tavrino", "screenshot.png")))
        entry = self.installed("share", "applications", "org.tavrino.Tavrino.desktop")
        run("desktop-file-validate", entry)
        # Two components for a software centre: the game, and the maker with what it opens.
        for metainfo in ("org.tavrino.Tavrino.metainfo.xml", "org.tavrino.Maker.metainfo.xml"):
            run("appstreamcli", "validate", "--pedantic", "--no-net", self.installed("share", "metainfo", metainfo))
        with open(self.installed("share", "metainfo", "org.tavrino.Maker.metainfo.xml")) as f:
            maker_info = f.read()
        for provided in ("<binary>tavrino-maker</binary>", "<binary>tavrino-pack</binary>",
                         "<mediatype>application/x-tavrino</mediatype>",
                         '<launchable type="desktop-id">org.tavrino.Maker.desktop</launchable>'):
            self.assertIn(provided, maker_info)
        values = desktop_entry(entry)
        self.assertEqual(values["Path"], self.installed("share", "tavrino"))
        self.assertEqual(values["Icon"], icon)
        # The maker's entry: a folder opened with it, or dropped on its icon, is its argument.
        maker = self.installed("share", "applications", "org.tavrino.Maker.desktop")
        run("desktop-file-validate", maker)
        opens = desktop_entry(maker)
        self.assertEqual((opens["Name"], opens["Categories"], opens["MimeType"], opens["Icon"]),
                         ("Tavrino Maker", "Education;", "application/x-tavrino;", icon))
        self.assertEqual(shlex.split(opens["Exec"]), [self.installed("games", "tavrino-maker"), "%f"])
        self.assertEqual(run(self.installed("games", "tavrino-maker"), "--version"), "tavrino-maker 0.1.0")
        # The installed checker finds the installed package whole.
        checked = subprocess.run([self.installed("games", "tavrino-pack"), "check", "--quiet", values["Path"]],
                                 capture_output=True, text=True)
        self.assertEqual((checked.returncode, checked.stdout), (0, ""))

    def test_the_desktop_entry_starts_the_game_on_its_package(self):
        values = desktop_entry(self.installed("share", "applications", "org.tavrino.Tavrino.desktop"))
        command = shlex.split(values["Exec"].replace("%%", "%"))
        self.assertEqual(command, [self.installed("games", "tavrino")])
        play_a_card(self, command[0], values["Path"])

    def test_each_package_has_an_action_that_starts_the_game_in_its_folder(self):
        entry = self.installed("share", "applications", "org.tavrino.Tavrino.desktop")
        actions = desktop_actions(entry)
        self.assertEqual(desktop_entry(entry)["Actions"], "".join(f"{a};" for a in actions))
        packages = {"sounds": (self.installed("share", "tavrino"), TITLE, 6, 4)}
        if os.path.exists(os.path.join(BUILD, "packages", "animals")):
            packages["animals"] = (self.installed("share", "tavrino", "animals"), "Tavrino - Animals", 8, 5)
        self.assertEqual(set(actions), set(packages))
        for action, (folder, title, columns, rows) in packages.items():
            with self.subTest(action):
                self.assertIn("Name[de]", actions[action])
                command = shlex.split(actions[action]["Exec"].replace("%%", "%"))
                self.assertEqual(command, ["env", "--chdir=" + folder, self.installed("games", "tavrino")])
                play_a_card(self, command[2], folder, title, columns, rows)
        # The animals package: credited, and even within 1 LU as the game plays it.
        if "animals" in packages:
            with open(self.installed("share", "tavrino", "animals", "CREDITS")) as credits:
                self.assertIn("GPL-2.0-or-later", credits.read())
            fields = os.path.join(BUILD, "packages", "animals", "rsrc", "res", "fields")
            sounds = [os.path.join(fields, name) for name in os.listdir(fields) if name.endswith(".wav")]
            levels = [loudness(sound)[0] for sound in sounds]
            self.assertGreaterEqual(len(levels), 18)
            for sound in sounds:
                with wave.open(sound) as w:
                    self.assertLessEqual(w.getnframes() / w.getframerate(), 3.0 + 1e-6, sound)
            self.assertLessEqual(max(levels) - min(levels), 1.0, levels)
            listed = run(self.installed("games", "tavrino-pack"), "list")
            self.assertIn("animals\tsystem\tTavrino - Animals\t" + packages["animals"][0], listed)

    def test_the_window_carries_the_entrys_id_and_icons(self):
        # A window manager that reads the class and the icons, as a dock would.
        manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(manager.wait)
        self.addCleanup(manager.terminate)
        # Only once the manager has taken the screen: a window mapped while it starts may
        # meet an X error, which ends a GTK program.
        deadline = time.time() + 30
        while "window id" not in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False):
            self.assertIsNone(manager.poll(), "the window manager ended")
            self.assertLess(time.time(), deadline, "the window manager did not start")
            time.sleep(0.1)
        values = desktop_entry(self.installed("share", "applications", "org.tavrino.Tavrino.desktop"))
        game = Game(shlex.split(values["Exec"])[0], InstalledPackage(values["Path"]))
        self.addCleanup(self.assert_clean_end, game)
        wm_class = run("xprop", "-id", game.window, "WM_CLASS")
        self.assertEqual(wm_class, 'WM_CLASS(STRING) = "org.tavrino.Tavrino", "org.tavrino.Tavrino"')
        self.assertEqual(values["StartupWMClass"], "org.tavrino.Tavrino")
        sizes = re.findall(r"Icon \((\d+) x \d+\)", run("xprop", "-id", game.window, "_NET_WM_ICON"))
        self.assertGreaterEqual(len(sizes), 3, sizes)
        self.assertIn("32", sizes)

    def test_a_rebuilt_archive_alone_plays_the_game(self):
        folder = os.path.join(self.work, "rebuilt")
        shipped = self.installed("share", "tavrino", "rsrc", "res.zip")
        with zipfile.ZipFile(shipped) as archive:
            archive.extractall(os.path.join(folder, "rsrc", "res"))
        run(self.installed("games", "tavrino-pack"), "build", folder)
        with open(os.path.join(folder, "rsrc", "res.zip"), "rb") as made, open(shipped, "rb") as original:
            self.assertTrue(made.read() == original.read(), "the rebuilt archive equals the shipped one")
        shutil.rmtree(os.path.join(folder, "rsrc", "res"))
        play_a_card(self, self.installed("games", "tavrino"), folder)

    def test_a_familys_package_in_the_menu_and_out_again(self):
        data = tempfile.mkdtemp(prefix="tavrino-xdg-")
        self.addCleanup(shutil.rmtree, data, True)
        env = dict(os.environ, XDG_DATA_HOME=data)
        pack = self.installed("games", "tavrino-pack")

        def tool(*args):
            return subprocess.run([pack, *args], env=env, capture_output=True, text=True)

        family = Package(2, 2, 60, title="Grandma's farm")
        self.addCleanup(family.remove)
        # A package with errors, or a name that is a path, is refused with nothing written.
        broken = Package(2, 2, 60)
        self.addCleanup(broken.remove)
        os.remove(os.path.join(broken.root, "rsrc", "res", "definitions.txt"))
        refused = tool("install", broken.root, "broken")
        self.assertEqual(refused.returncode, 1, refused.stdout + refused.stderr)
        self.assertIn("error: definitions.txt: not found", refused.stdout)
        for name in ("../up", ".hidden", "a/b", ""):
            self.assertEqual(tool("install", family.root, name).returncode, 2, name)
        self.assertEqual(os.listdir(data), [])

        installed = tool("install", family.root, "farm")
        self.assertEqual(installed.returncode, 0, installed.stderr)
        entry = os.path.join(data, "applications", "org.tavrino.Tavrino.farm.desktop")
        run("desktop-file-validate", entry)
        values = desktop_entry(entry)
        self.assertEqual((values["Name"], values["StartupWMClass"], values["Icon"]),
                         ("Grandma's farm", "org.tavrino.Tavrino", "org.tavrino.Tavrino"))
        # Out of the menu once the game is gone.
        self.assertEqual(values["TryExec"], shlex.split(values["Exec"])[0])
        listed = tool("list").stdout.splitlines()
        self.assertIn(f"farm\town\tGrandma's farm\t{values['Path']}", listed)
        self.assertIn(f"default\tsystem\t{TITLE}\t{self.installed('share', 'tavrino')}", listed)
        game = Game(shlex.split(values["Exec"])[0], InstalledPackage(values["Path"], 2, 2, 60))
        self.assertEqual(game.title(), "Grandma's farm")
        self.assertNotIn("ERROR: AddressSanitizer", game.stop())

        self.assertEqual(tool("uninstall", "farm").returncode, 0)
        self.assertEqual([files for _, _, files in os.walk(data) if files], [])
        self.assertEqual(tool("uninstall", "farm").returncode, 1)

    def test_the_command_plays_the_package_of_its_folder_or_the_default(self):
        # Typed in a folder without a package: the default package, not an empty window.
        elsewhere = os.path.join(self.work, "elsewhere")
        os.makedirs(elsewhere, exist_ok=True)
        play_a_card(self, self.installed("games", "tavrino"), elsewhere)
        # Typed in a package's folder: that package.
        package = Package(2, 2, 60, title="A family's own")
        game = Game(self.installed("games", "tavrino"), package)
        self.addCleanup(package.remove)
        self.addCleanup(self.assert_clean_end, game)
        self.assertEqual(game.title(), "A family's own")


# The two .debs: the game, and the maker with the libraries that only it loads.
PACKAGES = ("tavrino", "tavrino-maker")
# Loaded by the maker alone: the game must not pull them in.
MAKERS_LIBRARIES = re.compile(r"^(libav|libsw|libpostproc|ffmpeg|heif|libheif|webp|libwebp|libexif|libnettle|nettle)")


def build_cache(build=BUILD):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        return dict(re.findall(r"^(\w+):\w+=(.*)$", f.read(), re.M))


def depends(deb):
    """The names a .deb depends on, and the whole field."""
    field = run("dpkg-deb", "-f", deb, "Depends")
    return [re.split(r"[ (]", d.strip())[0] for d in field.split(",")], field


def files_of(root):
    return sorted(os.path.relpath(os.path.join(top, name), root)
                  for top, _, names in os.walk(root) for name in names)


class DebianPackageTest(GameTestCase):
    """The .debs made by cpack, tavrino and tavrino-maker: lintian finds no error, the
    game alone installs a game that starts from its desktop entry and sounds, and each
    file is in one of them."""

    def cpack(self, work, config=None, *options):
        """Both .debs made into work: package name -> its file."""
        # The time the files carry comes from the build, not from whoever runs this.
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        config = config or os.path.join(os.path.abspath(BUILD), "CPackConfig.cmake")
        made = subprocess.run(["cpack", "-G", "DEB", "--config", config, "-B", work, *options], env=env,
                              capture_output=True, text=True)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        debs = sorted((name for name in os.listdir(work) if name.endswith(".deb")), key=lambda n: n.split("_")[0])
        self.assertEqual([name.split("_")[0] for name in debs], list(PACKAGES), os.listdir(work))
        return {name.split("_")[0]: os.path.join(work, name) for name in debs}

    def extracted(self, debs, work):
        """Each .deb unpacked alone: package name -> its root."""
        roots = {}
        for name, deb in debs.items():
            roots[name] = os.path.join(work, "root-" + name)
            run("dpkg", "-x", deb, roots[name])
        return roots

    def test_the_package_installs_a_game_that_starts_and_sounds(self):
        work = tempfile.mkdtemp(prefix="tavrino-deb-")
        self.addCleanup(shutil.rmtree, work, True)
        debs = self.cpack(work)
        # lintian, pedantic and with its informational tags, has nothing to say but the
        # size of the game's pictures and sounds beside its program.
        sanitized = build_cache()["TAVRINO_SANITIZE"] == "ON"
        for name, expected in (("tavrino", ["arch-dep-package-has-big-usr-share"]), ("tavrino-maker", [])):
            with self.subTest(name):
                report = subprocess.run(["lintian", "-I", "--pedantic", "--tag-display-limit", "0", debs[name]],
                                        capture_output=True, text=True).stdout
                tags = [line.split()[2] for line in report.splitlines() if re.match(r"^[EWIPX]: ", line)]
                # A sanitizer build drops the release hardening, which the sanitizers
                # replace, and its programs outweigh the pictures and sounds.
                if sanitized:
                    tags = [tag for tag in tags if not tag.startswith("hardening-")]
                    expected = [tag for tag in expected if tag in tags]
                self.assertEqual(tags, expected, report)
        # The game played from its own package alone, without the maker's.
        root = self.extracted({"tavrino": debs["tavrino"]}, work)["tavrino"]
        values = desktop_entry(os.path.join(root, "usr", "share", "applications", "org.tavrino.Tavrino.desktop"))
        command = shlex.split(values["Exec"].replace("%%", "%"))
        # By its name alone, as /usr/games is on the PATH: xdg-open would keep quotes in it.
        self.assertEqual((values["Exec"], values["Path"]), ("tavrino", "/usr/share/tavrino"))
        play_a_card(self, root + "/usr/games/" + command[0], root + values["Path"])
        # The animals, where they were built: in the same package, started by their action.
        actions = desktop_actions(os.path.join(root, "usr", "share", "applications", "org.tavrino.Tavrino.desktop"))
        if "animals" in actions:
            command = shlex.split(actions["animals"]["Exec"])
            self.assertEqual(command, ["env", "--chdir=/usr/share/tavrino/animals", "tavrino"])
            take_a_pair_by_ear(self, root + "/usr/games/" + command[2], root + command[1][len("--chdir="):], "Tavrino - Animals", 8, 5)
        maker = self.extracted({"tavrino-maker": debs["tavrino-maker"]}, work)["tavrino-maker"]
        entry = desktop_entry(os.path.join(maker, "usr", "share", "applications", "org.tavrino.Maker.desktop"))
        self.assertEqual(entry["Exec"], "tavrino-maker %f")
        run("appstreamcli", "validate", "--pedantic", "--no-net",
            os.path.join(maker, "usr", "share", "metainfo", "org.tavrino.Maker.metainfo.xml"))

    def test_the_game_depends_on_none_of_the_makers_libraries(self):
        work = tempfile.mkdtemp(prefix="tavrino-deb-")
        self.addCleanup(shutil.rmtree, work, True)
        debs = self.cpack(work)
        game, field = depends(debs["tavrino"])
        self.assertEqual([name for name in game if MAKERS_LIBRARIES.match(name)], [], field)
        self.assertIn("libsdl2-2.0-0", game)
        maker, field = depends(debs["tavrino-maker"])
        self.assertIn("tavrino (= 0.1.0)", [d.strip() for d in field.split(",")])
        for name in ("heif-gdk-pixbuf", "webp-pixbuf-loader", "libheif1", "libexif12"):
            self.assertIn(name, maker, field)
        self.assertEqual(len([name for name in maker if re.match(r"^lib(av|sw)", name)]), 5, field)
        # Each says what it holds, under a summary of its own, and who answers for it.
        summaries = set()
        for name, deb in debs.items():
            with self.subTest(name):
                description = run("dpkg-deb", "-f", deb, "Description").splitlines()
                summaries.add(description[0])
                self.assertGreaterEqual(len(description), 6, description)
                self.assertTrue(any(line.startswith(" This package holds") for line in description), description)
                self.assertEqual(run("dpkg-deb", "-f", deb, "Maintainer"), build_cache()["TAVRINO_MAINTAINER"])
                # No home page until one is configured.
                self.assertEqual(run("dpkg-deb", "-f", deb, "Homepage"), "")
        self.assertEqual(len(summaries), 2, summaries)

    def test_a_configured_maintainer_and_home_page_reach_both_packages_and_the_metainfo(self):
        # Configured only, in a tree of its own: its packages are made of the build's files.
        cache = build_cache()
        work = tempfile.mkdtemp(prefix="tavrino-deb-")
        self.addCleanup(shutil.rmtree, work, True)
        tree = os.path.join(work, "configured")
        maintainer, home = "Ana Example <ana@example.org>", "https://tavrino.example.org/"
        run(CMAKE, "-S", cache["Tavrino_SOURCE_DIR"], "-B", tree, "-DBUILD_TESTING=OFF",
            "-DTAVRINO_MAINTAINER=" + maintainer, "-DTAVRINO_HOMEPAGE_URL=" + home,
            *(f"-D{key}={cache[key]}" for key in ("CMAKE_BUILD_TYPE", "TAVRINO_SANITIZE", "TAVRINO_ANIMALS_SOURCE")))
        debs = self.cpack(os.path.join(work, "debs"), os.path.join(tree, "CPackConfig.cmake"),
                          "-D", f"CPACK_INSTALL_CMAKE_PROJECTS={os.path.abspath(BUILD)};Tavrino;ALL;/")
        for name, deb in debs.items():
            with self.subTest(name):
                self.assertEqual(run("dpkg-deb", "-f", deb, "Maintainer"), maintainer)
                self.assertEqual(run("dpkg-deb", "-f", deb, "Homepage"), home)
        for metainfo in ("org.tavrino.Tavrino.metainfo.xml", "org.tavrino.Maker.metainfo.xml"):
            with self.subTest(metainfo):
                with open(os.path.join(tree, metainfo)) as f:
                    self.assertIn(f'<url type="homepage">{home}</url>', f.read())
                run("appstreamcli", "validate", "--pedantic", "--no-net", os.path.join(tree, metainfo))

    def test_every_file_is_in_one_package_and_has_its_licence_in_its_copyright_file(self):
        work = tempfile.mkdtemp(prefix="tavrino-deb-")
        self.addCleanup(shutil.rmtree, work, True)
        roots = self.extracted(self.cpack(work), work)
        files = {name: files_of(root) for name, root in roots.items()}
        # Together they hold what an install of everything puts under /usr, each file once.
        everything = os.path.join(work, "everything")
        run(CMAKE, "--install", BUILD, "--prefix", os.path.join(everything, "usr"))
        held = files["tavrino"] + files["tavrino-maker"]
        self.assertEqual(sorted(held), files_of(everything))
        self.assertEqual(sorted(set(files["tavrino"]) & set(files["tavrino-maker"])), [])
        self.assertIn("usr/games/tavrino-maker", files["tavrino-maker"])
        self.assertIn("usr/lib/games/tavrino/tavrino", files["tavrino"])

        def expected(path):
            if path.startswith("usr/share/tavrino/animals/"):
                return "GPL-2.0-or-later"
            if path.startswith(("usr/share/tavrino/rsrc/", "usr/share/icons/", "usr/share/metainfo/")):
                return "CC0-1.0"
            return "GPL-3.0-or-later"
        for name, root in roots.items():
            with self.subTest(name):
                # Read as Debian's own tools read it, strictly: the licence of each file.
                lookup = subprocess.run(
                    ["/usr/bin/python3", "-c", "import sys, debian.copyright as c\n"
                     "with open(sys.argv[1]) as f: doc = c.Copyright(f, strict=True)\n"
                     "for path in sys.argv[2:]: print(path, doc.find_files_paragraph(path).license.synopsis)",
                     os.path.join(root, "usr", "share", "doc", name, "copyright"), *files[name]],
                    capture_output=True, text=True, check=True).stdout
                found = dict(line.rsplit(" ", 1) for line in lookup.splitlines())
                self.assertEqual(found, {path: expected(path) for path in files[name]})
        self.assertIn("usr/share/tavrino/rsrc/res.zip", files["tavrino"])
        self.assertIn("usr/share/icons/hicolor/scalable/mimetypes/application-x-tavrino.svg", files["tavrino-maker"])

    def test_two_builds_give_the_same_package(self):
        # The second as a rebuild would find things: every built file newer.
        first, second = tempfile.mkdtemp(prefix="tavrino-deb-"), tempfile.mkdtemp(prefix="tavrino-deb-")
        self.addCleanup(shutil.rmtree, first, True)
        self.addCleanup(shutil.rmtree, second, True)
        one = self.cpack(first)
        time.sleep(1.1)
        for name in ("tavrino", "tavrino-pack", "tavrino-maker", os.path.join("rsrc", "res.zip")):
            os.utime(os.path.join(BUILD, name))
        two = self.cpack(second)
        for name in PACKAGES:
            with open(one[name], "rb") as a, open(two[name], "rb") as b:
                self.assertTrue(a.read() == b.read(), name + ": the same .deb byte for byte")

    def test_a_build_in_another_folder_with_another_umask_gives_the_same_package(self):
        # The source as it is, in a folder of another name and length, built and packed
        # with umask 0002: no path and no mode of the builder's gets into the .deb. One
        # build more, of the programs and packages alone (some minutes with 6 jobs).
        cache = build_cache()
        if cache["TAVRINO_SANITIZE"] == "ON":
            # ASan's records of globals name the headers by their full paths, unmapped.
            self.skipTest("a sanitizer build is not made to be reproduced")
        source = cache["Tavrino_SOURCE_DIR"]
        work = tempfile.mkdtemp(prefix="tavrino-elsewhere-")
        self.addCleanup(shutil.rmtree, work, True)
        # No space in it: a sanitizer build hands the path to ASan, whose options split at spaces.
        other = os.path.join(work, "another-place", "src")
        listed = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                                capture_output=True, check=True).stdout.decode().split("\0")
        old = os.umask(0o002)
        try:
            for name in filter(None, listed):
                if os.path.isfile(os.path.join(source, name)):
                    os.makedirs(os.path.dirname(os.path.join(other, name)), exist_ok=True)
                    shutil.copy(os.path.join(source, name), os.path.join(other, name))
                    os.chmod(os.path.join(other, name), os.stat(os.path.join(source, name)).st_mode | 0o664)
            build = os.path.join(other, "out")
            run(CMAKE, "-S", other, "-B", build, "-DBUILD_TESTING=OFF",
                *(f"-D{key}={cache[key]}" for key in ("CMAKE_BUILD_TYPE", "TAVRINO_SANITIZE", "TAVRINO_ANIMALS_SOURCE")))
            built = subprocess.run([CMAKE, "--build", build, "-j", str(os.cpu_count() or 2)], capture_output=True, text=True)
            self.assertEqual(built.returncode, 0, (built.stdout + built.stderr)[-3000:])
            with open(os.path.join(BUILD, "CPackProjectConfig.cmake")) as f:
                epoch = re.search(r"SOURCE_DATE_EPOCH} (\d+)", f.read()).group(1)
            there = tempfile.mkdtemp(prefix="tavrino-deb-", dir=work)
            subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", there],
                           env=dict(os.environ, SOURCE_DATE_EPOCH=epoch), check=True, capture_output=True)
        finally:
            os.umask(old)
        here = tempfile.mkdtemp(prefix="tavrino-deb-")
        self.addCleanup(shutil.rmtree, here, True)
        for ours in self.cpack(here).values():
            theirs = os.path.join(there, os.path.basename(ours))
            with open(ours, "rb") as a, open(theirs, "rb") as b:
                same = a.read() == b.read()
            self.assertTrue(same, os.path.basename(ours) + ": the same .deb byte for byte\n" + subprocess.run(
                ["bash", "-c", f"diff <(dpkg-deb -c '{ours}') <(dpkg-deb -c '{theirs}') | head -40"],
                capture_output=True, text=True).stdout)


if __name__ == "__main__":
    unittest.main()
