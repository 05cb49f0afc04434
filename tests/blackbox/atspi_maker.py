"""Drives tavrino-maker as a screen reader's user would, through the accessibility bus:
run with Debian's /usr/bin/python3 (python3-pyatspi) inside dbus-run-session. Finds the
controls by role and name, sets the title, presses "Add to menu" and "Play", waits for
the game's window, and prints what it found as one JSON line. Given a CARD, presses the
card of that name first; a title that cannot be edited (a shared game's) is left as it is.
With PICTURE=CARD=PHOTO in its environment, gives the card of that name the photo of that
name first, as a parent does: the card, "Picture...", the photo.
Usage: atspi_maker.py MAKER MEDIA_FOLDER|FILE.tavrino NEW_TITLE [CARD]"""

import json
import os
import subprocess
import sys
import time

import pyatspi

maker, media, new_title = sys.argv[1:4]
card = sys.argv[4] if len(sys.argv) > 4 else None
process = subprocess.Popen([maker, media])
found = {"buttons": []}


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        try:
            yield from walk(node.getChildAtIndex(i), depth + 1)
        except Exception:
            continue


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == process.pid:
                return app
        except Exception:
            continue
    return None


def controls(role):
    app = application()
    return [node for node in walk(app) if node.getRole() == role] if app else []


def named(role, name):
    return next((node for node in controls(role) if node.name == name), None)


def sensitive(node):
    return node is not None and node.getState().contains(pyatspi.STATE_SENSITIVE)


def wait(condition, seconds=120):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            value = condition()
            if value:
                return value
        except Exception:
            pass
        time.sleep(0.2)
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "press", "activate"):
            return action.doAction(i)
    return action.doAction(0)


def status_text():
    labels = [node.name for node in controls(pyatspi.ROLE_LABEL)]
    return next((text for text in labels if text.startswith(("Added", "Not added", "No game"))), None)


try:
    # The made package's buttons come alive once the cards are made.
    play = wait(lambda: sensitive(named(pyatspi.ROLE_PUSH_BUTTON, "Play")) and named(pyatspi.ROLE_PUSH_BUTTON, "Play"))
    found["buttons"] = sorted({node.name for node in controls(pyatspi.ROLE_PUSH_BUTTON)})
    title = wait(lambda: next((node for node in controls(pyatspi.ROLE_TEXT) if node.name == "Title"), None))
    if title is not None:
        text = title.queryText()
        found["title_before"] = text.getText(0, text.characterCount)
        found["title_editable"] = title.getState().contains(pyatspi.STATE_EDITABLE) and sensitive(title)
        if found["title_editable"]:
            title.queryEditableText().setTextContents(new_title)
        found["title_after"] = title.queryText().getText(0, -1)
    # The list of what was left out, whatever roles the toolkit gives its rows.
    listed = next((node for node in walk(application()) if node.name == "Left out" and node.childCount), None)
    found["left_out"] = [node.name for node in walk(listed) if node is not listed and node.name]
    if os.environ.get("PICTURE"):
        target, photo = os.environ["PICTURE"].split("=", 1)
        press(named(pyatspi.ROLE_PUSH_BUTTON, target))
        press(wait(lambda: sensitive(named(pyatspi.ROLE_PUSH_BUTTON, "Picture...")) and
                   named(pyatspi.ROLE_PUSH_BUTTON, "Picture...")))
        chosen = wait(lambda: named(pyatspi.ROLE_PUSH_BUTTON, photo))
        found["photo_offered"] = chosen is not None
        if chosen is not None:
            press(chosen)
            # The card is made again; the buttons come back once it is.
            wait(lambda: not sensitive(named(pyatspi.ROLE_PUSH_BUTTON, "Add to menu")), 10)
            wait(lambda: sensitive(named(pyatspi.ROLE_PUSH_BUTTON, "Add to menu")))
    if card is not None:
        pressed = named(pyatspi.ROLE_PUSH_BUTTON, card)
        found["pressed"] = pressed is not None
        if pressed is not None:
            press(pressed)
            time.sleep(1)  # the card's second of sound, before the next button
    add = named(pyatspi.ROLE_PUSH_BUTTON, "Add to menu")
    if add is not None:
        press(add)
        found["status"] = wait(status_text)
    if play is not None:
        press(named(pyatspi.ROLE_PUSH_BUTTON, "Play"))
        window = wait(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{new_title}$"],
                                             capture_output=True, text=True).stdout.split(), 60)
        if window:
            found["game_title"] = subprocess.run(["xdotool", "getwindowname", window[0]], capture_output=True,
                                                 text=True).stdout.strip()
            pid = subprocess.run(["xdotool", "getwindowpid", window[0]], capture_output=True, text=True).stdout.strip()
            if pid:
                subprocess.run(["kill", pid])
finally:
    process.terminate()
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        process.kill()
print(json.dumps(found))
