#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# no_request_test.sh RELEASE_SERVICES_TEST VELTRANE: an unconfigured build
# sends nothing. Under strace, its release services' launch, timer and user
# checks (the test program's unconfigured cases) and the application's own
# launch (offscreen, a few seconds) open no socket but local ones: no name
# lookup, no connection. The same launch with a maker's host in the settings
# connects to it, so the watch does see a request where one is made.
set -euo pipefail
cases=$1 veltrane=$2
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
status=0

watch() {  # watch LOG COMMAND...: runs COMMAND under strace, its socket calls in LOG
  local log=$1; shift
  # The leak checker cannot run under ptrace; in the sanitizer tree it is
  # off for the traced program (addresses are still checked).
  if [ -n "${ASAN_OPTIONS:-}" ]; then local ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; export ASAN_OPTIONS; fi
  strace -f -qq -s 256 -e trace=socket,connect,sendto,sendmsg,bind -o "$log" -- "$@"
}
outside() {  # what LOG shows of the network beyond this machine's local sockets
  grep -E 'AF_INET|AF_INET6|sin_addr|sin6_addr|veltrane\.invalid' "$1" || true
}

watch "$work/cases.log" "$cases" --gtest_filter='UnconfiguredReleaseServicesTest.*' >"$work/cases.out" 2>&1 || {
  echo "the unconfigured cases failed:"; cat "$work/cases.out"; status=1; }
if [ -n "$(outside "$work/cases.log")" ]; then
  echo "the unconfigured release services used the network:"; outside "$work/cases.log"; status=1
fi

launch() {  # launch NAME: the tray application for a few seconds, settings of its own
  local home=$work/$1
  mkdir -p "$home/config/Veltrane" "$home/runtime"
  chmod 700 "$home/runtime"
  [ -f "$work/$1.conf" ] && cp "$work/$1.conf" "$home/config/Veltrane/Veltrane.conf"
  (
    export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
      QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus"
    watch "$work/$1.log" timeout -s TERM 8 "$veltrane"
  ) >"$work/$1.out" 2>&1 || true
}
launch unconfigured
if [ -n "$(outside "$work/unconfigured.log")" ]; then
  echo "an unconfigured launch used the network:"; outside "$work/unconfigured.log"; status=1
fi
# A host on this machine where nothing listens: the launch check goes there.
printf '[General]\nveltrane.maker-host=127.0.0.1:9\n' >"$work/configured.conf"
launch configured
grep -qE 'connect\(.*sin_port=htons\(9\).*inet_addr\("127\.0\.0\.1"\)' "$work/configured.log" || {
  echo "a launch with a maker's host made no request that the watch saw:"; cat "$work/configured.out"; status=1; }

[ $status = 0 ] && echo "Unconfigured: no name lookup, no connection; configured: the launch check connects."
exit $status
