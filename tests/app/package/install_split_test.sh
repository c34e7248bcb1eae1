#!/usr/bin/env bash
# The install components, which are the Debian packages (debian/rules installs each into its own):
# each holds exactly its files; nothing in morvane-cli needs Qt and nothing in morvane needs Qt
# WebEngine; and the window installed without morvane-panel starts on an X server of its own and
# shows its window, its panel left empty.
# Usage: install_split_test.sh BUILD_DIR   (under xvfb-run)
set -euo pipefail
build=$1
scratch=$(mktemp -d)
pid=
waiter=
cleanup() {
    if [ -n "$waiter" ]; then kill "$waiter" 2>/dev/null || true; wait "$waiter" 2>/dev/null || true; fi
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT
fail=0

declare -A expected=(
    [morvane-cli]="usr/bin/morvane-cli
usr/lib/morvane/modules/libmorvane_tls.so
usr/share/bash-completion/completions/morvane-cli
usr/share/man/man1/morvane-cli.1.gz"
    [morvane]="usr/bin/morvane
usr/lib/morvane/modules/libmorvane_window.so
usr/share/applications/morvane.desktop
$(for s in 16 32 48 64 128 256; do echo "usr/share/icons/hicolor/${s}x$s/apps/morvane.png"; done)
usr/share/icons/hicolor/scalable/apps/morvane.svg
usr/share/man/man1/morvane.1.gz
usr/share/metainfo/morvane.metainfo.xml"
    [morvane-panel]="usr/lib/morvane/modules/libmorvane_webview.so"
    [doc]="usr/share/doc/morvane/changelog.gz
usr/share/doc/morvane/copyright"
    # What an install rule without a component installs; no package would hold it.
    [Unspecified]=""
)

for component in "${!expected[@]}"; do
    DESTDIR=$scratch/$component cmake --install "$build" --component "$component" --prefix /usr >/dev/null
    mkdir -p "$scratch/$component"
    got=$(cd "$scratch/$component" && find . ! -type d -printf '%P\n' | LC_ALL=C sort)
    want=$(printf '%s' "${expected[$component]}" | LC_ALL=C sort)
    if [ "$got" != "$want" ]; then
        echo "the component $component holds"; diff <(echo "$want") <(echo "$got") | sed -n 's/^[<>]/  &/p'
        echo "  (< missing, > not expected)"; fail=1
    fi
done

# needs COMPONENT PATTERN: the ELF files of COMPONENT that name a library matching PATTERN.
needs() {
    find "$scratch/$1" -type f -print0 | while IFS= read -r -d '' f; do
        if readelf -d "$f" 2>/dev/null | grep -E "\(NEEDED\).*\[($2)" >/dev/null; then echo "${f#"$scratch/"}"; fi
    done
}
qt=$(needs morvane-cli 'libQt6')
[ -z "$qt" ] || { echo "morvane-cli needs Qt in: $qt"; fail=1; }
engine=$(needs morvane 'libQt6WebEngine')
[ -z "$engine" ] || { echo "morvane needs Qt WebEngine in: $engine"; fail=1; }
[ -n "$(needs morvane-panel 'libQt6WebEngineWidgets')" ] || { echo "the panel module does not link Qt WebEngine"; fail=1; }
[ "$fail" -eq 0 ] || exit 1

# The window as morvane and morvane-cli install it, without the panel.
root=$scratch/root
mkdir "$root"
cp -a "$scratch/morvane-cli/." "$scratch/morvane/." "$root/"
others() {
    local running
    running=$(pgrep -u "$(id -u)" -x morvane | grep -vx "$pid" | paste -sd " " || true)
    [ -z "$running" ] || echo "another Morvane of this user is running (pid $running); this test needs none"
}
"$root/usr/bin/morvane" 2>"$scratch/err.log" &
pid=$!
# xdotool prints the id of each window it finds; only its success with an id counts as a window.
xdotool search --sync --onlyvisible --name '^モルヴェーン$' >"$scratch/window" 2>"$scratch/xdotool.log" &
waiter=$!
for _ in $(seq 400); do
    kill -0 "$waiter" 2>/dev/null || break
    kill -0 "$pid" 2>/dev/null || { echo "the window without its panel ended early:"; cat "$scratch/err.log"; others; exit 1; }
    sleep 0.1
done
if kill -0 "$waiter" 2>/dev/null; then
    echo "no window within 40 s"; cat "$scratch/err.log"; exit 1
fi
found=0
wait "$waiter" || found=$?
waiter=
if [ "$found" -ne 0 ] || ! grep -qE '^[0-9]+$' "$scratch/window"; then
    echo "xdotool found no window (exit status $found):"; cat "$scratch/xdotool.log" "$scratch/err.log"; exit 1
fi
# A missing panel is no fault of the installation: the window says nothing about it.
if grep -i 'panel\|engine' "$scratch/err.log"; then
    echo "the window without its panel complained (above)"; exit 1
fi
echo "each component holds its files; the window without its panel shows $(head -n1 "$scratch/window")"
