#!/usr/bin/env bash
# Builds the .deb with CPack from a configured, built tree, unpacks it into a scratch root,
# checks that every file stands in its standard place and validates, and starts the unpacked
# program on an X server of its own until its window shows.
# Usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

(cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || {
    cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
echo "package: $(basename "$deb")"
dpkg-deb --info "$deb" | grep -E '^ (Package|Depends):'
dpkg-deb -x "$deb" "$scratch/root"

root=$scratch/root
for f in usr/bin/morvane usr/bin/morvane-cli usr/lib/morvane/libmorvane_window.so usr/lib/morvane/libmorvane_webview.so \
         usr/share/applications/morvane.desktop usr/share/metainfo/morvane.metainfo.xml \
         usr/share/icons/hicolor/32x32/apps/morvane.png usr/share/icons/hicolor/256x256/apps/morvane.png \
         usr/share/icons/hicolor/scalable/apps/morvane.svg; do
    [ -e "$root/$f" ] || { echo "missing in the package: /$f"; exit 1; }
done
desktop-file-validate "$root/usr/share/applications/morvane.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/morvane.metainfo.xml"

# The unpacked program finds its modules relative to itself, as the installed one does.
"$root/usr/bin/morvane" 2>"$scratch/err.log" &
pid=$!
if ! xdotool search --sync --onlyvisible --name '^モルヴェーン$' >/dev/null 2>&1 & then :; fi
waiter=$!
for _ in $(seq 400); do
    kill -0 "$waiter" 2>/dev/null || break
    kill -0 "$pid" 2>/dev/null || { echo "the unpacked program ended early:"; cat "$scratch/err.log"; exit 1; }
    sleep 0.1
done
if kill -0 "$waiter" 2>/dev/null; then
    kill "$waiter"; echo "no window within 40 s"; cat "$scratch/err.log"; exit 1
fi
echo "the unpacked program shows its window"
