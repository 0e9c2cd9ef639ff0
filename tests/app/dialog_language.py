#!/usr/bin/python3
"""Presses through the running program over AT-SPI, as a screen reader user would: the splash's
button, then SAVE, and reads the save dialog's buttons.

  dialog_language.py SAVE CANCEL
      checks that the dialog's Save and Cancel buttons are named SAVE and CANCEL (the texts of
      Qt's translation file for the locale the program runs in), then cancels it. Exits 0
      when every check holds.
"""
import sys

from atspi_tree import CAPTION, check, children, failures, press, program, showing, wait_for
from atspi_tree import walk as walk_with_parents

DIALOG = "Save VAD Avived File"


def walk(node):
    return (n for n, _ in walk_with_parents(node))


def shown_window(app, name, roles=("frame", "dialog")):
    """The showing top-level window of app named name."""
    return next((w for w in children(app) if w.getRoleName() in roles and w.name == name
                 and showing(w)), None)


def button(window, name):
    return next((n for n in walk(window) if n.getRoleName() == "push button"
                 and n.name == name and showing(n)), None)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    save_text, cancel_text = sys.argv[1:]
    app = wait_for(30, program)
    check(app is not None, "the program is on the accessibility bus")
    if app is None:
        return 1
    go = wait_for(30, lambda: (w := shown_window(app, CAPTION)) and button(w, "Enough Lets Go !"))
    check(go is not None, "the splash's button is shown")
    if go is None:
        return 1
    press(go)
    save = wait_for(30, lambda: next((button(w, "SAVE") for w in children(app)
                                      if w.name == CAPTION and showing(w)
                                      and button(w, "SAVE")), None))
    check(save is not None, "the main window's SAVE is shown")
    if save is None:
        return 1
    press(save)
    dialog = wait_for(30, lambda: shown_window(app, DIALOG))
    check(dialog is not None, f"the save dialog {DIALOG!r} came up")
    if dialog is None:
        return 1
    # Qt fills in the dialog's buttons as it shows it.
    names = wait_for(10, lambda: (n := sorted({b.name for b in walk(dialog)
                                               if b.getRoleName() == "push button"}))
                     and {save_text, cancel_text} <= set(n) and n or None)
    shown = sorted({b.name for b in walk(dialog) if b.getRoleName() == "push button"})
    check(names is not None,
          f"the dialog's buttons are named {save_text!r} and {cancel_text!r}: {shown}")
    cancel = button(dialog, cancel_text)
    if cancel is not None:
        press(cancel)
        check(wait_for(10, lambda: None if shown_window(app, DIALOG) else True) is not None,
              "the dialog went with its Cancel button")
    print(f"{len(failures)} checks failed" if failures else "all checks hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
