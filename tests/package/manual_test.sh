#!/usr/bin/env bash
# The manual page formats without a warning and has a whatis entry for both
# executables; every option and setting that the command line's help names is
# in the manual page, and every option also in the bash completion, so the
# three cannot drift apart.
#
# Usage: manual_test.sh KAVRILO MANUAL_PAGE COMPLETION_FILE
set -euo pipefail
kavrilo=$1
page=$2
completion=$3

export KAVRILO_SERVER_API=http://127.0.0.1:9 KAVRILO_PUBLIC_URL=http://127.0.0.1:9
export KAVRILO_ESTADUAL_URL=http://127.0.0.1:9 STATUS_PAGE_API_URL=http://127.0.0.1:9/api/status

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# As lintian formats manual pages.
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man warns: $warnings"
whatis=$(lexgrog "$page") || fail "lexgrog finds no whatis entry: $whatis"
[[ $whatis == *'"kavrilo - '* && $whatis == *'"kavrilo-window - '* ]] || fail "whatis: $whatis"

text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null)
help=$("$kavrilo" --help)
for command in run analyze render update version; do
  help+=$'\n'$("$kavrilo" "$command" --help)
  [[ $text == *"kavrilo $command"* ]] || fail "the manual page has no \"kavrilo $command\""
done

mapfile -t options < <(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u)
((${#options[@]} > 3)) || fail "found only ${#options[@]} options in the help"
for option in "${options[@]}"; do
  [[ $text == *"$option"* ]] || fail "the manual page does not mention $option"
  grep -qE -- "(^|[ \"])$option([ \"]|$)" "$completion" || fail "the completion does not offer $option"
done
mapfile -t settings < <(grep -oE 'KAVRILO_[A-Z_]+|STATUS_PAGE_API_URL|SSL_CERT_[A-Z]+' <<<"$help" | sort -u)
for setting in "${settings[@]}"; do
  [[ $text == *"$setting"* ]] || fail "the manual page does not mention $setting"
done

((failures == 0))
