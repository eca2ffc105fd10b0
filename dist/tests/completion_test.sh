#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# completion_test.sh DIR VELTRANE VELTRANE-RENDER: the completion installed for
# each program offers, after "--", exactly the options its --help lists; a
# FILE value and veltrane-render's operands complete as file names.
set -euo pipefail
dir=$1; shift
status=0
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
touch "$work/profile-one.json" "$work/profile-two.json"

complete_words() {  # complete_words PROGRAM WORD...: the completions of the last word
  local name=$1; shift
  COMP_WORDS=("$name" "$@"); COMP_CWORD=$#; COMPREPLY=()
  "_${name//-/_}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

for program in "$@"; do
  name=${program##*/}
  # shellcheck disable=SC1090
  source "$dir/$name"
  complete -p "$name" >/dev/null || { echo "$dir/$name registers no completion for $name"; status=1; continue; }
  # The options as the help shows them: at the start of a line or after a
  # space, a bracket or a bar.
  want=$("$program" --help | grep -oE -- '(^|[ [|])--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z0-9-]+' | sort -u)
  got=$(complete_words "$name" --)
  if [ "$want" != "$got" ]; then
    echo "$name: completion of -- differs from --help:"; diff <(echo "$want") <(echo "$got") || true; status=1
  fi
done

(cd "$work" && got=$(complete_words veltrane --profile profile-) &&
  [ "$got" = $'profile-one.json\nprofile-two.json' ]) || { echo "veltrane --profile does not complete file names"; status=1; }
(cd "$work" && got=$(complete_words veltrane-render --room 3 prof) &&
  [ "$got" = $'profile-one.json\nprofile-two.json' ]) || { echo "veltrane-render does not complete its operands as files"; status=1; }
got=$(complete_words veltrane-render --room "")
[ -z "$got" ] || { echo "veltrane-render --room offers: $got"; status=1; }
[ $status = 0 ] && echo "The completion offers the options of --help."
exit $status
