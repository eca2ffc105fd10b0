#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# hardening_test.sh PROGRAM...: hardening-check (devscripts) passes on each
# program. Its control-flow check looks for the IBT/SHSTK property note, which
# the linker drops whenever one input lacks it, and Debian 12's own C start
# files (Scrt1.o, crti.o) lack it: that check is left to the instructions
# -fcf-protection puts at every function entry instead.
set -euo pipefail
command -v hardening-check >/dev/null || { echo "hardening-check is not installed (devscripts)"; exit 1; }
status=0
for program in "$@"; do
  hardening-check --nocfprotection "$program" || status=1
  if [ "$(uname -m)" = x86_64 ]; then
    entries=$(objdump -d --no-show-raw-insn "$program" | grep -c 'endbr64' || true)
    if [ "$entries" -lt 10 ]; then echo "$program: no -fcf-protection (endbr64 at $entries places)"; status=1; fi
  fi
done
exit $status
