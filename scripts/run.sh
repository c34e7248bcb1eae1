#!/usr/bin/env bash
# Installs what is missing, builds the release build and starts Morvane.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
exec build/bin/morvane-cli compose --address 'https://example.com/?id=1&ref=me' --status 'https://example.com/' --text 'Example <shop>'
