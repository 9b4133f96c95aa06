#!/usr/bin/env bash
# The installed tree as a user of the library and a packager see it, from nothing but the
# prefix:
#   - the headers below include/ are exactly the public ones (library/include/), none of
#     the internal ones (library/private/) among them;
#   - a C program and a C++ program compile and link with only the prefix's include and
#     library directories, convert a fixture, and bind only KORUMI_0 symbols;
#   - the installed korumi, wkaprone, Qt plugin and gdk-pixbuf loader need libkorumi.so.0
#     and find the installed one, and the installed korumi converts a file and finds the
#     message catalogue installed with the library.
# The CTest entry passes the build's settings in the environment (CMakeLists.txt here).
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/korumi-face.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
lib=$prefix/$LIBDIR
include=$prefix/$INCLUDEDIR
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
quiet() {
    local log=$work/last.log
    if ! "$@" > "$log" 2>&1; then
        cat "$log" >&2
        return 1
    fi
}
# As install_test.sh: the run path the build gives, or LD_LIBRARY_PATH standing in for the
# system's search when it gives none.
if [ "$RUNPATH" = 1 ]; then
    unset LD_LIBRARY_PATH
else
    export LD_LIBRARY_PATH=$lib
fi

echo "== cmake --install into $prefix"
quiet "$CMAKE" --install "$BUILD_DIR" --prefix "$prefix"

echo "== installed headers"
installed=$(cd "$include" && find . -type f | sed 's|^\./||' | sort)
public=$(cd "$PUBLIC_HEADERS" && find . -type f | sed 's|^\./||' | sort)
[ "$installed" = "$public" ] ||
    fail "the installed headers are not the public ones: $(diff <(echo "$public") <(echo "$installed") | grep '^[<>]' | tr '\n' ' ')"
for internal in $(cd "$PRIVATE_HEADERS" && find . -type f | sed 's|^\./||'); do
    [ ! -e "$include/$internal" ] || fail "the internal header $internal is installed"
done

echo "== C and C++ programs against the prefix alone"
# Every symbol a program binds from libkorumi.so.0 is of KORUMI_0.
only_public() {
    local other
    other=$(readelf --dyn-syms -W "$1" | awk '$7 == "UND" && $8 ~ /@KORUMI/ && $8 !~ /@KORUMI_0( |$)/ {print $8}')
    [ -z "$other" ] || fail "$1 binds symbols outside KORUMI_0: $other"
}
if quiet "$CC" -std=c11 -Wall -Wextra -Werror -I "$include" "$HERE/round_trip.c" \
    -o "$work/round_trip" -L "$lib" -lkorumi; then
    LD_LIBRARY_PATH=$lib "$work/round_trip" "$DATA/rose_70x46_8bit.bmp" "$work" ||
        fail "the C program against the installed tree"
    only_public "$work/round_trip"
else
    fail "the C program does not build against the installed tree"
fi
if quiet "$CXX" -std=c++17 -Wall -Wextra -Werror -I "$include" "$HERE/api_round_trip.cpp" \
    -o "$work/api_round_trip" -L "$lib" -lkorumi; then
    LD_LIBRARY_PATH=$lib "$work/api_round_trip" "$DATA/wizard_61x77_4bit.bmp" "$work" ||
        fail "the C++ program against the installed tree"
    only_public "$work/api_round_trip"
else
    fail "the C++ program does not build against the installed tree"
fi

echo "== installed programs and modules link the installed library"
files=("$BINDIR/korumi")
[ "$WKAPRONE" = 1 ] && files+=("$BINDIR/wkaprone")
[ -n "$QT_PLUGIN" ] && files+=("$QT_PLUGIN")
[ -n "${QT5_PLUGIN:-}" ] && files+=("$QT5_PLUGIN")
[ -n "$PIXBUF_LOADER" ] && files+=("$PIXBUF_LOADER")
for file in "${files[@]}"; do
    if [ ! -f "$prefix/$file" ]; then
        fail "$file is not installed"
        continue
    fi
    readelf -d "$prefix/$file" | grep -q 'NEEDED.*\[libkorumi\.so\.0\]' ||
        fail "$file does not need libkorumi.so.0"
    found=$(ldd "$prefix/$file" | awk '$1 == "libkorumi.so.0" {print $3}')
    [ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$lib/libkorumi.so.0")" ] ||
        fail "$file finds libkorumi.so.0 at '$found', not in $LIBDIR of the installation"
done
if quiet "$prefix/$BINDIR/korumi" tomag -o "$work/tool.mag" "$DATA/logo_160x120_4bit.bmp" &&
    quiet "$prefix/$BINDIR/korumi" tobmp -o "$work/tool.bmp" "$work/tool.mag"; then
    [ "$(head -c 8 "$work/tool.mag")" = "MAKI02  " ] && [ "$(head -c 2 "$work/tool.bmp")" = BM ] ||
        fail "the installed korumi wrote no MAG or BMP file"
else
    fail "the installed korumi does not convert"
fi
# The installed library finds the catalogue installed under its own prefix (no
# KORUMI_LOCALEDIR): the installed korumi gives its reasons in Japanese.
if [ -n "${LOCALES:-}" ]; then
    printf 'hello' > "$work/plain.mag"
    said=$(env -u KORUMI_LOCALEDIR -u LANGUAGE -u LC_ALL LOCPATH="$LOCALES" LANG=ja_JP.UTF-8 \
        "$prefix/$BINDIR/korumi" tobmp -o "$work/plain.bmp" "$work/plain.mag" 2>&1 || true)
    [ "$said" = "korumi: $work/plain.mag: MAGファイルではありません" ] ||
        fail "the installed korumi does not find its Japanese catalogue: $said"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "installed face: every check passed"
