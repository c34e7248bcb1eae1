#!/bin/sh
# Types into the real window through IBus + Mozc or Fcitx 5 + Mozc while a lookup waits, and
# checks that the held keys were composed as live ones are (see README.md). Not run by CTest:
# it needs the input method packages, which CI does not install. Run it as an unprivileged user
# (Mozc refuses root) in a network namespace of its own, e.g. as root:
#   unshare -n sh -c 'ip link set lo up; runuser -u imetest -- tests/app/window/inputmethod/check-with-mozc.sh ibus build-test/bin/morvane'
set -eu
method=${1:?ibus or fcitx5}
program=$(realpath "${2:?the built morvane}")
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
stop() {
    case "$method" in ibus) ibus exit 2>/dev/null ;; fcitx5) fcitx5-remote -e 2>/dev/null ;; esac
    kill $pids ${DBUS_SESSION_BUS_PID:-} 2>/dev/null
    rm -rf "$work"
}
trap stop EXIT
display=:$((60 + $(id -u) % 30))
pids=
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids="$pids $!"
export DISPLAY="$display" XDG_CONFIG_HOME="$work/config" HOME="$work"
export XDG_RUNTIME_DIR="$work/run"; mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"; chmod 700 "$XDG_RUNTIME_DIR"
sleep 1
eval "$(dbus-launch --sh-syntax)"
openbox >"$work/openbox.log" 2>&1 &
pids="$pids $!"
case "$method" in
ibus)
    # Mozc under IBus starts in direct input unless told otherwise.
    mkdir -p "$XDG_CONFIG_HOME/mozc"
    printf 'engines {\n  name: "mozc-jp"\n  longname: "Mozc"\n  layout: "default"\n  rank: 80\n}\nactive_on_launch: True\n' \
        >"$XDG_CONFIG_HOME/mozc/ibus_config.textproto"
    ibus-daemon --xim --daemonize --replace
    # The engine's first start may be cancelled while the daemon settles.
    for try in 1 2 3 4 5 6 7 8 9 10; do
        sleep 1
        ibus engine mozc-jp 2>/dev/null && break
    done
    [ "$(ibus engine)" = mozc-jp ] || { echo "Mozc did not start under IBus" >&2; exit 1; }
    IBUS_ADDRESS=$(ibus address)
    export QT_IM_MODULE=ibus IBUS_ADDRESS ;;
fcitx5)
    mkdir -p "$XDG_CONFIG_HOME/fcitx5"
    printf '[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=mozc\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n[Groups/0/Items/1]\nName=mozc\nLayout=\n[GroupOrder]\n0=Default\n' \
        >"$XDG_CONFIG_HOME/fcitx5/profile"
    fcitx5 -d --disable=wayland >"$work/fcitx5.log" 2>&1
    sleep 2
    export QT_IM_MODULE=fcitx ;;
*) echo "usage: $0 ibus|fcitx5 MORVANE" >&2; exit 2 ;;
esac
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
python3 "$here/slow_redirect_server.py" >"$work/port" &
pids="$pids $!"
while [ ! -s "$work/port" ]; do sleep 0.2; done
"$program" >"$work/morvane.log" 2>&1 &
pids="$pids $!"
python3 "$here/type_during_lookup.py" "$method" "$(cat "$work/port")" || {
    status=$?
    echo "--- morvane's output:" >&2
    grep -v '^ *[A-Z][a-z].*: *[0-9a-f ]*$' "$work/morvane.log" | head -n 40 >&2
    exit $status
}
