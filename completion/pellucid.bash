# SPDX-License-Identifier: Apache-2.0
# bash completion for pellucid: the commands, each command's options as
# 'pellucid COMMAND --help' lists them, the modes, and file names (PDFs for
# the document, any file for the images).
_pellucid() {
    local cur prev words cword
    _init_completion || return

    local commands="create append order repair"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local command=${words[1]} options
    case $command in
        create) options="--dpi --default-dpi --date --overwrite --encrypt --encrypt=rc4-40 --password-file --password-stdin --mode --icc --pagesize --fit --border --rotate --title --author --subject --keywords --from-file --null -0 --quiet -q --help -h" ;;
        append) options="--at --dpi --default-dpi --password-file --password-stdin --pagesize --fit --border --rotate --from-file --null -0 --quiet -q --help -h" ;;
        order) options="--count --password-file --password-stdin --quiet -q --help -h" ;;
        repair) options="--help -h" ;;
        *) return ;;
    esac

    case $prev in
        --dpi | --default-dpi | --date | --at | --count) return ;;  # a number or a date
        --mode)
            COMPREPLY=($(compgen -W "compact secure pdfa" -- "$cur"))
            return
            ;;
        --icc)
            _filedir '@(icc|icm)'
            return
            ;;
        --password-file | --from-file)
            _filedir
            return
            ;;
        --pagesize)
            COMPREPLY=($(compgen -W "A3 A4 A5 Letter Legal" -- "$cur"))
            return
            ;;
        --fit)
            COMPREPLY=($(compgen -W "into fill exact shrink enlarge" -- "$cur"))
            return
            ;;
        --rotate)
            COMPREPLY=($(compgen -W "0 90 180 270" -- "$cur"))
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # The first operand is the document; the images after it are told apart
    # by their contents, so any file name goes.
    local i operands=0
    for ((i = 2; i < cword; i++)); do
        case ${words[i]} in
            --dpi | --default-dpi | --date | --at | --count | --mode | --icc | --password-file | --pagesize | --fit | \
                --border | --rotate | --title | --author | --subject | --keywords | --from-file) ((i++)) ;;
            -*) ;;
            *) ((operands++)) ;;
        esac
    done
    if [[ $operands -eq 0 ]]; then
        _filedir pdf
    else
        _filedir
    fi
} && complete -F _pellucid pellucid
