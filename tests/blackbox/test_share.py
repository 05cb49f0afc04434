"""A made game handed on as one file: written by tavrino-pack share, known by the desktop
as its own type, opened with the maker, installed and played on the other computer; a
hostile file refused in words with nothing written; and the maker as a desktop citizen:
never the folder opener, started by xdg-open without a desktop."""

import os
import random
import resource
import shlex
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest
import warnings
import zipfile
import zlib

from harness import Game, GameTestCase, Package, run
from test_install import InstalledPackage, desktop_entry

BUILD = os.environ.get("TAVRINO_BUILD", "build")
CMAKE = os.environ.get("CMAKE", "cmake")
PACK = os.path.abspath(os.path.join(BUILD, "tavrino-pack"))
THUMBNAILER = os.path.abspath(os.path.join(BUILD, "tavrino-thumbnailer"))
TYPE = b"application/x-tavrino"


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, _, names in os.walk(folder) for name in names)


def shared(path, entries, first=True):
    """A shared file of (name, bytes, compression) entries, the game's type first."""
    with zipfile.ZipFile(path, "w") as z, warnings.catch_warnings():
        warnings.simplefilter("ignore")  # a name twice, on purpose
        if first:
            z.writestr(zipfile.ZipInfo("mimetype"), TYPE)
        for name, data, method in entries:
            info = zipfile.ZipInfo(name) if isinstance(name, str) else name
            info.compress_type = method
            z.writestr(info, data)


def special(name, mode):
    info = zipfile.ZipInfo(name)
    info.create_system = 3
    info.external_attr = mode << 16
    return info


def lying_about_its_size(path, declared):
    """rsrc/res.zip deflated from 8 MB that hardly shrink, its directory and header declaring `declared`."""
    shared(path, [("rsrc/res.zip", random.Random(7).randbytes(8 << 20), zipfile.ZIP_DEFLATED)])
    with open(path, "rb") as f:
        data = bytearray(f.read())
    real = struct.pack("<I", 8 << 20)
    for at in range(len(data) - 4):
        if data[at:at + 4] == real:
            data[at:at + 4] = struct.pack("<I", declared)
    with open(path, "wb") as f:
        f.write(data)


def bomb(path):
    """1 GB of zeros deflated into about 1 MB, declared as what it is."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    chunk, packed, crc = bytes(1 << 20), bytearray(), 0
    for _ in range(1024):
        packed += compressor.compress(chunk)
        crc = zlib.crc32(chunk, crc)
    packed += compressor.flush()
    name, size = b"rsrc/res.zip", 1 << 30

    # The type first, stored; then the bomb; then the directory.
    typed = b"PK\3\4" + struct.pack("<HHHHHIIIHH", 10, 0, 0, 0, 0x21, zlib.crc32(TYPE), len(TYPE), len(TYPE), 8, 0)
    local = typed + b"mimetype" + TYPE
    at = len(local)
    local += b"PK\3\4" + struct.pack("<HHHHHIIIHH", 20, 0, 8, 0, 0x21, crc, len(packed), size, len(name), 0) + name
    local += packed
    directory = (b"PK\1\2" + struct.pack("<HHHHHHIIIHHHHHII", 0x314, 10, 0, 0, 0, 0x21, zlib.crc32(TYPE), len(TYPE),
                                         len(TYPE), 8, 0, 0, 0, 0, 0o100644 << 16, 0) + b"mimetype" +
                 b"PK\1\2" + struct.pack("<HHHHHHIIIHHHHHII", 0x314, 20, 0, 8, 0, 0x21, crc, len(packed), size,
                                         len(name), 0, 0, 0, 0, 0o100644 << 16, at) + name)
    end = b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, 2, 2, len(directory), len(local), 0)
    with open(path, "wb") as f:
        f.write(local + directory + end)


def crowded(archive, count):
    """The archive with `count` empty stored entries after its own."""
    import io
    buffer = io.BytesIO(archive)
    with zipfile.ZipFile(buffer, "a") as z:
        for i in range(count):
            z.writestr("e/%d" % i, b"")
    return buffer.getvalue()


class ShareTest(GameTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # Installed as the .deb installs it, under /usr in a folder of its own.
        cls.work = tempfile.mkdtemp(prefix="tavrino-share-")
        cls.root = os.path.join(cls.work, "root")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=cls.root),
                       check=True, capture_output=True)
        cls.share = os.path.join(cls.root, "usr", "share")
        run("update-mime-database", os.path.join(cls.share, "mime"))
        run("update-desktop-database", os.path.join(cls.share, "applications"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tavrino-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.data = os.path.join(self.home, "data")
        # No desktop, no settings of this machine's: only the installed files and the test's.
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith("XDG_") and k not in ("DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID")}
        self.env.update(HOME=self.home, XDG_DATA_HOME=self.data, XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                        XDG_CONFIG_DIRS=os.path.join(self.home, "etc"), XDG_DATA_DIRS=self.share,
                        PATH=os.path.join(self.root, "usr", "games") + ":" + os.environ["PATH"])

    def tool(self, *args, cwd=None):
        return subprocess.run([PACK, *args], env=self.env, capture_output=True, text=True, cwd=cwd, timeout=300)

    def test_a_shared_game_is_its_own_type_and_installs_and_plays_on_another_computer(self):
        family = Package(2, 2, 60, title="Grandma's farm")
        self.addCleanup(family.remove)
        one, two = os.path.join(self.home, "farm.tavrino"), os.path.join(self.home, "again.tavrino")
        for path in (one, two):
            written = self.tool("share", family.root, path)
            self.assertEqual(written.returncode, 0, written.stdout + written.stderr)
        with open(one, "rb") as a, open(two, "rb") as b:
            self.assertTrue(a.read() == b.read(), "the same package gives the same file byte for byte")
        # Its type by its name and, renamed, by its first bytes.
        bare = os.path.join(self.home, "farm")
        shutil.copy(one, bare)
        for path in (one, bare):
            info = subprocess.run(["gio", "info", "-a", "standard::content-type", path], env=self.env,
                                  capture_output=True, text=True, check=True).stdout
            self.assertIn("standard::content-type: application/x-tavrino", info, path)
        opener = subprocess.run(["gio", "mime", "application/x-tavrino"], env=self.env, capture_output=True,
                                text=True, check=True).stdout
        self.assertIn("Registered applications:\n\torg.tavrino.Maker.desktop", opener)

        installed = self.tool("install", one)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        entry = desktop_entry(os.path.join(self.data, "applications", "org.tavrino.Tavrino.farm.desktop"))
        self.assertEqual((entry["Name"], entry["TryExec"]), ("Grandma's farm", shlex.split(entry["Exec"])[0]))
        self.assertEqual(files_under(self.data), ["applications/org.tavrino.Tavrino.farm.desktop",
                                                  "tavrino/farm/rsrc/res.zip"])
        game = Game(shlex.split(entry["Exec"])[0], InstalledPackage(entry["Path"], 2, 2, 60))
        self.addCleanup(self.assert_clean_end, game)
        self.assertEqual(game.title(), "Grandma's farm")
        menu = game.geometry()[3] - (2 * 60 + 67)
        game.click(*game.cell_centre(0, menu))
        self.assertTrue(game.listen(0.8), "a card of the shared game sounds")

    def test_a_hostile_shared_file_is_refused_in_words_with_nothing_written(self):
        good = Package(2, 2, 60)
        self.addCleanup(good.remove)
        run(PACK, "build", good.root)
        with open(os.path.join(good.root, "rsrc", "res.zip"), "rb") as f:
            archive = f.read()
        stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
        cases = {
            "up": (lambda p: shared(p, [("../x", b"out", stored), ("rsrc/res.zip", archive, stored)]),
                   "../x: leads out of the package's folder"),
            "absolute": (lambda p: shared(p, [("/tmp/x", b"out", stored), ("rsrc/res.zip", archive, stored)]),
                         "/tmp/x: is an absolute path"),
            "link": (lambda p: shared(p, [(special("preview.png", 0o120777), b"/etc/passwd", stored),
                                          ("rsrc/res.zip", archive, stored)]), "preview.png: is a link"),
            "device": (lambda p: shared(p, [(special("rsrc/res.zip", 0o020644), b"", stored)]),
                       "rsrc/res.zip: is a device or another special file"),
            "twice": (lambda p: shared(p, [("rsrc/res.zip", archive, stored), ("rsrc/res.zip", archive, stored)]),
                      "rsrc/res.zip: is in the file twice"),
            "smaller than it is": (lambda p: lying_about_its_size(p, 4 << 20),
                                   "rsrc/res.zip: holds more than the 4194304 bytes it declares"),
            "larger than it is": (lambda p: lying_about_its_size(p, 12 << 20),
                                  "rsrc/res.zip: holds 8388608 bytes, not the 12582912 it declares"),
            "bomb": (bomb, "rsrc/res.zip: declares 1024 MB, more than a shared game's rsrc/res.zip may hold"),
            "many times over": (lambda p: shared(p, [("rsrc/res.zip", bytes(100 << 20), deflated)]),
                                "rsrc/res.zip: would inflate"),
            "not a zip": (lambda p: shutil.copy(os.path.join(good.root, "rsrc", "res", "png", "background.gif"), p),
                          "it is not a ZIP archive"),
            "another zip": (lambda p: shared(p, [("rsrc/res.zip", archive, stored)], first=False),
                            "does not begin with the game's type"),
            "many entries": (lambda p: shared(p, [("rsrc/res.zip", crowded(archive, 20000), stored)]),
                             "rsrc/res.zip: holds 20"),
            "other files": (lambda p: shared(p, [("rsrc/res.zip", archive, stored), ("run.sh", b"rm -rf ~", stored)]),
                            "run.sh: is not part of a shared game"),
        }
        outside = os.path.join(self.home, "cwd", "inner")
        os.makedirs(outside)
        for case, (make, words) in cases.items():
            with self.subTest(case):
                path = os.path.join(self.home, case.replace(" ", "-") + ".tavrino")
                make(path)
                before = files_under(self.home)
                child = subprocess.Popen([PACK, "install", path, "farm"], env=self.env, cwd=outside,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                out, err = child.communicate(timeout=300)
                peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
                self.assertEqual(child.returncode, 1, out + err)
                self.assertIn(words, err)
                self.assertIn("farm was not installed", err)
                self.assertEqual(files_under(self.home), before)
                self.assertFalse(os.path.exists(os.path.join(self.data, "tavrino")), err)
                self.assertLess(peak, 300 << 20, "peak memory of the children so far")
                os.remove(path)

    def test_a_crowded_archive_is_refused_by_the_check(self):
        good = Package(2, 2, 60)
        self.addCleanup(good.remove)
        run(PACK, "build", good.root)
        path = os.path.join(good.root, "rsrc", "res.zip")
        with open(path, "rb") as f:
            archive = f.read()
        for count in (20000, 70000):  # counted in the end record, and past what it can count
            with self.subTest(count):
                with open(path, "wb") as f:
                    f.write(crowded(archive, count))
                checked = self.tool("check", good.root)
                self.assertEqual(checked.returncode, 1, checked.stdout + checked.stderr)
                self.assertIn("the archive holds more than 10000 entries", checked.stdout)

    def test_a_comment_holding_the_end_signature_is_read_past(self):
        family = Package(2, 2, 60)
        self.addCleanup(family.remove)
        path = os.path.join(self.home, "farm.tavrino")
        self.assertEqual(self.tool("share", family.root, path).returncode, 0)
        with zipfile.ZipFile(path, "a") as z:
            z.comment = b"PK\5\6"
        installed = self.tool("install", path)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)

    def test_a_stopped_install_leaves_no_staging_folder(self):
        # Large enough that its unpacking is seen under way.
        path = os.path.join(self.home, "farm.tavrino")
        with zipfile.ZipFile(path, "w") as z:
            z.writestr(zipfile.ZipInfo("mimetype"), TYPE)
            z.writestr(zipfile.ZipInfo("rsrc/res.zip"), bytes(200 << 20))
        packages = os.path.join(self.data, "tavrino")
        for stop in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(stop):
                # Held still once its staging folder is there, then stopped.
                child = subprocess.Popen([PACK, "install", path, "farm"], env=self.env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                deadline = time.monotonic() + 60
                while child.poll() is None and time.monotonic() < deadline:
                    if os.path.isdir(packages) and any(n.startswith(".shared.") for n in os.listdir(packages)):
                        child.send_signal(signal.SIGSTOP)
                        break
                self.assertIsNone(child.poll(), "the install was caught under way")
                child.send_signal(stop)
                child.send_signal(signal.SIGCONT)
                self.assertEqual(child.wait(timeout=60), -stop)
                self.assertFalse(os.path.exists(packages), "the staging folder and its parent are gone")

    def test_the_maker_is_not_the_folder_opener(self):
        # The maker installed for this user, a file manager's entry on the system.
        local = os.path.join(self.home, ".local")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", local], check=True, capture_output=True)
        manager = os.path.join(self.home, "system", "applications")
        os.makedirs(manager)
        with open(os.path.join(manager, "org.example.Files.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Files\nExec=true %U\nMimeType=inode/directory;\n")
        for folder in (manager, os.path.join(local, "share", "applications")):
            run("update-desktop-database", folder)
        self.env.update(XDG_DATA_HOME=os.path.join(local, "share"), XDG_DATA_DIRS=os.path.dirname(manager))
        said = subprocess.run(["gio", "mime", "inode/directory"], env=self.env, capture_output=True, text=True,
                              check=True).stdout
        self.assertIn("org.example.Files.desktop", said.splitlines()[0], said)
        self.assertNotIn("org.tavrino.Maker.desktop", said)
        # Shared games it opens.
        said = subprocess.run(["gio", "mime", "application/x-tavrino"], env=self.env, capture_output=True,
                              text=True, check=True).stdout
        self.assertIn("org.tavrino.Maker.desktop", said)
        # Its thumbnailer names the program where it lies, off the PATH a session gets.
        program = os.path.join(local, "games", "tavrino-thumbnailer")
        with open(os.path.join(local, "share", "thumbnailers", "org.tavrino.Tavrino.thumbnailer")) as f:
            self.assertEqual(f.read(), f"[Thumbnailer Entry]\nTryExec={program}\nExec={program} %i %o %s\n"
                                       "MimeType=application/x-tavrino;\n")

    def test_xdg_open_without_a_desktop_starts_the_maker_on_a_shared_file(self):
        family = Package(2, 2, 60)
        self.addCleanup(family.remove)
        game = os.path.join(self.home, "farm.tavrino")
        self.assertEqual(self.tool("share", family.root, game).returncode, 0)
        # The maker on the PATH, as /usr/games is: a stand-in that says what it was given.
        games = os.path.join(self.home, "games")
        os.makedirs(games)
        said = os.path.join(self.home, "said")
        stub = os.path.join(games, "tavrino-maker")
        with open(stub, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" > "{said}"\n')
        os.chmod(stub, 0o755)
        self.env.update(PATH=games + ":/usr/bin:/bin", DISPLAY=os.environ.get("DISPLAY", ":0"))
        opened = subprocess.run(["xdg-open", game], env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(opened.returncode, 0, opened.stdout + opened.stderr)
        deadline = time.time() + 60
        while not os.path.exists(said) and time.time() < deadline:
            time.sleep(0.1)
        with open(said) as f:
            self.assertEqual(f.read(), game + "\n")
        entry = desktop_entry(os.path.join(self.share, "applications", "org.tavrino.Maker.desktop"))
        self.assertEqual((entry["Exec"], entry["MimeType"]), ("tavrino-maker %f", "application/x-tavrino;"))


    def thumbnail(self, game, size, traced=False):
        """The thumbnailer run as a file manager runs it; its status, words, peak memory and files opened."""
        out = os.path.join(self.home, "thumb.png")
        trace = os.path.join(self.home, "trace")
        command = ["strace", "-f", "-qq", "-e", "trace=open,openat,creat", "-o", trace] if traced else []
        env = dict(self.env)
        # The sanitizers read /proc of their own, and their leak check cannot run under a tracer.
        sanitized = "ASAN_OPTIONS" in env
        if traced and sanitized:
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        child = subprocess.Popen(command + [THUMBNAILER, game, out, str(size)], env=env, cwd=self.home,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        _, err = child.communicate(timeout=120)
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024
        opened = []
        if traced:
            with open(trace) as f:
                opened = [line.split('"')[1] for line in f if '"' in line and "ENOENT" not in line]
            opened = [path for path in opened if not (sanitized and path.startswith("/proc/"))]
            os.remove(trace)
        return child.returncode, err, peak, out, opened

    def test_the_thumbnail_is_the_card_grid_at_the_size_asked_reading_only_the_file(self):
        family = Package(2, 2, 60)
        self.addCleanup(family.remove)
        # A contact sheet of four cards in two rows, each its own colour.
        colours = ["#ff0000", "#00ff00", "#0000ff", "#ffff00"]
        run("convert", "(", "-size", "300x200", "xc:" + colours[0], "xc:" + colours[1], "+append", ")",
            "(", "-size", "300x200", "xc:" + colours[2], "xc:" + colours[3], "+append", ")", "-append",
            os.path.join(family.root, "preview.png"))
        game = os.path.join(self.home, "farm.tavrino")
        self.assertEqual(self.tool("share", family.root, game).returncode, 0)
        status, err, _, out, opened = self.thumbnail(game, 128, traced=True)
        self.assertEqual(status, 0, err)
        said = subprocess.run(["convert", out, "-format", "%m %w %h", "info:"], capture_output=True, text=True,
                              check=True).stdout.split()
        self.assertEqual(said, ["PNG", "128", "85"])
        pixels = subprocess.run(["convert", out, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        for (x, y), colour in zip([(30, 20), (100, 20), (30, 65), (100, 65)], colours):
            at = 3 * (y * 128 + x)
            self.assertEqual(pixels[at:at + 3].hex(), colour[1:], (x, y))
        # Nothing but the file, the thumbnail and the libraries, as a thumbnailer's sandbox allows.
        self.assertEqual([path for path in opened if ".so" not in path], [game, out], opened)
        # A sheet smaller than asked keeps its size.
        status, err, _, out, _ = self.thumbnail(game, 1024)
        said = subprocess.run(["convert", out, "-format", "%w %h", "info:"], capture_output=True, text=True,
                              check=True).stdout.split()
        self.assertEqual((status, said), (0, ["600", "400"]), err)

    def test_the_thumbnailer_refuses_a_hostile_file_and_writes_nothing(self):
        good = Package(2, 2, 60)
        self.addCleanup(good.remove)
        run(PACK, "build", good.root)
        with open(os.path.join(good.root, "rsrc", "res.zip"), "rb") as f:
            archive = f.read()
        # A PNG header declaring 60000 x 60000 pixels, its pixels a deflated stream of zeros.
        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        huge = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 60000, 60000, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(8 << 20), 9)) + chunk(b"IEND", b""))
        stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
        cases = {
            "a huge sheet": (lambda p: shared(p, [("preview.png", huge, stored), ("rsrc/res.zip", archive, stored)]),
                             "preview.png is 60000 x 60000 pixels"),
            "no sheet": (lambda p: shared(p, [("rsrc/res.zip", archive, stored)]), "preview.png"),
            "not a picture": (lambda p: shared(p, [("preview.png", b"GIF89a", stored),
                                                   ("rsrc/res.zip", archive, stored)]), "does not decode as PNG"),
            "a sheet bomb": (lambda p: shared(p, [("preview.png", bytes(100 << 20), deflated),
                                                  ("rsrc/res.zip", archive, stored)]), "preview.png"),
            "up": (lambda p: shared(p, [("../x", b"out", stored), ("rsrc/res.zip", archive, stored)]),
                   "../x: leads out of the package's folder"),
            "bomb": (bomb, "more than a shared game's rsrc/res.zip may hold"),
            "not a zip": (lambda p: shutil.copy(os.path.join(good.root, "rsrc", "res", "png", "background.gif"), p),
                          "it is not a ZIP archive"),
        }
        for case, (make, words) in cases.items():
            with self.subTest(case):
                path = os.path.join(self.home, case.replace(" ", "-") + ".tavrino")
                make(path)
                before = files_under(self.home)
                status, err, peak, out, _ = self.thumbnail(path, 256)
                self.assertEqual(status, 1, err)
                self.assertIn(words, err)
                self.assertFalse(os.path.exists(out), err)
                self.assertEqual(files_under(self.home), before)
                self.assertLess(peak, 300 << 20, "peak memory of the children so far")
                os.remove(path)

    def test_the_thumbnailer_is_installed_for_the_type(self):
        entry = os.path.join(self.share, "thumbnailers", "org.tavrino.Tavrino.thumbnailer")
        with open(entry) as f:
            self.assertEqual(f.read(), "[Thumbnailer Entry]\nTryExec=tavrino-thumbnailer\n"
                                       "Exec=tavrino-thumbnailer %i %o %s\nMimeType=application/x-tavrino;\n")
        self.assertTrue(os.access(os.path.join(self.root, "usr", "games", "tavrino-thumbnailer"), os.X_OK))


if __name__ == "__main__":
    unittest.main()
