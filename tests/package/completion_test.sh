#!/usr/bin/env bash
# The bash completion, driven as bash drives it: COMP_WORDS and COMP_CWORD
# set, the registered function called, COMPREPLY compared.
#
# Usage: completion_test.sh COMPLETION_FILE
set -euo pipefail
completion=$(realpath "$1")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/kavrilo-completion.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
mkdir reports
touch report-a.json report-b.json notes.txt "with space.json"

# shellcheck source=/dev/null
source "$completion"
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

registered=$(complete -p kavrilo)
[[ $registered == "complete -F _kavrilo kavrilo" ]] || fail "registered as \"$registered\""

# Each case: the command line up to the cursor (words separated by "|", the
# last one the word being completed) and the sorted candidates, "|"-separated.
cases=(
  "kavrilo|=>run|analyze|render|update|version|help"
  "kavrilo|r=>run|render"
  "kavrilo|-=>--help|-h|--version"
  "kavrilo|run|=>--steps|--output|--no-upload|--json|--help"
  "kavrilo|run|--n=>--no-upload"
  "kavrilo|run|--steps|=>0|1|2|3|4|5|6|7"
  "kavrilo|run|--steps|0,1,=>0,1,2|0,1,3|0,1,4|0,1,5|0,1,6|0,1,7"
  "kavrilo|run|--steps|4,5,6,7,0,1,2,=>4,5,6,7,0,1,2,3"
  "kavrilo|run|--steps|0,1|--=>--steps|--output|--no-upload|--json|--help"
  "kavrilo|run|--output|rep=>report-a.json|report-b.json|reports"
  "kavrilo|run|--output|=|n=>notes.txt"
  "kavrilo|analyze|=>report-a.json|report-b.json|reports|with space.json"
  "kavrilo|analyze|report-a.json|=>--output|--help"
  "kavrilo|analyze|report-a.json|--output|n=>notes.txt"
  "kavrilo|analyze|--output|out.json|w=>with space.json"
  "kavrilo|render|w=>with space.json"
  "kavrilo|render|report-a.json|=>--help"
  "kavrilo|update|-=>--check|--help"
  "kavrilo|help|=>run|analyze|render|update|version"
  "kavrilo|help|run|=>"
  "kavrilo|version|=>--help"
)
for c in "${cases[@]}"; do
  line=${c%%=>*}
  want=${c#*=>}
  COMP_WORDS=()
  rest=$line
  while [[ $rest == *"|"* ]]; do
    COMP_WORDS+=("${rest%%|*}")
    rest=${rest#*|}
  done
  COMP_WORDS+=("$rest")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  # bash runs completions without errexit.
  set +e
  _kavrilo
  set -e
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
  want_sorted=$(tr '|' '\n' <<<"$want" | sort | paste -sd '|')
  [[ $got == "$want_sorted" ]] || fail "\"$line\": got \"$got\", want \"$want_sorted\""
done

((failures == 0)) && echo "completion: ${#cases[@]} cases pass"
((failures == 0))
