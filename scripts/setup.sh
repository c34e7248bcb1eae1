#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Morvane need.
# Idempotent: packages already present are skipped, and apt is not touched at all
# when nothing is missing.
set -euo pipefail

packages=(
    cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev libqt6webenginecore6-bin qt6-l10n-tools
    libgl-dev libxcb1-dev libasio-dev libssl-dev openssl
    googletest libgtest-dev libbenchmark-dev curl strace
    xvfb xauth xdotool xclip openbox weston qt6-wayland qt6-base-private-dev fonts-ipafont-gothic
    desktop-file-utils appstream dpkg-dev file
    scdoc groff-base lintian bash-completion nlohmann-json3-dev
    libidn2-dev libpsl-dev publicsuffix curl hyperfine libgumbo-dev libxml2-dev
    iptables libnetfilter-queue-dev valgrind
    dbus-daemon at-spi2-core python3-pyatspi adwaita-qt6
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "setup: installing ${missing[*]}"
"${sudo[@]}" apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
