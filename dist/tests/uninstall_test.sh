#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# uninstall_test.sh CMAKE BUILD: an install into a fresh prefix and the
# uninstall target's script leave the prefix as it was, also after another
# install elsewhere has overwritten install_manifest.txt.
set -euo pipefail
cmake=$1 build=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/prefix/share/applications"
touch "$work/prefix/share/applications/someone-else.desktop"
before=$(cd "$work/prefix" && find . -type f | sort)
"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null
"$cmake" --install "$build" --prefix "$work/other" >/dev/null
installed=$(cd "$work/prefix" && find . -type f | wc -l)
[ "$installed" -gt 8 ] || { echo "only $installed files were installed"; exit 1; }
for wanted in bin/veltrane bin/veltrane-render share/man/man1/veltrane.1 share/man/man1/veltrane-render.1 \
    share/bash-completion/completions/veltrane share/bash-completion/completions/veltrane-render; do
  [ -f "$work/prefix/$wanted" ] || { echo "the install lacks $wanted"; exit 1; }
done
"$cmake" -DBUILD="$build" -DPREFIX="$work/prefix" -P "$(dirname "$0")/../uninstall.cmake" >/dev/null
after=$(cd "$work/prefix" && find . -type f | sort)
if [ "$before" != "$after" ]; then
  echo "the uninstall left a different prefix:"; diff <(echo "$before") <(echo "$after"); exit 1
fi
echo "Installed $((installed - 1)) files and removed them all; the other file stayed."
