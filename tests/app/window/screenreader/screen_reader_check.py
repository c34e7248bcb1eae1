# The window as a screen reader meets it over AT-SPI, on the real program once the web panel has
# joined: the program offers only its shown window, one object holds the focus as it moves, and
# each copy is sent as a notification that shows, which screen readers speak.
# Run by CTest inside its own X server and session bus: screen_reader_check.py PROGRAM
import os, subprocess, sys, tempfile, time
import pyatspi
from gi.repository import GLib

failures = []

def check(ok, what):
    print(("PASS " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)

def wait_for(condition, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = condition()
        if found:
            return found
        time.sleep(0.2)
    sys.exit(f"FAIL {what} within {seconds} s")

def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name in ("morvane", "モルヴェーン"):
            return app
    return None

def is_web_document(node):
    return node.getRoleName() == "document web"

def descendants(node, skipped=lambda node: False):
    # Every object below `node`, leaving out those `skipped` and all below them.
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None or skipped(child):
            continue
        yield child
        yield from descendants(child, skipped)

def web_document(app):
    return next((a for a in descendants(app) if is_web_document(a)), None)

def focused_outside_page(app):
    # The names of the objects that claim the focus. The page's own document reports the engine's
    # focus within the page, which the program does not decide; everything else must claim the
    # focus only where it is.
    return [a.name for a in descendants(app, is_web_document) if a.getState().contains(pyatspi.STATE_FOCUSED)]

def key(*keys):
    subprocess.run(["xdotool", "key", "--delay", "60", *keys], check=True)
    time.sleep(0.6)

def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)

def notifications_during(action):
    seen = []
    def on_showing(event):
        try:
            seen.append((event.detail1, event.source.getRoleName(), event.source.name))
        except Exception:
            pass
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    GLib.timeout_add(300, lambda: (action(), False)[1])
    GLib.timeout_add(3000, lambda: (pyatspi.Registry.stop(), False)[1])
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_showing, "object:state-changed:showing")
    return [s for s in seen if s[2] == "コピーしました"]

def main():
    home = tempfile.mkdtemp()
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    manager = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)  # managed from its first map, so that it is activated as a user's window is
    program = subprocess.Popen([sys.argv[1]], env=env)
    try:
        app = wait_for(application, 60, "the window on the accessibility bus")
        wait_for(lambda: web_document(app), 60, "the web panel in the window's tree")
        tops = [(app.getChildAtIndex(i).getRoleName(), app.getChildAtIndex(i).name) for i in range(app.childCount)]
        check(tops == [("frame", "モルヴェーン")], f"only the shown window is offered: {tops}")

        stops = [["アフィリエイトURL"], ["ステータスバー表示用"], ["文章"], ["文章または画像URL"], ["生成されたHTML"], ["案内"]]
        for i, want in enumerate(stops):
            if i > 0:
                key("Tab")
            got = focused_outside_page(app)
            check(got == want, f"Tab stop {i}: the focus is claimed by {got}, wanted {want}")

        key("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
        type_text("http://example.invalid/a")
        key("Tab", "x", "Tab", "Tab", "y", "ctrl+g")
        shown = notifications_during(lambda: subprocess.Popen(
            ["sh", "-c", "xdotool key ctrl+shift+c; sleep 0.4; xdotool key ctrl+shift+c"]))
        roles = {role for _, role, _ in shown}
        check(roles == {"notification"}, f"the copy note is a notification: {roles}")
        check([d for d, _, _ in shown].count(1) == 2, f"each of two copies shows it: {shown}")
    finally:
        program.terminate()
        program.wait(timeout=30)
        manager.terminate()
    return 1 if failures else 0

sys.exit(main())
