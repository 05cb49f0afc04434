"""The README's two commands on a fresh Debian 12: a minimal system made with debootstrap,
the repository's tracked files copied into it, ./run.sh there until the game's window
shows the default package's title, then ./test.sh's set-up (test tools, configured with
the tests) in the same system.

Every mount lives in a private mount namespace (unshare) that ends with the commands run
in it, so nothing stays mounted whatever happens to this test, and the system's folder
can be deleted without reaching into the host through a bind mount. Exits 77 (skipped,
with the reason on standard error) where it cannot run: not root, no debootstrap or
unshare, no network to the package registry."""

import fcntl
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from harness import XServer, run

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
CACHE = os.environ.get("TAVRINO_FRESH_CACHE", "/var/tmp/tavrino-fresh")
TITLE = "Tavrino - a memory game for the ears"
SUITE = "bookworm"

# Runs inside the namespace: $1 the system's root, $2 the apt download cache, then the
# command. The downloaded .deb files are kept between runs (only the downloads: every
# run installs into a fresh copy of the bare system).
CHROOT = r"""
set -e
root=$1 debs=$2; shift 2
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mkdir -p "$root/tmp/.X11-unix" "$root/var/cache/apt/archives"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
mount --bind "$debs" "$root/var/cache/apt/archives"
cp /etc/resolv.conf "$root/etc/resolv.conf"
exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  DISPLAY="$DISPLAY" SDL_AUDIODRIVER=dummy NO_AT_BRIDGE=1 "$@"
"""


def mirror():
    """The Debian mirror of this machine's own apt sources."""
    for path in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*")):
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            continue
        if path.endswith(".sources"):
            for stanza in text.split("\n\n"):
                uris = re.search(r"^URIs:\s*(\S+)", stanza, re.M)
                suites = re.search(r"^Suites:(.*)$", stanza, re.M)
                if uris and suites and SUITE in suites.group(1).split():
                    return uris.group(1)
        elif path.endswith(".list"):
            found = re.search(rf"^deb\s+(?:\[[^]]*\]\s+)?(\S+)\s+{SUITE}\s", text, re.M)
            if found:
                return found.group(1)
    return None


def why_not():
    """The reason this machine cannot make a fresh system, or None."""
    if os.geteuid() != 0:
        return "not root: debootstrap, chroot and mounts need root"
    for tool in ("debootstrap", "unshare", "chroot", "git"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    url = mirror()
    if not url:
        return f"no Debian {SUITE} mirror in this machine's apt sources"
    try:
        urllib.request.urlopen(f"{url}/dists/{SUITE}/Release", timeout=30).close()
    except OSError as error:
        return f"no network to the package registry ({url}: {error})"
    return None


def bare_system():
    """A minimal Debian made once and kept under CACHE; later runs only copy it."""
    base = os.path.join(CACHE, f"{SUITE}-minbase")
    if not os.path.isdir(base):
        new = tempfile.mkdtemp(prefix="minbase-", dir=CACHE)
        subprocess.run(["debootstrap", "--variant=minbase", SUITE, new, mirror()],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        os.rename(new, base)
    return base


class FreshMachineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        reason = why_not()
        if reason:
            raise unittest.SkipTest(reason)
        os.makedirs(CACHE, exist_ok=True)
        # One run at a time: a second waits here rather than sharing the cache.
        lock = open(os.path.join(CACHE, "lock"), "w")
        cls.addClassCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX)
        for old in glob.glob(os.path.join(CACHE, "run-*")) + glob.glob(os.path.join(CACHE, "minbase-*")):
            shutil.rmtree(old, ignore_errors=True)  # a killed run's; its namespace died with it
        base = bare_system()
        cls.debs = os.path.join(CACHE, "debs")
        os.makedirs(os.path.join(cls.debs, "partial"), exist_ok=True)
        cls.work = tempfile.mkdtemp(prefix="run-", dir=CACHE)
        cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
        cls.root = os.path.join(cls.work, "root")
        subprocess.run(["cp", "-a", base, cls.root], check=True)
        # What a clone of the repository holds: the tracked files, as they are in the work tree.
        tracked = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], check=True,
                                 capture_output=True).stdout.split(b"\0")
        files = b"\0".join(f for f in tracked if f and os.path.lexists(os.path.join(SOURCE.encode(), f)))
        target = os.path.join(cls.root, "root", "tavrino")
        os.makedirs(target)
        packed = subprocess.run(["tar", "-C", SOURCE, "--null", "-T", "-", "-cf", "-"], input=files,
                                check=True, capture_output=True).stdout
        subprocess.run(["tar", "-C", target, "-xf", "-"], input=packed, check=True)
        x = XServer()
        cls.addClassCleanup(x.stop)

    def chroot(self, *command, log):
        return subprocess.Popen(["unshare", "--mount", "--propagation", "private", "--fork",
                                 "sh", "-c", CHROOT, "chroot", self.root, self.debs, *command],
                                stdout=log, stderr=subprocess.STDOUT, start_new_session=True)

    def log(self, name):
        log = open(os.path.join(self.work, name), "w+")
        self.addCleanup(log.close)
        return log

    def tail(self, log, lines=40):
        log.seek(0)
        return "".join(log.readlines()[-lines:])

    def test_1_run_sh_shows_the_game(self):
        log = self.log("run.log")
        started = time.time()
        process = self.chroot("sh", "-c", "cd /root/tavrino && ./run.sh", log=log)
        try:
            window = None
            deadline = time.time() + 3000  # downloads and a compile on a busy machine
            while not window and process.poll() is None and time.time() < deadline:
                time.sleep(2)
                window = run("xdotool", "search", "--name", f"^{re.escape(TITLE)}$", check=False)
            self.assertTrue(window, "no game window; run.sh ended with "
                            f"{process.poll()}:\n{self.tail(log)}")
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
            process.wait()
        print(f"\n./run.sh to the game's window on a fresh {SUITE}: {time.time() - started:.0f} s",
              file=sys.stderr)

    def test_2_test_sh_sets_up(self):
        log = self.log("test.log")
        started = time.time()
        process = self.chroot("sh", "-c", "cd /root/tavrino && ./test.sh --setup", log=log)
        try:
            status = process.wait(timeout=3000)
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.assertEqual(status, 0, self.tail(log))
        print(f"\n./test.sh --setup after it: {time.time() - started:.0f} s", file=sys.stderr)


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    if not result.wasSuccessful():
        sys.exit(1)
    if result.skipped:
        print(f"skipped: {result.skipped[0][1]}", file=sys.stderr)
        sys.exit(77)
