#!/usr/bin/env bash
# Every C and C++ source of the project is formatted as .clang-format says.
#
#   format_check.sh SOURCE_DIR
set -euo pipefail
cd "$1"
mapfile -d '' files < <(find library picture cli frontend text tests bench fuzz plugins web python \
    \( -name '*.cpp' -o -name '*.hpp' -o -name '*.c' -o -name '*.h' \) -print0 2>/dev/null)
clang-format --dry-run -Werror "${files[@]}"
echo "formatted: ${#files[@]} files"
