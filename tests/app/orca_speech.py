#!/usr/bin/python3
"""What Orca says about the running program, from Orca's own debug log.

  orca_speech.py orca LOG [ORCA-ARGS...]
      runs Debian's Orca with its debug log LOG written line by line, so that a reader can
      follow it while Orca runs (Orca itself writes it in blocks).
  orca_speech.py drive LOG DEFAULT-CFG TARGET REPORT
      presses the splash button and tabs one full cycle of the main window; on the way, SAVE
      saves to the unwritable TARGET (empty: no save) and the warning is listened to. Checks
      what Orca spoke and writes every stop's speech to REPORT. DEFAULT-CFG is the file the
      defaults make, which holds the passwords that must go unspoken. Exits 0 when every
      check holds.
"""
import builtins
import re
import runpy
import subprocess
import sys
import time

ORCA = "/usr/bin/orca"
MAX_WORDS_PER_STOP = 30
MAX_WORDS_PER_CYCLE = 900
MAX_STOPS = 90
PER_MODE_BOXES = 18  # the game types' boxes, whose labels repeat

failures = []
STARTED = time.monotonic()


def check(condition, what):
    print(f"[{time.monotonic() - STARTED:5.1f}s] " + ("ok   " if condition else "FAIL ") + what,
          flush=True)
    if not condition:
        failures.append(what)


def run_orca(log, args):
    real_open = builtins.open

    def line_buffered(file, mode="r", *rest, **kwargs):
        if file == log and "w" in mode:
            return real_open(file, mode, buffering=1)
        return real_open(file, mode, *rest, **kwargs)

    builtins.open = line_buffered
    sys.argv = [ORCA, f"--debug-file={log}", *args]
    runpy.run_path(ORCA, run_name="__main__")


# One entry of the log: a key Orca was told of, what it spoke, or where its focus went.
START = re.compile(r"^\d\d:\d\d:\d\d\.\d+ - ")
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'(?: voice=\w+)? ?\{[^{}]*\}$", re.S)
FOCUS = re.compile(r"ORCA: Changing locusOfFocus from .* to \[([^|\]]*) \| (.*)\]\. Notify: \w+$")


class OrcaLog:
    """Follows the debug log: keys pressed, lines spoken, focus moves, in order."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.pending = ""   # a speech entry whose closing quote is still to come
        self.key_next = False
        self.entries = []   # ("key", name) | ("speech", text) | ("focus", (role, name))

    def poll(self):
        """Reads the lines Orca has finished since the last poll."""
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        end = data.rfind(b"\n")
        if end < 0:
            return
        self.offset += end + 1
        for line in data[:end].decode("utf-8", errors="replace").split("\n"):
            self._line(line)

    def _line(self, line):
        if self.pending:
            if START.match(line):
                self.pending = ""  # never closed: not a speech entry after all
            else:
                self.pending += "\n" + line
                self._speech(self.pending)
                return
        if "KEYBOARD_EVENT:" in line:
            self.key_next = "KEY_PRESSED_EVENT" in line
        elif self.key_next and "event_string=(" in line:
            self.entries.append(("key", line.split("event_string=(", 1)[1].rstrip(")")))
            self.key_next = False
        elif "SPEECH OUTPUT: '" in line:
            self.pending = line[line.index("SPEECH OUTPUT: '"):]
            self._speech(self.pending)
        elif m := FOCUS.search(line):
            self.entries.append(("focus", (m.group(1), m.group(2))))

    def _speech(self, entry):
        if m := SPEECH.match(entry):
            self.entries.append(("speech", m.group(1)))
            self.pending = ""

    def speech_since(self, index):
        return [v for k, v in self.entries[index:] if k == "speech"]


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


def wait_for(log, seconds, found, quiet=0.3):
    """Polls the log until found() holds and no new line has been spoken for `quiet` s."""
    deadline = time.monotonic() + seconds
    spoken, last = -1, time.monotonic()
    while time.monotonic() < deadline:
        log.poll()
        now = len(log.speech_since(0))
        if now != spoken:
            spoken, last = now, time.monotonic()
        if found() and time.monotonic() - last >= quiet:
            return True
        time.sleep(0.05)
    return False


def words(lines):
    return sum(len(line.split()) for line in lines)


class Stop:
    """What Orca spoke for one key: the lines after its echo of the key, and where its focus
    went."""

    def __init__(self, key, focus, speech):
        self.key = key
        self.focus = focus  # (role, name) Orca moved to, or None
        echo = next((i for i, line in enumerate(speech) if line.strip() == key.lower()), None)
        self.speech = speech if echo is None else speech[:echo] + speech[echo + 1:]

    @property
    def words(self):
        return words(self.speech)

    @property
    def text(self):
        return " ".join(self.speech)


def spoke_after_focus(entries):
    kinds = [k for k, _ in entries]
    return "focus" in kinds and "speech" in kinds[kinds.index("focus"):]


def press(log, key, seconds=10):
    """Presses key; returns the stop Orca presented for it: all it spoke from the key until it
    has moved its focus and then fallen quiet."""
    start = len(log.entries)
    xdotool("key", key)
    wait_for(log, seconds, lambda: spoke_after_focus(log.entries[start:]), quiet=0.15)
    entries = log.entries[start:]
    focus = next((v for k, v in reversed(entries) if k == "focus"), None)
    return Stop(key, focus, [v for k, v in entries if k == "speech"])


def refused_save(log, form, target, report):
    """SAVE is focused: saves to target, which the system refuses, and listens to the warning."""
    start = len(log.entries)
    xdotool("key", "space")
    dialog = wait_for_window("^Save VAD Avived File$", 15)
    check(dialog is not None, "the save dialog came up")
    if dialog is None:
        return False
    xdotool("windowfocus", "--sync", dialog)
    wait_for(log, 10, lambda: any(k == "focus" for k, _ in log.entries[start:]), quiet=0.5)
    xdotool("type", "--delay", "5", target)
    # Orca echoes every letter; it has caught up when it falls quiet.
    wait_for(log, 20, lambda: True, quiet=1.5)
    start = len(log.entries)
    # Held down until Orca has presented the warning: a key released while Orca is between
    # the dialog and the warning makes it take the warning for a window it already knows.
    xdotool("keydown", "Return")
    warned = wait_for(log, 20, lambda: any(k == "focus" and v[1] == "OK"
                                           for k, v in log.entries[start:]), quiet=1.0)
    xdotool("keyup", "Return")
    texts = alert_texts()
    said = log.speech_since(start)
    spoken = normalised(" ".join(said))
    with open(report, "a", encoding="utf-8") as out:
        out.write("warning: " + " | ".join(said) + "\n")
    print("warning spoken: " + " | ".join(said))
    check(warned and texts, f"the warning came up and Orca moved to its button: {texts}")
    unread = [t for t in texts if normalised(t) not in spoken]
    check(not unread, f"the warning's text is read in full; not read: {unread}")
    start = len(log.entries)
    xdotool("key", "Return")
    # No window manager gives the main window the keyboard back; a desktop would.
    time.sleep(0.3)
    xdotool("windowfocus", "--sync", form)
    return wait_for(log, 10, lambda: any(k == "focus" and v[1] == "SAVE"
                                         for k, v in log.entries[start:]), quiet=0.5)


def value_line(stop, role, value):
    """Whether the line after the box's role ("Port: text.") is its value, whole."""
    lines = stop.speech
    at = next((i for i, line in enumerate(lines) if line.endswith(f" {role}.")), None)
    return at is not None and at + 1 < len(lines) and \
        re.fullmatch(re.escape(value) + r"( selected)?\.?", lines[at + 1]) is not None


def window_named(name, exclude=()):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                         capture_output=True, text=True).stdout.split()
    return next((w for w in out if w not in exclude), None)


def wait_for_window(name, seconds, exclude=()):
    """The first visible window named name (not in exclude), or None after seconds."""
    deadline = time.monotonic() + seconds
    while True:
        window = window_named(name, exclude)
        if window is not None or time.monotonic() >= deadline:
            return window
        time.sleep(0.1)


def program_nodes():
    """Every accessible object of the running program, over AT-SPI, depth first."""
    import pyatspi

    def walk(node):
        yield node
        for i in range(node.childCount):
            yield from walk(node.getChildAtIndex(i))

    desktop = pyatspi.Registry.getDesktop(0)
    for app in (desktop.getChildAtIndex(i) for i in range(desktop.childCount)):
        if app is not None and app.name == "zedevi-cod":
            yield from walk(app)


def shown_frame_description():
    """The accessible description of the program's one shown window."""
    import pyatspi
    return next((n.description for n in program_nodes() if n.getRoleName() == "frame"
                 and n.getState().contains(pyatspi.STATE_SHOWING)), "")


def text_boxes():
    """Every text box of the main window as AT-SPI reports it: name, role and value."""
    boxes = {}
    for node in program_nodes():
        role = node.getRoleName()
        if role in ("text", "password text") and node.parent.getRoleName() != "combo box":
            text = node.queryText()
            boxes[node.name] = (role, text.getText(0, text.characterCount))
    return boxes


def alert_texts():
    """The labels' texts of the program's shown alert, as AT-SPI reports them."""
    import pyatspi
    alert = next((n for n in program_nodes() if n.getRoleName() == "alert"
                  and n.getState().contains(pyatspi.STATE_SHOWING)), None)
    if alert is None:
        return []
    return [n.name for n in program_nodes() if n.getRoleName() == "label" and n.name
            and is_inside(n, alert)]


def is_inside(node, ancestor):
    while node is not None:
        if node == ancestor:
            return True
        node = node.parent
    return False


def normalised(text):
    return " ".join(text.split())


def default_passwords(default_cfg):
    """The two passwords the defaults write, from the file the defaults make."""
    found = re.findall(r'^(?:set )?(?:rconpassword|sv_privatepassword) "(.*)"\r?$',
                       open(default_cfg, encoding="latin-1").read(), re.M)
    return [p for p in found if p]


def drive(log_path, default_cfg, target, report):
    passwords = default_passwords(default_cfg)
    log = OrcaLog(log_path)
    about = wait_for_window("^Zedevi COD$", 20)
    check(about is not None, "the splash window came up")
    if about is None:
        return 1
    # No window manager runs: give the splash the keyboard, as a desktop would.
    xdotool("windowfocus", "--sync", about)
    check(wait_for(log, 40, lambda: any("Enough Lets Go !" in s for s in log.speech_since(0)),
                   quiet=1.0),
          "Orca attached and presented the splash window")
    splash = [s for s in log.speech_since(0) if s not in ("Screen reader on.",)]
    print("splash: " + " | ".join(splash))
    check(any("Enough Lets Go ! push button" in s for s in splash),
          "the splash's button is spoken as a push button")
    described = shown_frame_description()
    check(described and described in splash,
          f"the splash says what the window is, its description {described!r}: {splash}")

    start = len(log.entries)
    xdotool("key", "space")
    form = wait_for_window("^Zedevi COD$", 20, exclude=(about,))
    check(form is not None, "the main window came up after the splash button")
    if form is None:
        return 1
    xdotool("windowfocus", "--sync", form)
    # Orca works through the new window's events first; the first box's focus comes last.
    check(wait_for(log, 40, lambda: any(v == ("text", "Server Host Name")
                                        for k, v in log.entries[start:] if k == "focus"),
                   quiet=1.0),
          "Orca presented the main window's first box")
    first = log.speech_since(start)
    boxes = text_boxes()

    open(report, "w", encoding="utf-8").close()
    stops = []
    saved = not target
    if saved:
        print("no refused save: no unwritable target")
    for _ in range(MAX_STOPS):
        stop = press(log, "Tab")
        stops.append(stop)
        if stop.focus == ("text", "Server Host Name"):
            break
        # The warning comes and goes between two Tabs, so the cycle's figures leave it out.
        if not saved and stop.focus == ("push button", "SAVE"):
            check(refused_save(log, form, target, report),
                  "the focus came back to SAVE after the warning")
            saved = True
    cycle_words = sum(s.words for s in stops)
    most = max(stops, key=lambda s: s.words)
    with open(report, "a", encoding="utf-8") as out:
        out.write("main window: " + " | ".join(first) + "\n")
        for i, s in enumerate(stops, 1):
            out.write(f"{i:2} {s.words:2} {s.focus} {s.speech}\n")
        out.write(f"{len(stops)} stops, {cycle_words} words, at most {most.words}, "
                  f"{cycle_words / max(len(stops), 1):.1f} a stop\n")
    print(f"{len(stops)} stops, {cycle_words} words a cycle, at most {most.words} "
          f"({most.focus}), {cycle_words / max(len(stops), 1):.1f} a stop")
    check(stops[-1].focus == ("text", "Server Host Name"), "one Tab cycle came back to the start")
    check(all(s.focus is not None for s in stops), "every Tab moved Orca's focus")
    check(cycle_words <= MAX_WORDS_PER_CYCLE,
          f"a Tab cycle speaks at most {MAX_WORDS_PER_CYCLE} words: {cycle_words}")
    long_stops = [(s.focus[1], s.words) for s in stops if s.focus and s.words > MAX_WORDS_PER_STOP]
    check(not long_stops, f"no stop speaks over {MAX_WORDS_PER_STOP} words: {long_stops}")

    # Each box's value, as the box itself holds it, is spoken whole after the box's role; a
    # password, as the defaults' file writes it, not at all.
    by_name = {s.focus[1]: s for s in stops if s.focus}
    plain = {n: v for n, (role, v) in boxes.items() if role == "text"}
    masked = [n for n, (role, _) in boxes.items() if role == "password text"]
    whole = [n for n, v in plain.items() if n in by_name and value_line(by_name[n], "text", v)]
    print(f"values spoken whole: {len(whole)} of {len(plain)} boxes")
    cut = [(n, by_name[n].speech if n in by_name else None) for n in plain if n not in whole]
    check(not cut, f"every box's value is spoken whole: {len(whole)} of {len(plain)}; not: {cut}")
    heard = [n for n in masked if n not in by_name or any(p in by_name[n].text for p in passwords)]
    check(len(masked) == 2 and not heard and passwords,
          f"the {len(masked)} masked boxes are presented, their passwords {passwords} unspoken: "
          f"{heard}")
    per_mode = [n for n in boxes if n.endswith(")")]  # "Score Limit (Deathmatch)"
    unheard = [n for n in per_mode if n not in by_name or n not in by_name[n].text]
    check(len(per_mode) == PER_MODE_BOXES and not unheard,
          f"each of {len(per_mode)} per-mode boxes is heard with its game type; not: {unheard}")

    print(f"{len(failures)} checks failed" if failures else "all checks hold")
    return 1 if failures else 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "orca":
        run_orca(sys.argv[2], sys.argv[3:])
        return 0
    if len(sys.argv) == 6 and sys.argv[1] == "drive":
        return drive(*sys.argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
