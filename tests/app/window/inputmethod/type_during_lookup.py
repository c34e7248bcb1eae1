# Drives the window of check-with-mozc.sh: finds its controls through AT-SPI, clicks and types
# with xdotool as a user does, and reads the fields back through AT-SPI.
import subprocess, sys, time
import pyatspi

method, port = sys.argv[1], sys.argv[2]
address = f"http://127.0.0.1:{port}/aff"

def find_app():
    for _ in range(300):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name in ("morvane", "モルヴェーン"):
                return app
        time.sleep(0.2)
    sys.exit("the window did not show up on the accessibility bus")

def control(app, name, role):
    found = pyatspi.findDescendant(app, lambda a: a.name == name and a.getRoleName() == role)
    if found is None:
        sys.exit(f"no {role} named {name}")
    return found

def xdo(*args):
    subprocess.run(["xdotool", *args], check=True)

def click(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdo("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")
    time.sleep(0.3)

def text(accessible):
    t = accessible.queryText()
    return t.getText(0, t.characterCount)

def im_on():
    if method == "fcitx5":
        subprocess.run(["fcitx5-remote", "-o"], check=False)
        time.sleep(0.3)

app = find_app()
time.sleep(2)
e1 = control(app, "アフィリエイトURL", "text")
e2 = control(app, "ステータスバー表示用", "text")
e3 = control(app, "文章または画像URL", "text")
auto = control(app, "自動取得", "push button")
failures = 0

def expect(what, got, want):
    global failures
    ok = got == want
    failures += 0 if ok else 1
    print(f"{'PASS' if ok else 'FAIL'} {method}: {what}: {got!r}" + ("" if ok else f" (want {want!r})"))

# Without a lookup, as a reference: the input method composes in e3.
click(e3)
im_on()
xdo("type", "--delay", "60", "osusume")
xdo("key", "Return")
time.sleep(1)
expect("e3 after typing osusume Enter without a lookup", text(e3), "おすすめ")
xdo("key", "ctrl+a", "BackSpace")

# Held keys are composed in the field clicked during the lookup; Enter commits, and stays there.
click(e1)
xdo("type", "--delay", "30", address)
xdo("key", "ctrl+l")
time.sleep(0.3)
click(e3)
im_on()
xdo("type", "--delay", "60", "osusume")
xdo("key", "Return")
time.sleep(6)
expect("e3 after typing osusume Enter during a lookup", text(e3), "おすすめ")
expect("e2 after the lookup", text(e2), f"http://127.0.0.1:{port}/done")
expect("e1, typed before the lookup", text(e1), address)

# A composition open when the lookup starts is committed in its field; what is typed during the
# lookup goes to the field clicked then.
xdo("key", "ctrl+a", "BackSpace")
click(e2)
im_on()
xdo("type", "--delay", "60", "nihon")
time.sleep(0.5)
click(auto)
click(e3)
xdo("type", "--delay", "60", "go")
xdo("key", "Return")
time.sleep(6)
expect("e2 after composing nihon, 自動取得", text(e2), f"http://127.0.0.1:{port}/done")
expect("e3 after typing go Enter during the lookup", text(e3), "ご")
sys.exit(1 if failures else 0)
