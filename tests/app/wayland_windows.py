#!/usr/bin/python3
"""Follows the program's Wayland windows in its WAYLAND_DEBUG log and presses the About
window's button through AT-SPI, as a screen reader would, since the test compositor has no
input to inject.

  wayland_windows.py LOG TITLE APP-ID BUTTON SECONDS [REACH...]

Waits for a toplevel titled TITLE with a buffer on screen (the About window), does BUTTON's
action, then waits for a second such toplevel (the main window) while the first goes away.
Both must carry APP-ID, the menu entry's name, by which the desktop finds their icon.
With REACH (push button names, for a small output): the main window's buttons must lie inside
the window, where a pointer can click them, once its scroll bars are moved to their ends.
"""
import re
import sys
import time

# "[ 1234.567]  -> wl_surface@7.attach(wl_buffer@19, 0, 0)": requests carry the arrow.
REQUEST = re.compile(r"^\[[ \d.]+\]\s+-> (\w+)@(\d+)\.(\w+)\((.*)\)$")


class Toplevel:
    def __init__(self, serial, surface):
        self.serial, self.surface = serial, surface
        self.title = None
        self.app_id = None
        self.min_size = self.max_size = None  # the last set_min_size, set_max_size: "W, H"
        self.shown = False      # a commit with a buffer attached since the role was given
        self.destroyed = False

    def __str__(self):
        return (f"toplevel #{self.serial} {self.title!r} app id {self.app_id!r} "
                f"on wl_surface@{self.surface}")


def toplevels(log_path):
    """Every xdg_toplevel the client made, in order, from its request log."""
    xdg_surfaces = {}  # xdg_surface id -> wl_surface id
    live = {}          # xdg_toplevel id -> Toplevel; ids are reused after destroy
    by_surface = {}    # wl_surface id -> Toplevel of the role it holds now
    pending = {}       # wl_surface id -> attached buffer not yet committed
    made = []
    with open(log_path, errors="replace") as log:
        for line in log:
            m = REQUEST.match(line.rstrip("\n"))
            if not m:
                continue
            interface, obj, request, args = m.group(1), m.group(2), m.group(3), m.group(4)
            if interface == "xdg_wm_base" and request == "get_xdg_surface":
                ids = re.findall(r"@(\d+)", args)
                xdg_surfaces[ids[0]] = ids[1]
            elif interface == "xdg_surface" and request == "get_toplevel":
                new = re.search(r"xdg_toplevel@(\d+)", args).group(1)
                top = Toplevel(len(made) + 1, xdg_surfaces.get(obj))
                live[new] = top
                by_surface[top.surface] = top
                made.append(top)
            elif interface == "xdg_toplevel" and request == "set_title" and obj in live:
                live[obj].title = args.strip('"')
            elif interface == "xdg_toplevel" and request == "set_app_id" and obj in live:
                live[obj].app_id = args.strip('"')
            elif interface == "xdg_toplevel" and request == "set_min_size" and obj in live:
                live[obj].min_size = args
            elif interface == "xdg_toplevel" and request == "set_max_size" and obj in live:
                live[obj].max_size = args
            elif interface == "xdg_toplevel" and request == "destroy" and obj in live:
                live.pop(obj).destroyed = True
            elif interface == "wl_surface" and request == "attach":
                pending[obj] = not args.startswith("nil")
            elif interface == "wl_surface" and request == "commit":
                top = by_surface.get(obj)
                if top and not top.destroyed and pending.pop(obj, False):
                    top.shown = True
    return made


def wait_for(what, seconds, test):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = test()
        if found:
            return found
        time.sleep(0.1)
    sys.exit(f"FAIL: {what} within {seconds} s")


def press(button_name, seconds):
    import pyatspi  # Debian's python3-pyatspi; only this step needs it

    def find_button():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or app.name != "zedevi-cod":
                continue
            button = pyatspi.findDescendant(
                app, lambda a: a.getRoleName() == "push button" and a.name == button_name)
            if button:
                return button
        return None

    button = wait_for(f"no push button {button_name!r} on the accessibility bus", seconds,
                      find_button)
    action = button.queryAction()
    names = [action.getName(i).lower() for i in range(action.nActions)]
    if "press" not in names:
        sys.exit(f"FAIL: {button_name!r} offers no press action, only {names}")
    action.doAction(names.index("press"))
    print(f"pressed {button_name!r} through AT-SPI")


def reach(title, names, seconds):
    """Moves the main window's scroll bars to their ends as a pointer would drag them, then
    checks that each named button lies wholly inside the window."""
    import pyatspi

    window_coords = pyatspi.WINDOW_COORDS

    def main_frame():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None or app.name != "zedevi-cod":
                continue
            for frame in app:
                if frame and frame.name == title and frame.childCount > 20 and \
                        frame.getState().contains(pyatspi.STATE_SHOWING):
                    return frame
        return None

    frame = wait_for("no showing main window on the accessibility bus", seconds, main_frame)
    size = frame.queryComponent().getExtents(window_coords)
    bars = [c for c in frame if c and c.getRoleName() == "scroll bar"]
    print(f"main window {size.width}x{size.height}, {len(bars)} scroll bars")
    if not bars:
        sys.exit("FAIL: the main window shows no scroll bar on the small output")
    for bar in bars:
        value = bar.queryValue()
        value.currentValue = value.maximumValue

    def inside(button):
        box = button.queryComponent().getExtents(window_coords)
        return (box.x >= 0 and box.y >= 0 and box.x + box.width <= size.width
                and box.y + box.height <= size.height), box

    for name in names:
        button = pyatspi.findDescendant(
            frame, lambda a: a.getRoleName() == "push button" and a.name == name)
        if button is None:
            sys.exit(f"FAIL: no push button {name!r} in the main window")
        ok = wait_for(f"{name!r} inside the window after scrolling", seconds,
                      lambda: inside(button)[0])
        box = inside(button)[1]
        print(f"{name!r} at {box.x},{box.y} {box.width}x{box.height}: inside" if ok else "")


def main(argv):
    if len(argv) < 6:
        sys.exit(__doc__)
    log_path, title, app_id, button, seconds = argv[1:5] + [float(argv[5])]
    reachable = argv[6:]

    def shown(exclude=()):
        return next((t for t in toplevels(log_path)
                     if t.title == title and t.shown and not t.destroyed
                     and t.serial not in exclude), None)

    about = wait_for(f"no toplevel {title!r} with a buffer", seconds, shown)
    print(f"About window up: {about}")
    press(button, seconds)
    main_window = wait_for(f"no second toplevel {title!r} with a buffer", seconds,
                           lambda: shown(exclude=(about.serial,)))
    print(f"main window up: {main_window}")
    wait_for("the About window's toplevel is not destroyed", seconds,
             lambda: toplevels(log_path)[about.serial - 1].destroyed)
    print("About window hidden")
    for window in (about, main_window):
        if window.app_id != app_id:
            sys.exit(f"FAIL: {window} has not the app id {app_id!r}")
    if reachable:
        reach(title, reachable, seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
