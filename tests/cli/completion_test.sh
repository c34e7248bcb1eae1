#!/usr/bin/env bash
# The bash completion of morvane-cli, run as bash-completion runs it: the commands that --help
# lists (no more, no fewer), each command's options as its usage names them, files for batch,
# and nothing where a value is expected.
# Usage: completion_test.sh MORVANE_CLI COMPLETION_SCRIPT
set -uo pipefail
cli=$1
script=$2
# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$script"
fail=0

# Prints, one a line and sorted, what completing `line` (the cursor at its end) offers.
offers() {
    COMP_LINE=$1
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _morvane_cli morvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort
}
expect() {  # expect LINE WANT...: the offer is exactly WANT
    local line=$1 got want
    got=$(offers "$line")
    shift
    want=$(printf '%s\n' "$@" | sed '/^$/d' | sort)
    [ "$got" == "$want" ] || { printf 'completing %q offers:\n%s\nwanted:\n%s\n' "$line" "$got" "$want"; fail=1; }
}
includes() {  # includes LINE WANT...: the offer holds every WANT
    local line=$1 got
    got=$(offers "$line")
    shift
    for w in "$@"; do
        grep -qxF -- "$w" <<<"$got" || { printf 'completing %q does not offer %s\n' "$line" "$w"; fail=1; }
    done
}

mapfile -t commands < <("$cli" --help | awk '/^Commands:/{inside = 1; next} inside && NF {print $1}')
[ ${#commands[@]} -gt 0 ] || { echo "--help lists no commands"; exit 1; }
expect "morvane-cli " "${commands[@]}" --help --version
expect "morvane-cli --v" --version
expect "morvane-cli lo" lookup
for command in "${commands[@]}"; do
    mapfile -t options < <("$cli" "$command" --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u)
    includes "morvane-cli $command --" --help "${options[@]}"
done
expect "morvane-cli compose --" --address --status --text --image --form --help
expect "morvane-cli compose --address a --" --address --status --text --image --form --help
for option in --address --status --text --image; do
    expect "morvane-cli compose $option "
    expect "morvane-cli compose $option -"
done
expect "morvane-cli compose --text=a"
for command in compose batch; do
    expect "morvane-cli $command --form " classic today
    expect "morvane-cli $command --form t" today
    expect "morvane-cli $command --form=c" classic
done
expect "morvane-cli lookup --" --trace --https --meta-refresh --timeout --proxy --noproxy --json --jobs --input --no-progress -- --help
expect "morvane-cli lookup --https --t" --trace --timeout
expect "morvane-cli lookup --j" --json --jobs
expect "morvane-cli lookup --timeout "
expect "morvane-cli lookup --proxy "
expect "morvane-cli lookup --noproxy "
expect "morvane-cli lookup --n" --noproxy --no-progress
expect "morvane-cli lookup --jobs "
expect "morvane-cli lookup --jobs=4"
expect "morvane-cli lookup --input -" -
expect "morvane-cli lookup -- --"
expect "morvane-cli lookup http://a/ --js" --json
expect "morvane-cli lookup http://a/ -- b --"
expect "morvane-cli compose --address a -- --"
expect "morvane-cli help " "${commands[@]}"
expect "morvane-cli help --" --help
expect "morvane-cli help lookup "
expect "morvane-cli audit --" --https --meta-refresh --timeout --jobs --all-links --json --write --no-progress -- --help
expect "morvane-cli audit --jobs "
expect "morvane-cli audit --timeout "
expect "morvane-cli audit --w" --write
expect "morvane-cli escape -" -- --help -
expect "morvane-cli unescape --" -- --help
expect "morvane-cli batch -" --form -- --help -

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
touch "$folder/rows one.tsv" "$folder/rows2.tsv" "$folder/-dash.tsv"
cd "$folder" || exit 1
expect "morvane-cli lookup --input r" "rows one.tsv" rows2.tsv
expect "morvane-cli lookup --jobs 2 --input=rows2" rows2.tsv
for command in batch escape unescape; do
    expect "morvane-cli $command r" "rows one.tsv" rows2.tsv
    expect "morvane-cli $command rows2.tsv " "rows one.tsv" rows2.tsv -dash.tsv
    expect "morvane-cli $command rows2.tsv --h" --help
    expect "morvane-cli $command -- -d" -dash.tsv
    expect "morvane-cli $command -- rows2.tsv -" -dash.tsv
    expect "morvane-cli $command -- -dash.tsv " "rows one.tsv" rows2.tsv -dash.tsv
done
expect "morvane-cli batch --form today r" "rows one.tsv" rows2.tsv
expect "morvane-cli batch rows2.tsv --form " classic today
expect "morvane-cli batch -- --form " "rows one.tsv" rows2.tsv -dash.tsv
expect "morvane-cli escape - " "rows one.tsv" rows2.tsv -dash.tsv

[ "$fail" -eq 0 ] && echo "the completion offers what --help names"
exit "$fail"
