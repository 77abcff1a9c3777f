# bash completion for linesketch                             -*- shell-script -*-

_linesketch() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --scale)
            COMPREPLY=($(compgen -W '1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16' -- "$cur"))
            return
            ;;
        --renderer)
            COMPREPLY=($(compgen -W 'auto gl software' -- "$cur"))
            return
            ;;
        --keys)
            _filedir
            [[ -z $cur || $cur == - ]] && COMPREPLY+=(-)
            return
            ;;
        --screenshot)
            _filedir png
            return
            ;;
        --keep-unsaved)
            COMPREPLY=($(compgen -W 'yes no' -- "$cur"))
            return
            ;;
        -h | --help | --version)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--window --terminal --scale --square-pixels
            --fullscreen --renderer --plain-cursor --headless --keys --screenshot --keep-unsaved
            --help --version' \
            -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    # The one argument that is not an option: a picture file.
    _filedir bas
} &&
    complete -F _linesketch linesketch

# ex: filetype=sh
