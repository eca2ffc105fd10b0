#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# spdx.sh [--check] [ROOT]: gives every source file that lacks one the line
# "SPDX-License-Identifier: GPL-3.0-or-later" in its own comment syntax (after
# a shebang); with --check it changes nothing and lists the files without it,
# failing if there are any. Files that already carry an identifier, whatever
# it says, are left as they are, so running it again changes nothing.
set -euo pipefail
check=false
if [ "${1:-}" = "--check" ]; then check=true; shift; fi
root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$root"
licence="SPDX-License-Identifier: GPL-3.0-or-later"

# Tracked and new files where this is a work tree; else everything but build
# output, for a tree unpacked from a source package.
list_files() {
  # Only the top of a work tree: a copy inside another one (the package's
  # build tree under build/) is ignored there.
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -z --cached --others --exclude-standard
  else
    find . \( -name .git -o -name 'build' -o -name 'build-*' -o -name 'obj-*' \
      -o -path ./debian/.debhelper -o -path ./debian/tmp -o -path './debian/veltrane*' \) -prune \
      -o -type f -printf '%P\0'
  fi
}

# The comment that carries the line, or nothing for what is not a source.
comment_for() {
  local path=$1 name=${1##*/}
  case $path in fuzz/corpus/*) return ;; esac
  case $name in
    *.c | *.cc | *.cpp | *.h | *.hpp | *.qml | *.js) echo "// $licence" ;;
    CMakeLists.txt | *.cmake | *.sh | *.bash | *.py | *.pl | Makefile | *.mk) echo "# $licence" ;;
    *.[1-8]) echo ".\\\" $licence" ;;
    *)
      # debian/rules and scripts without a suffix say what they are.
      if [ "$path" = debian/rules ] || [ "$(head -c 2 -- "$path" 2>/dev/null)" = "#!" ]; then
        echo "# $licence"
      fi ;;
  esac
}

missing=()
while IFS= read -r -d '' path; do
  [ -f "$path" ] && [ ! -L "$path" ] || continue
  line=$(comment_for "$path")
  [ -n "$line" ] || continue
  head -n 5 -- "$path" | grep -q 'SPDX-License-Identifier:' && continue
  missing+=("$path")
  $check && continue
  if [ ! -s "$path" ]; then
    printf '%s\n' "$line" >"$path"
  elif [ "$(head -c 2 -- "$path")" = "#!" ]; then
    # Keeps the file's own mode and links: sed -i writes a new file, so
    # the mode is carried over by hand.
    mode=$(stat -c %a -- "$path")
    sed -i "1a\\${line//\\/\\\\}" -- "$path"
    chmod "$mode" -- "$path"
  else
    mode=$(stat -c %a -- "$path")
    sed -i "1i\\${line//\\/\\\\}" -- "$path"
    chmod "$mode" -- "$path"
  fi
done < <(list_files)

if $check; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Sources without \"$licence\" (bash scripts/spdx.sh adds it):" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
  fi
  echo "Every source carries \"$licence\"."
elif [ ${#missing[@]} -gt 0 ]; then
  echo "Added \"$licence\" to ${#missing[@]} files."
fi
