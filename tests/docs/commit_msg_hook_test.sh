#!/usr/bin/env bash
# The commit-msg hook against a table of messages: what it counts as the subject, and
# where the limit of 72 characters lies.
#
#   commit_msg_hook_test.sh HOOK
set -uo pipefail
hook=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
repeat() { local s=""; for ((i = 0; i < $2; i++)); do s+=$1; done; printf '%s' "$s"; }

# expected status | what the case is | the message (printf format)
cases=(
    "0|a short subject with a body|Short subject\n\nA body that says why.\n"
    "0|72 characters|$(repeat x 72)\n"
    "1|73 characters|$(repeat x 73)\n"
    "0|72 characters of three bytes each|$(repeat あ 72)\n"
    "1|73 characters of three bytes each|$(repeat あ 73)\n"
    "1|a subject wrapped onto a second line counts whole|$(repeat x 40)\n$(repeat y 40)\n\nbody\n"
    "0|a long body line is no subject|Short subject\n\n$(repeat z 120)\n"
    "0|comment lines are not the subject|# $(repeat c 100)\nShort subject\n"
    "0|leading blank lines are skipped|\n\nShort subject\n"
    "0|trailing blanks are not counted|$(repeat x 72)   \n"
    "0|below the scissors line nothing counts|Short\n# ------------------------ >8 ------------------------\n$(repeat d 100)\n"
    "0|an empty message is left to git|\n"
)
for entry in "${cases[@]}"; do
    expected=${entry%%|*}
    rest=${entry#*|}
    name=${rest%%|*}
    message=${rest#*|}
    printf "$message" > "$work/message"
    "$hook" "$work/message" 2> "$work/stderr"
    status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL: $name: exit status $status, expected $expected" >&2
        cat "$work/stderr" >&2
        failures=$((failures + 1))
    elif [ "$status" -ne 0 ] && ! grep -q "at most 72" "$work/stderr"; then
        echo "FAIL: $name: the refusal does not give the limit" >&2
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "the hook holds every case"
