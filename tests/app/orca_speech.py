#!/usr/bin/python3
"""What Orca says about the running program, from Orca's own debug log.

  orca_speech.py orca LOG [ORCA-ARGS...]
      runs Debian's Orca with its debug log LOG written line by line, so that a reader can
      follow it while Orca runs (Orca itself writes it in blocks).
  orca_speech.py drive LOG DEFAULT-CFG TARGET REPORT [MANAGER [CYCLE-OUT [CYCLE-REFERENCE]]]
      presses the splash button and tabs one full cycle of the main window; on the way, SAVE
      saves to the unwritable TARGET (empty: no save) and the warning is listened to. Checks
      what Orca spoke and writes every stop's speech to REPORT. DEFAULT-CFG is the file the
      defaults make, which holds the passwords that must go unspoken. MANAGER names the
      window manager that runs, which then gives the windows the keyboard; the cycle's words
      a stop go to CYCLE-OUT, and are checked against those in CYCLE-REFERENCE. Each wait is
      for what Orca is to say next, never for a silence. Exits 0 when every check holds.
"""
import builtins
import collections
import re
import runpy
import subprocess
import sys
import time

ORCA = "/usr/bin/orca"
MAX_WORDS_PER_STOP = 30
MAX_WORDS_PER_CYCLE = 751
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


def wait_until(log, seconds, found):
    """Polls the log until found() holds; False after seconds, which only bound a hang: Orca
    is never taken to be done because it fell quiet."""
    deadline = time.monotonic() + seconds
    while True:
        log.poll()
        if found():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


def words(lines):
    return sum(len(line.split()) for line in lines)


def modifier(key):
    return key.startswith(("Shift", "Control", "Alt", "Super", "ISO_Level3"))


def key_index(entries, start, key=None):
    """The index of the first key press (of key, if given) at or after start, or None."""
    return next((i for i in range(start, len(entries)) if entries[i][0] == "key"
                 and (key is None or entries[i][1] == key)), None)


def focus_index(entries, start, target=None):
    """The index of Orca's last focus move (to target, if given) after start, or None."""
    return next((i for i in range(len(entries) - 1, start - 1, -1) if entries[i][0] == "focus"
                 and (target is None or entries[i][1] == target)), None)


def heard(entries, start, line):
    """Whether Orca spoke a line for which line() holds after start."""
    return any(k == "speech" and line(v) for k, v in entries[start:])


class Expected:
    """What Orca speaks last as it presents each control: the control's description, or,
    without one, a line that starts with its name."""

    def __init__(self, descriptions):
        self.descriptions = descriptions  # (role, name) -> description

    def last_line(self, target):
        description = self.descriptions.get(target, "")
        return (lambda s: s == description) if description else \
            (lambda s: s.startswith(target[1]))

    def presented(self, entries, start, target=None):
        """Whether Orca moved its focus after start (to target, if given) and, after its last
        move, spoke what it speaks last for the control it moved to."""
        at = focus_index(entries, start, target)
        return at is not None and heard(entries, at + 1, self.last_line(entries[at][1]))


class Stop:
    """What Orca spoke for one key: every line from its press to the next key's, less its echo
    of the key, and where its focus went."""

    def __init__(self, entries, at):
        self.key = entries[at][1]
        end = key_index(entries, at + 1)
        own = entries[at + 1:end]
        last = focus_index(own, 0)
        self.focus = own[last][1] if last is not None else None  # (role, name) or None
        speech = [v for k, v in own if k == "speech"]
        echo = next((i for i, line in enumerate(speech) if line.strip() == self.key.lower()),
                    None)
        self.speech = speech if echo is None else speech[:echo] + speech[echo + 1:]

    @property
    def words(self):
        return words(self.speech)

    @property
    def text(self):
        return " ".join(self.speech)


def press(log, key, expected, seconds=60):
    """Presses key and waits until Orca has taken it and presented where its focus went.
    Returns the index of Orca's entry of the key; None if it did not within seconds."""
    log.poll()
    start = len(log.entries)
    xdotool("key", key)
    done = wait_until(log, seconds, lambda: (at := key_index(log.entries, start, key))
                      is not None and expected.presented(log.entries, at + 1))
    if not done:
        check(False, f"Orca took {key} and presented where its focus went within {seconds}s")
    return key_index(log.entries, start, key) if done else None


def echo(key):
    """The line Orca speaks as it echoes key: its name, as Orca's own table gives it ("slash"),
    and a blank (where a locking key's state would go)."""
    from orca import keynames
    return keynames.getKeyName(key) + " "


def unechoed(entries, start):
    """The keys (modifiers aside) Orca took after start without echoing each as it took it,
    before the next key; a line it speaks later for other reasons is no echo."""
    at = [i for i in range(start, len(entries)) if entries[i][0] == "key"]
    ends = at[1:] + [len(entries)]
    return [entries[i][1] for i, end in zip(at, ends) if not modifier(entries[i][1])
            and echo(entries[i][1]) not in (v for k, v in entries[i + 1:end] if k == "speech")]


def typed(log, start, count):
    """Whether Orca has taken count keys (modifiers aside) after start and echoed the last."""
    keys = [i for i in range(start, len(log.entries)) if log.entries[i][0] == "key"
            and not modifier(log.entries[i][1])]
    return len(keys) >= count and not unechoed(log.entries, keys[count - 1])


class Desktop:
    """How a window gets the keyboard: from the window manager, as on a desktop, or, with
    none running, given by the test."""

    def __init__(self, manager):
        self.manager = manager

    def focus(self, window):
        if not self.manager:
            xdotool("windowfocus", "--sync", window)
            return True
        # The manager activates a new window, and the main window again once the dialogs are
        # gone.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            active = subprocess.run(["xdotool", "getactivewindow"], capture_output=True,
                                    text=True).stdout.strip()
            if active == window:
                return True
            time.sleep(0.1)
        return False


def refused_save(log, desktop, form, target, expected, report):
    """SAVE is focused: saves to target, which the system refuses, and listens to the warning.
    Returns the index of Orca's entry of the last key, once the focus is back on SAVE."""
    log.poll()
    start = len(log.entries)
    xdotool("key", "space")
    dialog = wait_for_window("^Save VAD Avived File$", 30)
    check(dialog is not None and desktop.focus(dialog), "the save dialog came up, focused")
    if dialog is None:
        return None
    check(wait_until(log, 60, lambda: heard(log.entries, start,
                                            lambda s: s.startswith("Save VAD Avived File dialog"))
                     and focus_index(log.entries, start, ("text", "File name:")) is not None),
          "Orca announced the save dialog and moved to its file name box")
    log.poll()
    start = len(log.entries)
    xdotool("type", "--delay", "5", target)
    took = wait_until(log, 60, lambda: typed(log, start, len(target)))
    keys = [v for k, v in log.entries[start:] if k == "key" and not modifier(v)]
    silent = unechoed(log.entries, start)
    check(took and not silent, f"Orca took and echoed each of the {len(target)} keys of the file "
          f"name: took {len(keys)}, {''.join(k if len(k) == 1 else f'<{k}>' for k in keys)}; "
          f"not echoed: {silent}")
    log.poll()
    start = len(log.entries)
    # Held down until Orca has presented the warning: a key released while Orca is between
    # the dialog and the warning makes it take the warning for a window it already knows.
    xdotool("keydown", "Return")
    warned = wait_until(log, 60, lambda: focus_index(log.entries, start, ("push button", "OK"))
                        is not None)
    texts = alert_texts() if warned else []
    warning = wait_for_window("^Zedevi COD$", 5, exclude=(form,)) if warned else None
    read = wait_until(log, 60, lambda: all(normalised(t) in normalised(" ".join(
        log.speech_since(start))) for t in texts))
    xdotool("keyup", "Return")
    said = log.speech_since(start)
    with open(report, "a", encoding="utf-8") as out:
        out.write("warning: " + " | ".join(said) + "\n")
    print("warning spoken: " + " | ".join(said))
    check(warned and texts, f"the warning came up and Orca moved to its button: {texts}")
    spoken = normalised(" ".join(said))
    unread = [t for t in texts if normalised(t) not in spoken]
    check(read and not unread, f"the warning's text is read in full; not read: {unread}")
    if warning is None or not desktop.focus(warning):
        check(False, "the warning has the keyboard")
        return None
    log.poll()
    start = len(log.entries)
    xdotool("key", "Return")
    check(wait_for_gone(warning, 30), "the warning went with Return")
    check(desktop.focus(form), "the main window has the keyboard again")
    if not wait_until(log, 60, lambda: expected.presented(log.entries, start,
                                                         ("push button", "SAVE"))):
        return None
    return key_index(log.entries, start, "Return")


def value_line(stop, role, value):
    """Whether the line after the box's role ("Port: text.", "editable combo box.") is its
    value, whole."""
    lines = stop.speech
    at = next((i for i, line in enumerate(lines) if line == f"{role}."
               or line.endswith(f" {role}.")), None)
    return at is not None and at + 1 < len(lines) and \
        re.fullmatch(re.escape(value) + r"( selected)?\.?", lines[at + 1]) is not None


def box_heard_by_name_first(stop, name, value, description):
    """What is wrong with a text box's stop, or None: its first line, after Orca's word of a
    panel the focus enters, begins with the box's name; its value is spoken once (a
    password's never); its description comes last."""
    lines = list(stop.speech)
    while lines and lines[0].endswith(" panel."):
        lines.pop(0)
    value_lines = [line for line in lines
                   if re.fullmatch(re.escape(value) + r"( selected)?\.?", line)] if value else []
    if not lines or not lines[0].startswith(name):
        return f"begins {lines[:1]}, not with its name"
    if value and len(value_lines) != 1:
        return f"its value {value!r} is spoken {len(value_lines)} times"
    if lines[-1] != description:
        return f"ends {lines[-1]!r}, not with its description {description!r}"
    return None


def window_named(name, exclude=()):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                         capture_output=True, text=True).stdout.split()
    return next((w for w in out if w not in exclude), None)


def wait_for_gone(window, seconds):
    """Whether window is no longer shown within seconds."""
    deadline = time.monotonic() + seconds
    while window in subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                   capture_output=True, text=True).stdout.split():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.1)
    return True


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


# A text box as AT-SPI reports it: its role, its value, the (role, name) Orca's focus moves to
# (its own, or its combo box's), the role Orca speaks and its description (its combo's).
Box = collections.namedtuple("Box", "role value focus spoken_role description")


def text_boxes():
    """Every text box of the main window by the name it is heard by: a combo box's text box,
    which has none of its own, by the combo's."""
    boxes = {}
    for node in program_nodes():
        role = node.getRoleName()
        if role in ("text", "password text"):
            text = node.queryText()
            combo = node.parent if node.parent.getRoleName() == "combo box" else None
            focus = [(role, node.name)] + ([("combo box", combo.name)] if combo else [])
            boxes[combo.name if combo else node.name] = Box(
                role, text.getText(0, text.characterCount), focus,
                "editable combo box" if combo else role, (combo or node).description or "")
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


def descriptions():
    """Every control of the program by (role, name), with its accessible description."""
    return {(n.getRoleName(), n.name): n.description or "" for n in program_nodes()}


def window_title(line):
    """Whether line is Orca's announcement of a window by its title ("Zedevi COD frame.")."""
    return line.endswith(" frame.")


def cycle_lines(stops):
    """The cycle as one line a stop: its words less window titles, its role and its name."""
    return [f"{words(x for x in s.speech if not window_title(x))}\t{s.focus[0]}\t{s.focus[1]}"
            for s in stops if s.focus]


def compare_cycle(stops, reference):
    """Checks that each stop of the cycle speaks as many words as in the file reference, written
    on bare Xvfb, window titles aside; shows the stops that differ."""
    try:
        with open(reference, encoding="utf-8") as f:
            bare = f.read().splitlines()
    except FileNotFoundError:
        check(False, f"the cycle on bare Xvfb is in {reference}")
        return
    here = cycle_lines(stops)
    count = lambda lines: sum(int(line.split("\t")[0]) for line in lines)
    differ = [(b, h) for b, h in zip(bare, here) if b != h]
    check(here == bare,
          f"the cycle speaks as on bare Xvfb, window titles aside: {len(here)} stops, "
          f"{count(here)} words; there {len(bare)} stops, {count(bare)} words; stops that "
          f"differ: {differ}")


def drive(log_path, default_cfg, target, report, manager="", cycle_out="", cycle_reference=""):
    passwords = default_passwords(default_cfg)
    desktop = Desktop(manager)
    log = OrcaLog(log_path)
    about = wait_for_window("^Zedevi COD$", 30)
    check(about is not None, "the splash window came up")
    if about is None:
        return 1
    check(desktop.focus(about), "the splash window has the keyboard")
    deadline = time.monotonic() + 60
    while not (described := shown_frame_description()) and time.monotonic() < deadline:
        time.sleep(0.2)
    button = ("push button", "Enough Lets Go !")
    expected = Expected(descriptions())
    check(wait_until(log, 60, lambda: expected.presented(log.entries, 0, button)
                     and heard(log.entries, 0, lambda s: s == described)),
          "Orca attached and presented the splash window and its button")
    splash = [s for s in log.speech_since(0) if s not in ("Screen reader on.",)]
    print("splash: " + " | ".join(splash))
    check(any("Enough Lets Go ! push button" in s for s in splash),
          "the splash's button is spoken as a push button")
    check(described and described in splash,
          f"the splash says what the window is, its description {described!r}: {splash}")

    log.poll()
    start = len(log.entries)
    xdotool("key", "space")
    form = wait_for_window("^Zedevi COD$", 30, exclude=(about,))
    check(form is not None and desktop.focus(form),
          "the main window came up after the splash button and has the keyboard")
    if form is None:
        return 1
    expected = Expected(descriptions())
    # Orca works through the new window's events first; the first box's focus comes last.
    check(wait_until(log, 60, lambda: expected.presented(log.entries, start,
                                                         ("text", "Server Host Name"))),
          "Orca presented the main window and its first box")
    first = log.speech_since(start)
    check(heard(log.entries, start, window_title), f"the main window is announced: {first}")
    boxes = text_boxes()

    open(report, "w", encoding="utf-8").close()
    tabs = []
    saved = not target
    if saved:
        print("no refused save: no unwritable target")
    for _ in range(MAX_STOPS):
        at = press(log, "Tab", expected)
        if at is None:
            break
        tabs.append(at)
        focus = log.entries[focus_index(log.entries, at)][1]
        if focus == ("text", "Server Host Name"):
            break
        # The warning comes and goes between two Tabs, so the cycle's figures leave it out.
        if not saved and focus == ("push button", "SAVE"):
            check(refused_save(log, desktop, form, target, expected, report) is not None,
                  "the focus came back to SAVE after the warning")
            saved = True
    # One more key, which changes nothing, ends the last stop as the next Tab would.
    log.poll()
    xdotool("key", "Shift_L")
    check(wait_until(log, 60, lambda: key_index(log.entries, tabs[-1] + 1) is not None),
          "Orca took the key after the cycle")
    stops = [Stop(log.entries, at) for at in tabs]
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
    if cycle_out:
        with open(cycle_out, "w", encoding="utf-8") as out:
            out.write("".join(line + "\n" for line in cycle_lines(stops)))
    if cycle_reference:
        compare_cycle(stops, cycle_reference)
    check(stops[-1].focus == ("text", "Server Host Name"), "one Tab cycle came back to the start")
    check(all(s.focus is not None for s in stops), "every Tab moved Orca's focus")
    check(cycle_words <= MAX_WORDS_PER_CYCLE,
          f"a Tab cycle speaks at most {MAX_WORDS_PER_CYCLE} words: {cycle_words}")
    # A box keeps its selection as the focus leaves it.
    unselected = [s.focus for s in stops
                  if any(line.startswith("Text unselected") for line in s.speech)]
    check(not unselected, f"no stop says \"Text unselected.\": {unselected}")
    long_stops = [(s.focus[1], s.words) for s in stops if s.focus and s.words > MAX_WORDS_PER_STOP]
    check(not long_stops, f"no stop speaks over {MAX_WORDS_PER_STOP} words: {long_stops}")

    # Each box's value, as the box itself holds it, is spoken whole after the box's role; a
    # password, as the defaults' file writes it, not at all.
    focused = {s.focus: s for s in stops if s.focus}
    stop_of = {n: next((focused[f] for f in b.focus if f in focused), None)
               for n, b in boxes.items()}  # None: not in the cycle
    plain = {n: b for n, b in boxes.items() if b.role == "text"}
    masked = [n for n, b in boxes.items() if b.role == "password text"]
    whole = [n for n, b in plain.items()
             if stop_of[n] and value_line(stop_of[n], b.spoken_role, b.value)]
    print(f"values spoken whole: {len(whole)} of {len(plain)} boxes")
    cut = [(n, stop_of[n] and stop_of[n].speech) for n in plain if n not in whole]
    check(not cut, f"every box's value is spoken whole: {len(whole)} of {len(plain)}; not: {cut}")
    spoken = [n for n in masked
              if not stop_of[n] or any(p in stop_of[n].text for p in passwords)]
    check(len(masked) == 2 and not spoken and passwords,
          f"the {len(masked)} masked boxes are presented, their passwords {passwords} unspoken: "
          f"{spoken}")
    # Each box by its name first, its value once, its description last.
    wrong = [(n, box_heard_by_name_first(stop_of[n], n, b.value if b.role == "text" else "",
                                         b.description) if stop_of[n] else "not in the cycle")
             for n, b in boxes.items()]
    wrong = [(n, why) for n, why in wrong if why]
    check(not wrong, f"each of {len(boxes)} text boxes is heard by its name first, its value "
                     f"once, its description last; not: {wrong}")
    per_mode = [n for n in boxes if n.endswith(")")]  # "Score Limit (Deathmatch)"
    unheard = [n for n in per_mode if not stop_of[n] or n not in stop_of[n].text]
    check(len(per_mode) == PER_MODE_BOXES and not unheard,
          f"each of {len(per_mode)} per-mode boxes is heard with its game type; not: {unheard}")

    print(f"{len(failures)} checks failed" if failures else "all checks hold")
    return 1 if failures else 0


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "orca":
        run_orca(sys.argv[2], sys.argv[3:])
        return 0
    if 6 <= len(sys.argv) <= 9 and sys.argv[1] == "drive":
        return drive(*sys.argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
