#!/usr/bin/env bash
# Rows per second of `morvane-cli batch` on a generated file, against `cat` of the same file.
# Usage: bench/batch_rate.sh [ROWS]   (builds the bench preset first)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-2000000}
cmake --preset bench >/dev/null
cmake --build --preset bench --target morvane-cli >/dev/null
input=$(mktemp /tmp/morvane-batch-XXXXXX.tsv)
trap 'rm -f "$input"' EXIT
awk -v n="$rows" 'BEGIN { for (i = 0; i < n; i++)
    printf "https://aff.example/click?id=%d&ref=me\thttps://shop.example/item/%d\t%s\tItem %d <new> & A*\n",
           i, i, (i % 3 ? "text" : "image"), i }' > "$input"
echo "input: $rows rows, $(du -h "$input" | cut -f1)"
hyperfine --warmup 1 --runs 5 --export-json /tmp/morvane-batch.json \
    "build-bench/bin/morvane-cli batch $input > /dev/null" "cat $input > /dev/null"
median=$(python3 -c 'import json; print(json.load(open("/tmp/morvane-batch.json"))["results"][0]["median"])')
python3 -c "print(f'batch: median {float($median):.3f} s, {$rows / float($median) / 1e6:.2f} million rows/s')"
/usr/bin/time -f 'batch peak RSS: %M KiB' build-bench/bin/morvane-cli batch "$input" > /dev/null
