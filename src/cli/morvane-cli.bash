# bash completion for morvane-cli: commands, each command's options, and files for batch.
# Options that take a value (an address, a text, seconds) get no suggestion for it.

_morvane_cli_offer() {
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_morvane_cli() {
    local cur prev words cword split
    _init_completion -s || return

    if ((cword == 1)); then
        _morvane_cli_offer "compose batch escape unescape lookup --help --version" "$cur"
        return
    fi
    local help=
    ((cword == 2)) && help=--help
    case ${words[1]} in
        compose)
            case $prev in
                --address | --status | --text | --image) return ;;
            esac
            $split && return
            [[ $cur == -* ]] && _morvane_cli_offer "--address --status --text --image $help" "$cur"
            ;;
        batch)
            ((cword == 2)) || return
            if [[ $cur == -* ]]; then
                _morvane_cli_offer "--help -" "$cur"
            else
                _filedir
            fi
            ;;
        escape | unescape)
            _morvane_cli_offer "$help" "$cur"
            ;;
        lookup)
            [[ $prev == --timeout ]] && return
            $split && return
            local i
            for ((i = 2; i < cword; i++)); do
                [[ ${words[i]} == -- ]] && return
            done
            [[ $cur == -* ]] && _morvane_cli_offer "--trace --https --timeout -- $help" "$cur"
            ;;
    esac
} && complete -F _morvane_cli morvane-cli
