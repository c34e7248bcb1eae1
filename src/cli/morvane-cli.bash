# bash completion for morvane-cli: commands, each command's options, the values of --form, and
# files where a command reads one. Options that take free text (an address, a text, seconds) get
# no suggestion for it; nothing is offered as an option after "--".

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

# batch, escape and unescape: options while they may stand, then one FILE ("-" for standard input).
_morvane_cli_file_command() {
    local options=$1 i operands=0 ended=
    for ((i = 2; i < cword; i++)); do
        if [[ -n $ended || ${words[i]} != -?* ]]; then
            ((operands++))
        elif [[ ${words[i]} == -- ]]; then
            ended=1
        elif [[ ${words[i]} == --form ]]; then
            ((i++))
        fi
    done
    ((operands == 0)) || return
    if [[ $cur == -* && -z $ended ]]; then
        _morvane_cli_offer "$options -" "$cur"
    else
        _filedir
    fi
}

_morvane_cli() {
    local cur prev words cword split
    _init_completion -s || return

    if ((cword == 1)); then
        _morvane_cli_offer "compose batch escape unescape lookup audit --help --version" "$cur"
        return
    fi
    if [[ $prev == --form ]] && [[ ${words[1]} == compose || ${words[1]} == batch ]]; then
        _morvane_cli_offer "classic today" "$cur"
        return
    fi
    case ${words[1]} in
        compose)
            case $prev in
                --address | --status | --text | --image) return ;;
            esac
            $split && return
            _morvane_cli_after_double_dash && return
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
            [[ $prev == --timeout ]] && return
            $split && return
            _morvane_cli_after_double_dash && return
            [[ $cur == -* ]] && _morvane_cli_offer "--trace --https --meta-refresh --timeout --json -- --help" "$cur"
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
