"""tavrino-pack touches only what it made: make replaces nothing of the user's, install
copies nothing from outside the package it was given, and uninstall says when it failed."""

import hashlib
import os
import resource
import signal
import shutil
import stat
import subprocess
import tempfile
import unittest

from harness import Package
from test_make import ffmpeg, sine

PACK = os.path.join(os.environ.get("TAVRINO_BUILD", "build"), "tavrino-pack")


def tool(*args, env=None):
    return subprocess.run([PACK, *args], capture_output=True, text=True, timeout=300, env=env)


def noise(path, seconds, seed):
    """A recording that deflate cannot shrink, the same on every run."""
    ffmpeg("-f", "lavfi", "-i", f"anoisesrc=duration={seconds}:amplitude=0.3:seed={seed}", "-ac", "1", path)


def noise_folder(folder, *seconds):
    os.makedirs(folder)
    for n, length in enumerate(seconds):
        noise(os.path.join(folder, f"n{n}.wav"), length, n + 1)
    return folder


def file_size_limit(limit):
    """Run in the child: files may grow to `limit` bytes; a write past it fails (EFBIG)."""
    def set_limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return set_limit


def snapshot(folder):
    """Every file under the folder by its path: its bytes' digest, or where a link points."""
    found = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            key = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[key] = "-> " + os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    found[key] = hashlib.sha256(f.read()).hexdigest()
    return found


def mark_staging(folder, text=None):
    """The marker a staging folder holds from its start, as a killed run leaves it."""
    with open(os.path.join(folder, ".tavrino-staging"), "w") as out:
        out.write(text if text is not None else f"staging folder {os.path.basename(folder)} of tavrino\n")


class MakeTouchesOnlyWhatItMadeTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tavrino-lost-")
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.media = os.path.join(self.folder, "media")
        os.makedirs(self.media)
        sine(os.path.join(self.media, "one.wav"), 440, 0.5)
        sine(os.path.join(self.media, "two.wav"), 660, 0.5)

    def target(self, *files):
        """A package folder holding files of the user's: (path, bytes), a path ending in
        "/" a folder, bytes starting with "->" a link."""
        target = os.path.join(self.folder, "U")
        for path, data in files:
            full = os.path.join(target, path)
            os.makedirs(os.path.dirname(full.rstrip("/")), exist_ok=True)
            if path.endswith("/"):
                os.makedirs(full, exist_ok=True)
            elif data.startswith("->"):
                os.symlink(data[2:], full)
            else:
                with open(full, "w") as out:
                    out.write(data)
        return target

    def test_files_in_the_way_are_kept_byte_for_byte_and_named(self):
        cases = [
            ([("rsrc/mystuff/thesis.txt", "thesis"), ("rsrc/notes.txt", "x")], "rsrc/"),
            ([("rsrc/notes.txt", "x")], "rsrc/notes.txt"),
            ([("rsrc", "a plain file")], "rsrc"),
            ([("rsrc", "->" + self.media)], "rsrc"),
            ([("preview.png", "holiday")], "preview.png"),
            ([("rsrc/res/definitions.txt", "1000=2\n")], "rsrc/res"),
            ([("rsrc/res.zip", "an archive of someone's")], "rsrc/res.zip"),
        ]
        for files, named in cases:
            with self.subTest(named=named, files=files):
                target = self.target(*files)
                before = snapshot(target)
                made = tool("make", self.media, target)
                self.assertEqual(made.returncode, 2, made.stdout + made.stderr)
                self.assertIn(os.path.join(target, named), made.stderr)
                self.assertEqual(snapshot(target), before)
                self.assertEqual(sorted(os.listdir(self.folder)), ["U", "media"], "nothing staged is left")
                shutil.rmtree(target)

    def test_a_made_package_is_replaced_and_the_users_files_beside_it_stay(self):
        target = self.target(("notes.txt", "mine"), ("photos/beach.png", "a beach"))
        self.assertEqual(tool("make", self.media, target).returncode, 0)
        before = snapshot(target)
        # Made again over its own package and sheet, with nothing of the user's in the way.
        sine(os.path.join(self.media, "three.wav"), 880, 0.5)
        again = tool("make", self.media, target)
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
        after = snapshot(target)
        for mine in ("notes.txt", "photos/beach.png"):
            self.assertEqual(after[mine], before[mine])
        self.assertIn("rsrc/res/fields/three.wav", after)
        self.assertNotEqual(after["preview.png"], before["preview.png"])
        # Made by make, but something of the user's put inside since: refused, kept.
        with open(os.path.join(target, "rsrc", "res", "fields", "letter.txt"), "w") as out:
            out.write("dear grandma")
        refused = tool("make", self.media, target)
        self.assertEqual(refused.returncode, 2)
        self.assertIn("letter.txt", refused.stderr)
        with open(os.path.join(target, "rsrc", "res", "fields", "letter.txt")) as kept:
            self.assertEqual(kept.read(), "dear grandma")

    def test_only_its_own_staging_leftovers_are_removed(self):
        # Beside the target, named as make stages: only what a killed make left goes.
        def folder(name, marker=None):
            path = os.path.join(self.folder, name)
            os.makedirs(os.path.join(path, "rsrc"))
            with open(os.path.join(path, "notes.txt"), "w") as out:
                out.write("mine")
            if marker == "link":
                mark_staging(self.folder, f"staging folder {name} of tavrino\n")
                os.symlink("../.tavrino-staging", os.path.join(path, ".tavrino-staging"))
            elif marker is not None:
                mark_staging(path, marker or None)
            return name
        killed = folder(".U.make-KILLED", "")
        kept = [folder(".U.make-USER01"), folder(".U.make-USER02", "link"),
                folder(".U.make-USER03", "staging folder .U.make-KILLED of tavrino\n")]
        before = snapshot(self.folder)
        for run in ("new", "again"):
            with self.subTest(run):
                made = tool("make", self.media, os.path.join(self.folder, "U"))
                self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
                after = snapshot(self.folder)
                self.assertNotIn(killed, os.listdir(self.folder))
                self.assertEqual({k: v for k, v in after.items() if k.startswith(tuple(kept))},
                                 {k: v for k, v in before.items() if k.startswith(tuple(kept))})
                self.assertFalse(os.path.exists(os.path.join(self.folder, "U", ".tavrino-staging")))

    def test_in_its_own_media_folder_a_users_preview_is_a_media_file(self):
        # preview.wav and its picture preview.png: make writes its sheet nowhere over them.
        sine(os.path.join(self.media, "preview.wav"), 550, 0.5)
        shutil.copy(os.path.join(self.media, "one.wav"), os.path.join(self.media, "spare.wav"))
        subprocess.run(["convert", "-size", "30x30", "xc:#884400", os.path.join(self.media, "preview.png")], check=True)
        before = snapshot(self.media)
        made = tool("make", self.media, self.media)
        self.assertEqual(made.returncode, 2, made.stdout + made.stderr)
        self.assertIn("preview.png", made.stderr)
        self.assertEqual(snapshot(self.media), before)
        # Without it, the package goes into the media folder and every media file stays.
        os.remove(os.path.join(self.media, "preview.png"))
        before = snapshot(self.media)
        for run in (1, 2):  # the second time over its own package and sheet
            made = tool("make", self.media, self.media)
            self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            after = snapshot(self.media)
            self.assertEqual({k: v for k, v in after.items() if k in before}, before)
            self.assertNotIn("left out: preview.png", made.stdout)

    def test_a_full_disk_is_named_and_leaves_nothing(self):
        disk = os.path.join(self.folder, "disk")
        os.makedirs(disk)
        if os.getuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=96k", "tmpfs", disk],
                                              capture_output=True).returncode != 0:
            self.skipTest("a small disk needs root to mount it")
        self.addCleanup(subprocess.run, ["umount", "-l", disk])
        sine(os.path.join(self.media, "three.wav"), 880, 2.5)
        made = tool("make", self.media, os.path.join(disk, "game"))
        self.assertEqual(made.returncode, 2, made.stdout + made.stderr)
        self.assertIn("No space left on device", made.stderr)
        self.assertEqual(os.listdir(disk), [], "what was staged is gone")

    def test_files_put_inside_a_made_package_are_kept_and_named(self):
        # The recipe, in a package with make's list of its files and in one made
        # before make kept that list (checked against its archive).
        target = os.path.join(self.folder, "out")
        fields = os.path.join(target, "rsrc", "res", "fields")
        grandma = os.path.join(self.folder, "grandma.wav")
        sine(grandma, 330, 0.7)
        with open(grandma, "rb") as f:
            recording = f.read()
        cases = [
            ("grandma_recording.wav", recording, "is not a file that make wrote there"),
            ("notes.wav.gif", b"GIF89a of my own", "is not a file that make wrote there"),
            ("one.wav", recording, "has changed since make wrote it"),
        ]
        for listed in (True, False):
            for name, data, why in cases:
                with self.subTest(listed=listed, name=name):
                    shutil.rmtree(target, True)
                    self.assertEqual(tool("make", self.media, target).returncode, 0)
                    if not listed:
                        os.remove(os.path.join(target, "rsrc", "made.txt"))
                    with open(os.path.join(fields, name), "wb") as out:
                        out.write(data)
                    before = snapshot(target)
                    again = tool("make", self.media, target)
                    self.assertEqual(again.returncode, 2, again.stdout + again.stderr)
                    self.assertIn(os.path.join(fields, name) + ": " + why, again.stderr)
                    self.assertEqual(snapshot(target), before)
            with self.subTest(listed=listed, name="nothing of the user's"):
                shutil.rmtree(target, True)
                self.assertEqual(tool("make", self.media, target).returncode, 0)
                if not listed:
                    os.remove(os.path.join(target, "rsrc", "made.txt"))
                again = tool("make", self.media, target)
                self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
                self.assertTrue(os.path.isfile(os.path.join(target, "rsrc", "made.txt")))

    def assert_refused_and_nothing_changed(self, made, why, folder, before):
        self.assertEqual(made.returncode, 2, made.stdout + made.stderr)
        self.assertRegex(made.stderr, "no package made: .*" + why)
        self.assertNotIn("assert", made.stderr)
        self.assertEqual((snapshot(folder), list(os.walk(folder))), before,
                         "the old package is as it was, nothing staged is left")

    def test_an_archive_that_does_not_fit_on_the_disk_is_named(self):
        # The recipe: a small package on a 2500 KB disk, then a folder whose cards
        # fit beside it but whose archive does not.
        disk = os.path.join(self.folder, "disk")
        os.makedirs(disk)
        if os.getuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2500k", "tmpfs", disk],
                                              capture_output=True).returncode != 0:
            self.skipTest("a small disk needs root to mount it")
        self.addCleanup(subprocess.run, ["umount", "-l", disk])
        game = os.path.join(disk, "game")
        small = tool("make", noise_folder(os.path.join(self.folder, "small"), 3, 3), game)
        self.assertEqual(small.returncode, 0, small.stdout + small.stderr)
        before = snapshot(disk), list(os.walk(disk))
        made = tool("make", noise_folder(os.path.join(self.folder, "larger"), 3, 3, 3, 1.5), game)
        self.assert_refused_and_nothing_changed(made, "No space left on device", disk, before)

    def test_a_write_that_fails_is_named_wherever_it_fails(self):
        # A file size limit fails a write deterministically (EFBIG): at the archive, the
        # largest file, or already at a card's sound.
        target = os.path.join(self.folder, "game")
        media = noise_folder(os.path.join(self.folder, "noise"), 3, 3, 3)
        self.assertEqual(tool("make", self.media, target).returncode, 0)
        before = snapshot(self.folder), list(os.walk(self.folder))
        for limit in (400 << 10, 100 << 10):
            with self.subTest(limit=limit):
                made = subprocess.run([PACK, "make", media, target], capture_output=True, text=True, timeout=300,
                                      preexec_fn=file_size_limit(limit))
                self.assert_refused_and_nothing_changed(made, "File too large", self.folder, before)

    def test_a_new_package_folder_follows_the_umask(self):
        old = os.umask(0o022)
        try:
            made = tool("make", self.media, os.path.join(self.folder, "new"))
        finally:
            os.umask(old)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.folder, "new")).st_mode), 0o755)


class InstallCopiesOnlyThePackageTest(unittest.TestCase):
    def setUp(self):
        self.data = tempfile.mkdtemp(prefix="tavrino-xdg-")
        self.addCleanup(shutil.rmtree, self.data, True)
        self.env = dict(os.environ, XDG_DATA_HOME=self.data)
        self.package = Package(2, 2, 60, title="Farm")
        self.addCleanup(self.package.remove)
        self.res = os.path.join(self.package.root, "rsrc", "res")

    def installed(self, *parts):
        return os.path.join(self.data, "tavrino", "farm", *parts)

    def test_links_out_of_the_package_are_errors_and_never_copied(self):
        secret = os.path.join(self.data, "..", os.path.basename(self.data) + "-secret")
        os.makedirs(secret)
        self.addCleanup(shutil.rmtree, secret, True)
        with open(os.path.join(secret, "key"), "w") as out:
            out.write("private")
        for name, to in (("secret.txt", os.path.join(secret, "key")), ("ssh", secret), ("loop", "loop")):
            os.symlink(to, os.path.join(self.res, name))
            with self.subTest(link=name):
                checked = tool("check", self.package.root)
                self.assertEqual(checked.returncode, 1)
                self.assertRegex(checked.stdout, rf"error: {name}: is a link out of the package")
                self.assertNotEqual(tool("install", self.package.root, "farm", env=self.env).returncode, 0)
                self.assertFalse(os.path.exists(self.installed()))
                os.remove(os.path.join(self.res, name))
        # The archive itself a link out of the package.
        self.assertEqual(tool("build", self.package.root).returncode, 0)
        os.rename(os.path.join(self.package.root, "rsrc", "res.zip"), os.path.join(secret, "res.zip"))
        os.symlink(os.path.join(secret, "res.zip"), os.path.join(self.package.root, "rsrc", "res.zip"))
        self.assertIn("error: rsrc/res.zip: is a link out of the package", tool("check", self.package.root).stdout)

    def test_copies_drop_special_bits_and_links_inside_are_copied_as_files(self):
        os.chmod(os.path.join(self.res, "fields", "t00.wav"), 0o4755)
        for extension in ("wav", "gif"):
            os.symlink("t01." + extension, os.path.join(self.res, "fields", "t01_copy." + extension))
        installed = tool("install", self.package.root, "farm", env=self.env)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        for top, _, files in os.walk(self.installed()):
            for name in files:
                info = os.lstat(os.path.join(top, name))
                self.assertTrue(stat.S_ISREG(info.st_mode), name)
                self.assertEqual(info.st_mode & (stat.S_ISUID | stat.S_ISGID), 0, name)
        with open(self.installed("rsrc", "res", "fields", "t01_copy.wav"), "rb") as a, \
                open(os.path.join(self.res, "fields", "t01.wav"), "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_a_game_path_that_would_break_the_menu_entry_is_refused(self):
        # The entry starts the game found beside the tool: a line break in its path would
        # split the entry's Exec line.
        place = os.path.join(self.data, "games\nExec=evil")
        os.makedirs(place)
        shutil.copy(PACK, place)
        with open(os.path.join(place, "tavrino"), "w") as out:
            out.write("")
        refused = subprocess.run([os.path.join(place, "tavrino-pack"), "install", self.package.root, "farm"],
                                 capture_output=True, text=True, env=self.env)
        self.assertEqual(refused.returncode, 2, refused.stdout + refused.stderr)
        self.assertIn("line break", refused.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.data, "applications", "org.tavrino.Tavrino.farm.desktop")))

    def test_leftovers_go_and_failures_are_reported_with_nothing_half_done(self):
        # What a killed install left beside the packages goes with the next install.
        leftover = os.path.join(self.data, "tavrino", ".farm.a1B2c3")
        os.makedirs(os.path.join(leftover, "rsrc"))
        mark_staging(leftover)
        self.assertEqual(tool("install", self.package.root, "farm", env=self.env).returncode, 0)
        self.assertFalse(os.path.exists(leftover))
        before = snapshot(self.data)
        # An entry that cannot be written: the install fails and the old one stays whole.
        entry = os.path.join(self.data, "applications", "org.tavrino.Tavrino.farm.desktop")
        os.rename(entry, entry + ".saved")
        os.makedirs(os.path.join(entry, "in the way"))
        failed = tool("install", self.package.root, "farm", env=self.env)
        self.assertEqual(failed.returncode, 2, failed.stdout)
        self.assertEqual(snapshot(self.installed()), {k[len("tavrino/farm/"):]: v for k, v in before.items()
                                                      if k.startswith("tavrino/farm/")})
        self.assertEqual([n for n in os.listdir(os.path.join(self.data, "tavrino")) if n != "farm"], [])
        # Uninstall cannot remove the entry: it says so and keeps the package.
        removed = tool("uninstall", "farm", env=self.env)
        self.assertEqual(removed.returncode, 1)
        self.assertNotIn("removed", removed.stdout)
        self.assertTrue(os.path.isdir(self.installed("rsrc")))
        shutil.rmtree(entry)
        os.rename(entry + ".saved", entry)
        self.assertEqual(tool("uninstall", "farm", env=self.env).returncode, 0)
        self.assertFalse(os.path.exists(self.installed()))


if __name__ == "__main__":
    unittest.main()
