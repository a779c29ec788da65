#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The manual page and the bash completion follow the tool: every command of
# 'pellucid --help' has its section in pellucid.1 and its options in the
# completion, and every option of 'pellucid COMMAND --help' is in both.
# When the tool gains an option, this names what to add where.
#   check-docs.sh TOOL MAN-PAGE COMPLETION
set -euo pipefail
tool=$1 man=$2 completion=$3
status=0
commands=$("$tool" --help | sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p')
[ -n "$commands" ] || { echo "no commands in 'pellucid --help'"; exit 1; }
for command in $commands; do
  section=$(awk -v title=".SH \"PELLUCID ${command^^}\"" '$0 == title {on = 1; next} /^\.SH / {on = 0} on' "$man")
  [ -n "$section" ] || { echo "pellucid.1 has no section .SH \"PELLUCID ${command^^}\""; status=1; continue; }
  completed=$(sed -n "s/^ *${command}) options=\"\(.*\)\" ;;\$/\1/p" "$completion")
  [ -n "$completed" ] || { echo "the completion has no options line for $command"; status=1; }
  # Options are the words starting with - at the start of a help line.
  options=$("$tool" "$command" --help | sed -n 's/^ \{2\}\(-[^ ,]*\(, -[^ ,]*\)\?\).*/\1/p' | tr ',' '\n' | tr -d ' ')
  for option in $options; do
    roff=${option//-/\\-}
    grep -qF -- "$roff" <<<"$section" || { echo "pellucid.1, section $command: $option is missing"; status=1; }
    grep -qw -- "$option" <<<"$completed" || { echo "completion of $command: $option is missing"; status=1; }
  done
done

# The completion works in bash, as bash-completion loads it.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  complete_line() {  # WORDS...
    bash -c '. /usr/share/bash-completion/bash_completion; . "$0"; COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 ))
             COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; _pellucid; printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@"
  }
  [ "$(complete_line pellucid ap)" = append ] || { echo "completion: 'pellucid ap' does not give append"; status=1; }
  [ "$(complete_line pellucid create --mode c)" = compact ] || { echo "completion: --mode c does not give compact"; status=1; }
  complete_line pellucid order -- | grep -x -- --count >/dev/null || { echo "completion: order -- does not offer --count"; status=1; }
fi
[ $status -eq 0 ] && echo "pellucid.1 and the completion name every command and option of the tool's help"
exit $status
