# bash completion for morvane-cli: commands, each command's options (anywhere among its operands),
# the values of --form, and files where a command reads them. Options that take free text (an
# address, a text, a number, a host list) get no suggestion for it; nothing is offered as an option after "--".

_morvane_cli_offer() {
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

# Whether "--" stands among the words before the one being completed.
_morvane_cli_after_double_dash() {
    local i
    for ((i = 2; i < cword; i++)); do
        [[ ${words[i]} == -- ]] && return 0
    done
    return 1
}

# batch, escape and unescape: files, any number of them ("-" for standard input), and options
# among them until "--".
_morvane_cli_file_command() {
    if [[ $cur == -* ]] && ! _morvane_cli_after_double_dash; then
        _morvane_cli_offer "$1 -" "$cur"
    else
        _filedir
    fi
}

_morvane_cli() {
    local cur prev words cword split
    _init_completion -s || return

    if ((cword == 1)); then
        _morvane_cli_offer "compose batch escape unescape lookup audit help --help --version" "$cur"
        return
    fi
    if [[ ${words[1]} == help ]]; then
        if [[ $cur == -* ]]; then
            _morvane_cli_offer "--help" "$cur"
        elif ((cword == 2)); then
            _morvane_cli_offer "compose batch escape unescape lookup audit help" "$cur"
        fi
        return
    fi
    _morvane_cli_after_double_dash && [[ ${words[1]} != batch && ${words[1]} != *escape ]] && return
    if [[ $prev == --form ]] && ! _morvane_cli_after_double_dash && [[ ${words[1]} == compose || ${words[1]} == batch ]]; then
        _morvane_cli_offer "classic today" "$cur"
        return
    fi
    case ${words[1]} in
        compose)
            case $prev in
                --address | --status | --text | --image) return ;;
            esac
            $split && return
            [[ $cur == -* ]] && _morvane_cli_offer "--address --status --text --image --form --help" "$cur"
            ;;
        batch)
            $split && return
            _morvane_cli_file_command "--form -- --help"
            ;;
        escape | unescape)
            _morvane_cli_file_command "-- --help"
            ;;
        lookup)
            case $prev in
                --timeout | --proxy | --noproxy | --jobs) return ;;
                --input)
                    if [[ $cur == -* ]]; then _morvane_cli_offer "-" "$cur"; else _filedir; fi
                    return
                    ;;
            esac
            $split && return
            [[ $cur == -* ]] &&
                _morvane_cli_offer "--trace --https --meta-refresh --timeout --proxy --noproxy --json --jobs --input --no-progress -- --help" "$cur"
            ;;
        audit)
            [[ $prev == --timeout || $prev == --jobs ]] && return
            $split && return
            if [[ $cur == -* ]] && ! _morvane_cli_after_double_dash; then
                _morvane_cli_offer "--https --meta-refresh --timeout --jobs --all-links --json --write --no-progress -- --help -" "$cur"
            else
                _filedir '@(htm|html|xml)'
            fi
            ;;
    esac
} && complete -F _morvane_cli morvane-cli
