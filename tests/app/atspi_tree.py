#!/usr/bin/python3
"""Walks the running program's accessible tree over AT-SPI as a screen reader sees it: the
splash window, its button pressed through the action interface, then the main window's
names, descriptions, roles and groups. Exits 0 when every check holds."""
import sys
import time

import pyatspi

CAPTION = "Zedevi COD"
INPUT_ROLES = {"text", "password text", "check box", "combo box"}
GROUPS = ["Search and Destroy", "Team Deathmatch", "Deathmatch", "Retrieval Settings",
          "Behind Enemy Lines", "MAP ROTATION", "WEAPONS ALLOWED"]
GAME_TYPE_GROUPS = GROUPS[:5]
# Descriptions a user relies on: the line each writes and the engine's range.
DESCRIBED = {
    "Maximum Clients": ["sv_maxclients", "1 to 64"],
    "Port": ["net_port", "1 to 65535"],
    "Max Rate": ["sv_maxrate", "1000 to 90000"],
    "Kill Cam On": ["g_forceteamspectate"],
    "Server Host Name": ["sv_hostname"],
}

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_for(seconds, find):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    return None


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def walk(node, parent=None):
    yield node, parent
    for child in children(node):
        yield from walk(child, node)


def program():
    for app in children(pyatspi.Registry.getDesktop(0)):
        if app is not None and app.name == "zedevi-cod":
            return app
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def frames(app, predicate):
    for frame in children(app):
        if frame.getRoleName() == "frame" and predicate(frame):
            return frame
    return None


def check_about(app):
    about = frames(app, lambda f: showing(f))
    check(about is not None, "the splash window is a showing frame")
    if about is None:
        return None
    check(about.name == CAPTION, f"the splash frame is named {CAPTION!r}")
    roles = [n.getRoleName() for n, _ in walk(about)][1:]
    check(roles.count("push button") == 1 and "filler" not in roles,
          f"the splash frame holds labels and one button: {sorted(set(roles))}")
    button = next((n for n, _ in walk(about) if n.getRoleName() == "push button"), None)
    check(button is not None and button.name == "Enough Lets Go !", "the button is named by its caption")
    return about, button


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    index = next((i for i, n in enumerate(names) if n.lower() == "press"), None)
    check(index is not None, f"the button offers a press action: {names}")
    if index is not None:
        action.doAction(index)


def check_form(form):
    nodes = list(walk(form))
    check(form.getRoleName() == "frame" and form.name == CAPTION,
          f"the main window is a frame named {CAPTION!r}")
    roles = [n.getRoleName() for n, _ in nodes]
    check("filler" not in roles, "no decorative line in the tree")
    inputs = [(n, p) for n, p in nodes
              if n.getRoleName() in INPUT_ROLES and p.getRoleName() != "combo box"]
    check(len(inputs) == 70, f"70 inputs, found {len(inputs)}")
    names = [n.name for n, _ in inputs]
    check(all(names), "every input has a name")
    check(len(set(names)) == len(names),
          "the inputs' names are distinct: " + str(sorted({x for x in names if names.count(x) > 1})))
    descriptions = {n.name: n.description for n, _ in inputs}
    check(all(descriptions.values()), "every input has a description")
    check(len(set(descriptions.values())) == len(descriptions), "the descriptions are distinct")
    for name, words in DESCRIBED.items():
        text = descriptions.get(name, "")
        check(all(w in text for w in words), f"{name!r} says {words}: {text!r}")
    combo = [n for n, _ in inputs if n.getRoleName() == "combo box"]
    check(len(combo) == 1 and combo[0].name == "Game Type",
          f"the Game Type box is named 'Game Type': {[c.name for c in combo]}")
    buttons = sorted(n.name for n, _ in nodes if n.getRoleName() == "push button")
    check(buttons == ["EXIT", "SAVE"], f"the buttons shown are SAVE and EXIT: {buttons}")

    # Qt's bridge gives its Grouping role the AT-SPI role "panel".
    groups = [n for n in children(form) if n.getRoleName() in ("grouping", "panel")]
    check([g.name for g in groups] == GROUPS,
          f"groups ({', '.join(sorted({g.getRoleName() for g in groups}))}) under their headings: "
          f"{[g.name for g in groups]}")
    for group in groups:
        members = [n for n, p in walk(group) if n.getRoleName() in INPUT_ROLES]
        labels = [n.name for n, _ in walk(group) if n.getRoleName() == "label"]
        check(group.name in labels and members, f"group {group.name!r} holds its heading and "
              f"{len(members)} inputs")
        if group.name in GAME_TYPE_GROUPS:
            check(all(m.name.endswith(f"({group.name})") for m in members),
                  f"the inputs of {group.name!r} carry its name: {[m.name for m in members]}")
    print(f"{len(nodes)} accessible objects, {len(inputs)} inputs, {len(groups)} groups; e.g. "
          + ", ".join(repr(x) for x in names[24:27]))


def main():
    app = wait_for(20, program)
    check(app is not None, "the program is on the accessibility bus")
    if app is None:
        return 1
    about_and_button = wait_for(10, lambda: frames(app, showing) and check_about(app))
    if about_and_button is None:
        return 1
    about, button = about_and_button
    press(button)
    form = wait_for(15, lambda: frames(app, lambda f: f.childCount > 20 and showing(f)))
    check(form is not None, "the main window came up after the press")
    if form is None:
        return 1
    check(wait_for(5, lambda: True if not showing(about) else None) is not None,
          "the splash window is hidden")
    check_form(form)
    print(f"{len(failures)} checks failed" if failures else "all checks hold")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
