"""Does tavrino-pack make cut speech? For a recording longer than a card, make takes the
loudest part and moves its ends to a pause near them, letting the end run on to finish
a sentence. This builds speech whose every word is known to the sample: espeak-ng says
each word alone, sox trims it, and the words are laid end to end with 50-100 ms between
words and 400-800 ms between sentences. Besides plain German and English messages there
are the cases families send: a doorbell before the greeting, a laugh before the words,
one long sentence, voice notes of 10-15 s, soft pink noise under some, and M4A and Opus
files as phones record them. Make runs on the folder with the default length and with
--length 5; for each card the script reads the part taken from make's table and says
whether its start and its end fall in a pause (not inside a word or another sound,
allowing 20 ms) and whether it ends inside a sentence. Prints a table per run and a
summary line. It measures: it exits 0 whatever it finds (2 only when espeak-ng, sox or
ffmpeg is missing).

usage: speech_parts.py TAVRINO_PACK [--keep FOLDER]"""

import argparse
import array
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import wave

RATE = 22050      # espeak-ng's rate; the files are written at 48 kHz as phones record
TOLERANCE = 0.02  # an end this close to a word's edge is still in the pause
WORD_GAP = (0.05, 0.10)
SENTENCE_GAP = (0.40, 0.80)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def read_wav(path):
    with wave.open(path) as w:
        assert w.getframerate() == RATE and w.getnchannels() == 1 and w.getsampwidth() == 2
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    return [s / 32768 for s in samples]


def write_wav(path, samples):
    data = array.array("h", (max(-32768, min(32767, round(s * 32767))) for s in samples))
    if sys.byteorder == "big":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


class Recording:
    """Samples with the time of every word, sentence and other sound in them."""

    def __init__(self, work, name, voice, seed, noise=False, speed=165):
        self.work, self.name, self.voice, self.speed, self.noise = work, name, voice, speed, noise
        self.random = random.Random(seed)
        self.samples, self.words, self.sentences, self.sounds = [], [], [], []

    def now(self):
        return len(self.samples) / RATE

    def pause(self, seconds):
        self.samples += [0.0] * round(seconds * RATE)
        return self

    def word(self, text, gain_db):
        safe = re.sub(r"\W", "_", text)
        raw = os.path.join(self.work, f"{self.voice}-{self.speed}-{safe}.wav")
        trimmed = raw[:-4] + "-trimmed.wav"
        if not os.path.exists(trimmed):
            run("espeak-ng", "-v", self.voice, "-s", str(self.speed), "-w", raw, text)
            # Trimmed at -60 dBFS: the word is wherever anything of it sounds.
            run("sox", raw, trimmed, "silence", "1", "0.001", "0.1%", "reverse", "silence", "1", "0.001", "0.1%",
                "reverse")
        gain = 10 ** (gain_db / 20)
        start = self.now()
        self.samples += [s * gain for s in read_wav(trimmed)]
        self.words.append((start, self.now(), text))

    def say(self, text, gain_db=0.0, word_gaps=WORD_GAP, ramp_db=0.0):
        """A sentence, each word said alone; `ramp_db` raises its words evenly from the first to the last."""
        if self.sentences:
            self.pause(self.random.uniform(*SENTENCE_GAP))
        words, start = text.split(), self.now()
        for i, w in enumerate(words):
            if i:
                self.pause(self.random.uniform(*word_gaps))
            self.word(w, gain_db + ramp_db * i / max(1, len(words) - 1))
        self.sentences.append((start, self.now(), text))
        return self

    def sound(self, label, samples):
        start = self.now()
        self.samples += samples
        self.sounds.append((start, self.now(), label))
        return self

    def write(self, media):
        clean = os.path.join(self.work, self.name + ".clean.wav")
        write_wav(clean, self.samples)
        source = clean
        if self.noise:
            noise, source = os.path.join(self.work, "noise.wav"), os.path.join(self.work, self.name + ".noisy.wav")
            run("sox", "-R", "-n", "-r", str(RATE), "-c", "1", "-b", "16", noise, "synth", f"{self.now():.4f}",
                "pinknoise", "vol", "-40dB")
            run("sox", "-R", "-m", "-v", "1", clean, "-v", "1", noise, source)
        codec = {".m4a": ["-c:a", "aac", "-b:a", "96k"], ".opus": ["-c:a", "libopus", "-b:a", "24k"],
                 ".wav": ["-c:a", "pcm_s16le"]}[os.path.splitext(self.name)[1]]
        run("ffmpeg", "-hide_banner", "-y", "-i", source, "-ar", "48000", *codec, os.path.join(media, self.name))


def doorbell():
    """Ding-dong: two struck tones with overtones, each dying away."""
    out = []
    for freq, seconds in ((659.3, 0.55), (523.3, 0.9)):
        for i in range(round(seconds * RATE)):
            t = i / RATE
            out.append(0.45 * math.exp(-t * 4) * min(1, t / 0.003) *
                       (math.sin(2 * math.pi * freq * t) + 0.4 * math.sin(2 * math.pi * 2.76 * freq * t)))
    return out


def laugh(seed):
    """Ha-ha-ha-ha-ha: voiced bursts falling in pitch, with breath between."""
    rnd, out, phase = random.Random(seed), [], 0.0
    for k in range(5):
        f0, n = 330 - 15 * k, round(0.12 * RATE)
        for i in range(n):
            phase += f0 / RATE
            env = math.sin(math.pi * i / n) ** 2
            out.append(env * (0.35 * (2 * (phase % 1) - 1) + 0.12 * rnd.uniform(-1, 1)))
        out += [0.01 * rnd.uniform(-1, 1) for _ in range(round(0.09 * RATE))]
    return out


def recordings(work):
    de, en = "de", "en"
    r = []
    oma = Recording(work, "Oma.m4a", de, 1, noise=True).pause(0.6).sound("doorbell", doorbell()).pause(0.8)
    r.append(oma.say("Hallo, hier ist die Oma.").say("Wir haben dich lieb.").pause(1.0))
    opa = Recording(work, "Opa.m4a", de, 2).pause(0.4).say("Na, mein Großer?").say("Der Opa ist stolz auf dich.")
    r.append(opa.say("Bis bald!", gain_db=6).pause(0.8))
    lachen = Recording(work, "Lachen.opus", de, 3).pause(0.3).sound("laugh", laugh(3)).pause(0.3)
    r.append(lachen.say("Du bist ja ein Witzbold!").say("Das war wirklich lustig.").pause(0.5))
    lang = Recording(work, "Langer_Satz.wav", de, 4, speed=180).pause(0.5).say("Weißt du was?")
    lang.say("Heute Morgen sind wir mit dem Fahrrad zum großen See gefahren und haben Enten gefüttert.", gain_db=3)
    r.append(lang.say("Toll, oder?").pause(0.5))
    note = Recording(work, "PTT-20240512-WA0003.opus", de, 5, noise=True).pause(0.4)
    note.say("Hallo mein Schatz, hier ist Mama.").say("Ich bin gleich beim Bäcker.", gain_db=-3)
    note.say("Willst du ein Croissant oder lieber eine Brezel?", gain_db=5).say("Papa kommt um sechs nach Hause.")
    r.append(note.say("Bis nachher, Kuss!", gain_db=-2).pause(0.6))
    mama = Recording(work, "Mama.m4a", en, 6).pause(0.5).say("Good morning, sweetheart.")
    r.append(mama.say("Did you sleep well?", gain_db=4).say("I love you very much.").pause(0.7))
    papa = Recording(work, "Papa.wav", en, 7, noise=True).pause(0.3).say("Hey buddy!", gain_db=6)
    r.append(papa.say("Daddy is at work right now.").say("See you tonight.").pause(0.6))
    voice = Recording(work, "Voice_note_Grandpa.m4a", en, 8, noise=True).pause(0.5)
    voice.say("Hello there, it is grandpa.").say("We went fishing at the lake.", gain_db=2)
    voice.say("The weather was cold.", gain_db=-3).say("But I caught a really big fish!", gain_db=6)
    r.append(voice.say("I will show you on Sunday.").pause(0.6))
    tante = Recording(work, "Tante_Uschi.wav", de, 9, speed=190).pause(0.4)
    tante.say("Alles Gute zum Geburtstag, mein Schatz!", word_gaps=(0.05, 0.05))
    r.append(tante.say("Ich drück dich ganz fest.", word_gaps=(0.05, 0.05))
             .say("Und iss nicht so viel Kuchen.", word_gaps=(0.05, 0.05)).pause(0.5))
    zaehlen = Recording(work, "Zaehlen.wav", de, 10).pause(0.5)
    zaehlen.say("Eins, zwei, drei, vier, fünf, sechs, sieben, acht, neun, zehn!", word_gaps=(0.1, 0.1), ramp_db=9)
    r.append(zaehlen.say("Ich komme!", gain_db=9).pause(0.4))
    r.append(Recording(work, "Tschuess.wav", de, 11).pause(0.3).say("Tschüss, bis morgen!").pause(0.3))
    bruder = Recording(work, "Bruder.opus", en, 12).pause(0.2).say("Guess what!")
    r.append(bruder.say("I scored a goal today!", gain_db=5).say("It was amazing.").pause(0.15))
    tuer = Recording(work, "Oma_Tuer.m4a", de, 13, noise=True).pause(0.4).say("Oh, es klingelt.").pause(0.3)
    tuer.sound("doorbell", [s * 2 for s in doorbell()]).pause(0.4)
    r.append(tuer.say("Ich muss kurz zur Tür.").say("Bis später, mein Schatz!").pause(0.5))
    return r


def parse_table(text):
    """The rows of make's table, each a dict by column name, columns placed as the header places them."""
    lines = text.splitlines()
    for n, line in enumerate(lines):
        if "part taken" in line and line.startswith("element"):
            spans = [(m.start(), m.group()) for m in re.finditer(r"\S+(?: \S+)*", line)]
            rows = []
            for row in lines[n + 1:]:
                if not row.strip() or row.startswith(("made ", "check:")):
                    break
                cells = {}
                for k, (start, name) in enumerate(spans):
                    end = spans[k + 1][0] if k + 1 < len(spans) else None
                    cells[name] = row[start:end].strip()
                rows.append(cells)
            return rows
    return []


def inside(t, spans):
    """The span that `t` falls inside of, more than TOLERANCE from either edge, and how deep."""
    for start, end, label in spans:
        if start + TOLERANCE < t < end - TOLERANCE:
            return label, min(t - start, end - t)
    return None, 0


def verdict(t, rec, is_start):
    """Whether `t` lies in a pause and, if so, how far it is from the sound it leads to or follows."""
    for spans, what in ((rec.words, "'{}'"), (rec.sounds, "{}")):
        label, depth = inside(t, spans)
        if label:
            return False, f"in {what.format(label.strip(',.!?'))} {depth * 1000:.0f} ms"
    edges = [(s, l) for s, _, l in rec.words + rec.sounds if s > t - TOLERANCE] if is_start else \
        [(e, l) for _, e, l in rec.words + rec.sounds if e < t + TOLERANCE]
    if not edges:
        return True, "pause"
    edge, label = min(edges) if is_start else max(edges)
    return True, f"pause, {abs(edge - t) * 1000:.0f} ms {'to' if is_start else 'after'} {label.strip(',.!?')}"


def measure(pack, media, out, length, recs):
    args = [pack, "make"] + (["--length", str(length)] if length else []) + [media, out]
    done = subprocess.run(args, capture_output=True, text=True)
    rows = parse_table(done.stdout)
    print(f"\n== tavrino-pack make{' --length ' + str(length) if length else ''}: exit {done.returncode}")
    if not rows:
        print("no table in make's output:\n" + done.stdout + done.stderr)
        return
    by_name = {r.name: r for r in recs}
    print(f"{'sound':25} {'part taken':22} {'start':26} {'end':26} {'mid-sentence':13} sentences and sounds, peak")
    clean = end_mid = start_mid = cards = 0
    for row in rows:
        rec = by_name.get(row.get("sound", ""))
        if not rec:
            continue
        part = re.match(r"([\d.]+)-([\d.]+) of ([\d.]+) s", row.get("part taken", ""))
        start, end = (float(part[1]), float(part[2])) if part else (0.0, rec.now())
        start_ok, start_says = verdict(start, rec, True)
        end_ok, end_says = verdict(end, rec, False)
        mid = [side for side, t in (("start", start), ("end", end)) if inside(t, rec.sentences)[0]]
        cards += 1
        clean += start_ok and end_ok
        start_mid += "start" in mid
        end_mid += "end" in mid
        print(f"{rec.name:25} {row.get('part taken', ''):22} {start_says:26} {end_says:26} "
              f"{'+'.join(mid) or '-':13} {loud_parts(rec)}")
    print(f"{clean} of {cards} cards start and end in a pause; {end_mid} end inside a sentence "
          f"({start_mid} start inside one)")


def loud_parts(rec):
    """Where each sentence and other sound lies, with its peak, to see why a part was taken."""
    spans = [(s, e, t.split()[0]) for s, e, t in rec.sentences] + rec.sounds
    out = []
    for s, e, label in sorted(spans):
        peak = max(abs(x) for x in rec.samples[round(s * RATE):round(e * RATE)])
        out.append(f"{label.strip(',.!?')} {s:.2f}-{e:.2f} {20 * math.log10(peak):.0f}dB")
    return "; ".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("pack", help="the tavrino-pack program")
    parser.add_argument("--keep", help="write the media and packages here and keep them")
    opts = parser.parse_args()
    for tool in ("espeak-ng", "sox", "ffmpeg"):
        if not shutil.which(tool):
            print(f"speech_parts: {tool} is not installed")
            return 2
    root = opts.keep or tempfile.mkdtemp(prefix="tavrino-speech-")
    try:
        work, media = os.path.join(root, "work"), os.path.join(root, "media")
        os.makedirs(work, exist_ok=True)
        os.makedirs(media, exist_ok=True)
        recs = recordings(work)
        for rec in recs:
            rec.write(media)
        print(f"{len(recs)} recordings, {sum(len(r.words) for r in recs)} words, "
              f"{sum(len(r.sentences) for r in recs)} sentences; a cut within {TOLERANCE * 1000:.0f} ms of a "
              "word's edge counts as in the pause")
        for length in (None, 5):
            measure(os.path.abspath(opts.pack), media, os.path.join(root, f"out-{length or 3}"), length, recs)
    finally:
        if not opts.keep:
            shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
