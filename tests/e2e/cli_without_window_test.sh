#!/usr/bin/env bash
# The command-line executable on its own: nothing it loads is a window
# library, `version` and `render` work, and with no argument (or
# `--automation`) it hands over to the window executable beside it with the
# same arguments, or says clearly that it is missing.
#
# Usage: cli_without_window_test.sh KAVRILO TESTDATA_DIR
set -euo pipefail
kavrilo=$1
testdata=$2

# Nothing here talks to a server; should that change, it stays on loopback.
export KAVRILO_SERVER_API=http://127.0.0.1:9 KAVRILO_PUBLIC_URL=http://127.0.0.1:9
export KAVRILO_ESTADUAL_URL=http://127.0.0.1:9 STATUS_PAGE_API_URL=http://127.0.0.1:9/api/status
export TZ=UTC0

tmp=$(realpath "$(mktemp -d "${TMPDIR:-/tmp}/kavrilo-cli.XXXXXX")")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# ldd lists every library the loader maps, those of the dependencies included.
if ldd "$kavrilo" | grep -Ei 'gtk|gdk|webkit|javascriptcore|soup'; then
  fail "the command line loads the window libraries above"
fi

version=$("$kavrilo" version) || fail "version failed"
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$|^dev$ ]] || fail "version printed \"$version\""

if "$kavrilo" render "$testdata/full_run.json" >"$tmp/full_run.txt"; then
  cmp "$tmp/full_run.txt" "$testdata/full_run.txt" || fail "render differs from full_run.txt"
else
  fail "render failed"
fi

# Where there is a display: the stand-ins below never open one.
export DISPLAY=:0

# A copy alone in a directory has no window to start.
mkdir "$tmp/bin"
cp "$kavrilo" "$tmp/bin/kavrilo"
if out=$("$tmp/bin/kavrilo" 2>&1); then
  fail "started without a window executable beside it"
fi
want="Error: não foi possível abrir a janela: $tmp/bin/kavrilo-window: no such file or directory"
[[ $out == "$want" ]] || fail "without the window: \"$out\", want \"$want\""

# A stand-in window shows what it was started as and with.
printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$@"\n' >"$tmp/bin/kavrilo-window"
chmod +x "$tmp/bin/kavrilo-window"
out=$("$tmp/bin/kavrilo") || fail "no argument: status $?"
[[ $out == "$tmp/bin/kavrilo-window" ]] || fail "no argument started \"$out\""
out=$("$tmp/bin/kavrilo" --automation) || fail "--automation: status $?"
[[ $out == "$tmp/bin/kavrilo-window"$'\n'"--automation" ]] || fail "--automation started \"$out\""

((failures == 0))
