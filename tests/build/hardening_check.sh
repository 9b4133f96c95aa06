#!/usr/bin/env bash
# Checks that programs, the shared library and the Qt plugin are built hardened, as
# distributions build their packages: position-independent (an executable is of ELF type
# DYN), relocations read-only and bound at start-up (GNU_RELRO and BIND_NOW), the stack
# protector in use, and fortified calls (the _chk variants of libc) in at least one of
# them (a file whose calls all have sizes the compiler cannot know has none).
#
#   hardening_check.sh FILE...
set -uo pipefail
failures=0
fortified=0
fail() { echo "FAIL: $1: $2" >&2; failures=$((failures + 1)); }

for file in "$@"; do
    [ -f "$file" ] || { fail "$file" "missing"; continue; }
    type=$(readelf -h "$file" | awk '/Type:/ {print $2}')
    [ "$type" = DYN ] || fail "$file" "not position-independent (ELF type $type)"
    readelf -lW "$file" | grep -q GNU_RELRO || fail "$file" "no GNU_RELRO segment"
    readelf -dW "$file" | grep -Eq 'BIND_NOW|FLAGS.*NOW' || fail "$file" "not bound now (-z now)"
    symbols=$(readelf --dyn-syms -W "$file")
    grep -q '__stack_chk_fail' <<< "$symbols" || fail "$file" "no stack protector"
    grep -Eq '__[a-z_]+_chk(@|$| )' <<< "$symbols" && fortified=$((fortified + 1))
done
[ "$fortified" -gt 0 ] || fail "$*" "no fortified call in any of them"
[ "$failures" -eq 0 ] && echo "hardened: $*"
exit $((failures > 0))
