#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# man_test.sh MANDIR VELTRANE VELTRANE-RENDER: each page renders without a
# warning from man or groff and names every option its program's --help lists.
set -euo pipefail
mandir=$1; shift
status=0
for program in "$@"; do
  name=${program##*/}
  page=$mandir/$name.1
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null) || {
    echo "$name.1: man failed"; status=1; }
  if [ -n "$warnings" ]; then echo "$name.1 renders with warnings:"; echo "$warnings"; status=1; fi
  text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
  for option in $("$program" --help | grep -oE -- '(^|[^[:alnum:]-])--[a-z][a-z0-9-]*' | grep -oE -- '--[a-z0-9-]+' | sort -u); do
    grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|\$)" <<<"$text" || {
      echo "$name.1 does not name $option (from $name --help)"; status=1; }
  done
  grep -q "^NAME" <<<"$text" && grep -q "^SYNOPSIS" <<<"$text" || { echo "$name.1 lacks NAME or SYNOPSIS"; status=1; }
done
[ $status = 0 ] && echo "The pages render without warnings and name every option of --help."
exit $status
