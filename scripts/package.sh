#!/usr/bin/env bash
# Builds the Debian packages (morvane-cli, morvane, morvane-panel and their -dbgsym) from a clean
# clone of the committed HEAD with dpkg-buildpackage, checks them with lintian --pedantic, and
# prints their sizes and sha256 sums. Installs the build dependencies with apt-get when missing.
# Uncommitted changes are not in the packages.
#   scripts/package.sh [--twice] [OUTPUT_DIR]     (OUTPUT_DIR: build-deb/ by default)
# --twice builds again in another folder a minute later and fails unless every .deb (and -dbgsym)
# is byte for byte the same.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
twice=0
if [ "${1:-}" == --twice ]; then twice=1; shift; fi
out=$(realpath -m "${1:-build-deb}")
jobs=$(nproc)

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "package.sh: the work tree has uncommitted changes; the packages are built from HEAD without them" >&2

# build FOLDER: clones HEAD into FOLDER/morvane and builds the binary packages there.
build() {
    rm -rf "$1"
    mkdir -p "$1"
    git clone --quiet --no-hardlinks "$source_dir" "$1/morvane"
    (
        cd "$1/morvane"
        if ! dpkg-checkbuilddeps >/dev/null 2>&1; then
            "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q ./ >/dev/null
        fi
        # SOURCE_DATE_EPOCH comes from debian/changelog, whatever the caller's environment says.
        env -u SOURCE_DATE_EPOCH dpkg-buildpackage -us -uc -b -j"$jobs" >"$1/build.log" 2>&1 || {
            tail -n 40 "$1/build.log"; echo "package.sh: the build failed; the whole log is $1/build.log" >&2; exit 1; }
    )
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
start=$(date +%s)
build "$scratch/first"
echo "package.sh: built in $(($(date +%s) - start)) s"
command -v lintian >/dev/null || "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q lintian >/dev/null

mkdir -p "$out"
rm -f "$out"/morvane*
find "$scratch/first" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.ddeb' -o -name '*.buildinfo' -o -name '*.changes' \) \
    -exec cp -t "$out" {} +
changes=$(ls "$out"/*.changes)

# lintian warns on stderr when it runs as root; that line is not about the packages.
status=0
lintian --pedantic --display-info --fail-on error,warning "$changes" >"$scratch/lintian.log" \
    2> >(grep -v 'running with root privileges is not recommended' >&2) || status=$?
cat "$scratch/lintian.log"
if grep -qE '^[EW]: ' "$scratch/lintian.log" || [ "$status" -ne 0 ]; then
    echo "package.sh: lintian found errors or warnings (exit status $status)" >&2
    exit 1
fi

for deb in "$out"/*.deb; do
    printf '%-60s %8s bytes, installed %6s KiB\n' "$(basename "$deb")" "$(stat -c %s "$deb")" \
        "$(dpkg-deb -f "$deb" Installed-Size)"
done
(cd "$out" && sha256sum ./*.deb)

if [ "$twice" -eq 1 ]; then
    sleep 60  # another minute, so that anything taken from the clock differs
    start=$(date +%s)
    build "$scratch/second/in/another/folder"
    echo "package.sh: built again in $(($(date +%s) - start)) s"
    differ=0
    for deb in "$out"/*.deb; do
        again=$scratch/second/in/another/folder/$(basename "$deb")
        cmp -s "$deb" "$again" || { echo "package.sh: $(basename "$deb") differs between the two builds" >&2; differ=1; }
    done
    [ "$differ" -eq 0 ] || exit 1
    echo "package.sh: both builds gave the same bytes"
fi
rel=$(realpath --relative-to=. "$out")
case $rel in ../*) rel=$out ;; *) rel=./$rel ;; esac
echo "package.sh: install with: sudo apt-get install $rel/morvane-cli_*.deb $rel/morvane_*.deb"
