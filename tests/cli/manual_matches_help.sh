#!/usr/bin/env bash
# The manual page and the usage that morvane-cli prints must not contradict each other: the same
# commands on both sides, every option that a usage text names described in the page as an item
# of its own (each command's options in that command's own section), and no option described in
# a command's section that its usage text does not name; each exit status of lookup with its code.
# Usage: manual_matches_help.sh MORVANE_CLI PAGE.scd
set -euo pipefail
cli=$1
page=$2
fail=0

# The "## name" subsections of the COMMANDS section.
section_names() { awk '/^# /{inside = ($0 == "# COMMANDS")} inside && /^## /{print $2}' "$page" | sort; }
# The text of one command's subsection.
section_of() { awk -v want="## $1" '/^#/{inside = ($0 == want)} inside' "$page"; }
# Every long option a usage text names.
options_in() { grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }
# The long options that the text on stdin describes as items of their own.
described_options() { grep -oE -- "^(\*-[a-zA-Z]\*, )?\*--[a-z][a-z0-9-]*\*" | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u; }
# Whether the text on stdin describes `option` as an item of its own: a line "*--name*",
# "*--name* _VALUE_" or "*-x*, *--name*".
describes() { grep -qE -- "^(\*-[a-zA-Z]\*, )?\*$1\*( _[A-Z]+_)?$"; }

help_commands=$("$cli" --help | awk '/^Commands:/{inside = 1; next} inside && NF {print $1}' | sort)
page_commands=$(section_names)
[ -n "$help_commands" ] || { echo "--help lists no commands"; exit 1; }
if [ "$help_commands" != "$page_commands" ]; then
    echo "commands differ between --help and the manual page:"
    diff <(echo "$help_commands") <(echo "$page_commands") || true
    fail=1
fi

for option in $("$cli" --help | options_in); do
    describes "$option" <"$page" || { echo "$option of --help is not described in the manual page"; fail=1; }
done
for command in $help_commands; do
    text=$(section_of "$command")
    for option in $("$cli" "$command" --help | options_in); do
        describes "$option" <<<"$text" || { echo "$command $option is not described in the page's section $command"; fail=1; }
    done
    usage=$("$cli" "$command" --help)
    for option in $(described_options <<<"$text"); do
        grep -qe "$option" <<<"$usage" || { echo "the page's $command $option is not in $command --help"; fail=1; }
    done
done
# Every exit status that lookup --help lists, with its code, in the page's item of that status.
while read -r status code _; do
    item=$(awk -v want="*$status*" '$0 == want {inside = 1; next} inside && /^$/ {exit} inside' "$page")
    grep -qF -- "\"$code\"" <<<"$item" || { echo "exit status $status ($code) is not described in the page"; fail=1; }
done < <("$cli" lookup --help | grep -E '^ +[0-9]+  [a-z-]+ ')

[ "$fail" -eq 0 ] && echo "the manual page covers every command and option of --help"
exit "$fail"
