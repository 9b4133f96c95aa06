#!/usr/bin/env bash
# The Windows build, made from this machine by scripts/windows and checked from here:
#   - the zip holds what it should (libimagequant's licence among it), and nothing needs a
#     MinGW DLL;
#   - both korumi.dll export exactly the expected names, undecorated, CNV_TOMAG, CNV_TOBMP
#     and WEP at ordinals 1 to 3; the 32-bit ones are __stdcall (every return of the
#     function behind each name pops its arguments); korumi.lib links a program that
#     includes korumi.h, and that program imports the plain names;
#   - under wine64, korumi.exe converts the fixtures and generated pictures both ways into
#     the same bytes as the Linux build (a batch each way, a header text with kana, a
#     file name with kanji, a tree with -r -d, standard input to standard output),
#     refuses an existing output and replaces it with -f, refuses a report that is an input
#     or exists without -f, describes the files with info --json as Linux does, writes
#     into NUL, and lists the commands and options of the Linux --help;
#   - it converts PNG files of every colour type and 24-bit BMP files into the MAG files of
#     the Linux build, and refuses the same ones for the same reasons; its topng, --aspect
#     and thumbnail files hold the Linux build's PLTE and pixels (pHYs 2:1 in metres), and
#     read back as the same MAG files; --colours 16 and 256 give the Linux bytes or the
#     same reduction (compare_reduced.py);
#   - a run removes the temporary folders that killed runs left (marked as the tool's, not
#     held by a live process: hold_folder.exe holds one), and nothing else;
#   - dll_probe.exe loads korumi.dll by name and checks its conversions against the Linux
#     build, a missing source and a call while another conversion runs.
# The 32-bit DLL is not run: 32-bit Wine needs a second architecture on this machine.
#
# Environment: SOURCE_DIR, BUILD_DIR (the Linux build), KORUMI (its korumi), DATA (the
# fixtures), VERSION.
set -euo pipefail

out=$BUILD_DIR/windows            # what scripts/windows builds
work=$BUILD_DIR/windows-test      # this run's files
export WINEPREFIX=$BUILD_DIR/wine-prefix WINEDEBUG=-all LC_ALL=C.UTF-8
unset DISPLAY
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64)

# A Linux name as Windows programs see it (Z:\...).
winepath_of() {
    echo "Z:$(realpath "$1" | tr / '\\')"
}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

KORUMI_WINDOWS_DIR=$out JOBS=${JOBS:-6} "$SOURCE_DIR/scripts/windows" >/dev/null

rm -rf "$work"
mkdir -p "$work"
cd "$work"
python3 -m zipfile -e "$out/korumi-windows-$VERSION.zip" .
pkg=$work/korumi-windows-$VERSION

# ---- the zip
expected="LICENSE.txt LICENSE-libimagequant.txt README-Windows.txt include/korumi.h
win32/korumi.dll win32/korumi.lib win64/korumi.dll win64/korumi.exe win64/korumi.lib"
listed=$(cd "$pkg" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$listed" = "$(echo $expected | tr ' ' '\n' | sort | tr '\n' ' ')" ] ||
    fail "the zip holds: $listed"
grep -q $'\r$' "$pkg/README-Windows.txt" || fail "README-Windows.txt has no CR LF line ends"
grep -q "GNU GENERAL PUBLIC LICENSE" "$pkg/LICENSE-libimagequant.txt" ||
    fail "the zip does not carry the GPL that korumi.exe is under"
for f in win32/korumi.dll win64/korumi.dll win64/korumi.exe; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$pkg/$f" | sed -n 's/^\s*DLL Name: //p' | sort -f |
        tr '\n' ' ')
    case " $(echo "$dlls" | tr 'A-Z' 'a-z')" in
    *lib*) fail "$f needs $dlls" ;;
    esac
done

# ---- export tables: "[index] name" rows; the ordinal is the base plus the index
exports() {
    "$1" -p "$2" | awk '
        /^Ordinal Base/ { base = $3 }
        /\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
        table && /^[ \t]*\[/ { gsub(/[\[\]]/, ""); print base + $1, $2; next }
        table { table = 0 }' | sort -k2
}
want="CNV_TOBMP CNV_TOMAG WEP korumi_decode_mag korumi_encode_mag korumi_encode_mag_threads korumi_error_text korumi_free \
korumi_last_error korumi_picture_free korumi_read_bmp korumi_version korumi_write_bmp"
for arch in win32:i686 win64:x86_64; do
    dir=${arch%%:*}
    objdump=${arch#*:}-w64-mingw32-objdump
    table=$(exports "$objdump" "$pkg/$dir/korumi.dll")
    names=$(echo "$table" | awk '{ print $2 }' | sort | tr '\n' ' ')
    [ "$names" = "$(echo $want | tr ' ' '\n' | sort | tr '\n' ' ')" ] ||
        fail "$dir/korumi.dll exports: $names"
    for pair in CNV_TOMAG:1 CNV_TOBMP:2 WEP:3; do
        echo "$table" | grep -qx "${pair#*:} ${pair%%:*}" ||
            fail "$dir/korumi.dll: ${pair%%:*} is not at ordinal ${pair#*:} ($table)"
    done
done

# ---- 32-bit stdcall: the export leads to the decorated function of the build (strip
# keeps addresses), and each of its returns pops the bytes of its arguments.
built32=$out/i686/library/korumi.dll
base=$(i686-w64-mingw32-objdump -p "$built32" | awk '/^ImageBase/ { print $2 }')
for entry in CNV_TOMAG:16:1 CNV_TOBMP:8:2 WEP:4:3; do
    IFS=: read -r name bytes ordinal <<<"$entry"
    start=$(i686-w64-mingw32-nm "$built32" | awk -v s="_${name}@${bytes}" '$3 == s { print $1 }')
    stop=$(i686-w64-mingw32-nm -n "$built32" | awk -v a="$start" '
        found == 1 && $1 != a { print $1; found = 2 }
        $1 == a && !found { found = 1 }')
    rva=$(i686-w64-mingw32-objdump -p "$pkg/win32/korumi.dll" |
        sed -nE "s/.*\+base\[ *$ordinal\] ([0-9a-f]+) Export RVA.*/\1/p")
    [ -n "$start" ] && [ $((0x$base + 0x$rva)) -eq $((0x$start)) ] ||
        fail "$name: ordinal $ordinal (RVA $rva) is not ${name}@${bytes} (at $start)"
    rets=$(i686-w64-mingw32-objdump -d --start-address=0x$start --stop-address=0x$stop \
        "$built32" | grep -oP '\sret\s*\S*' | sort -u | tr -s ' \t' ' ' | tr '\n' ';')
    [ "$rets" = " ret \$0x$(printf %x "$bytes");" ] || fail "$name returns with:$rets"
done

# ---- the import library, with korumi.h
for arch in win32:i686 win64:x86_64; do
    dir=${arch%%:*}
    triplet=${arch#*:}-w64-mingw32
    "$triplet-gcc-posix" -std=c11 -Wall -Wextra -Werror -I"$pkg/include" \
        "$SOURCE_DIR/tests/windows/link_probe.c" -L"$pkg/$dir" -lkorumi -o "link_probe_$dir.exe" ||
        fail "a program does not link $dir/korumi.lib"
    # "vma  hint  name" rows below "DLL Name: korumi.dll", up to the blank line.
    imports=$("$triplet-objdump" -p "link_probe_$dir.exe" | awk '
        /DLL Name: korumi.dll/ { k = 1; next }
        k && NF == 0 { k = 0 }
        k && NF == 3 && $2 ~ /^[0-9]+$/ { print $3 }' | sort | tr '\n' ' ')
    [ "$imports" = "CNV_TOBMP CNV_TOMAG WEP korumi_error_text korumi_last_error " ] ||
        fail "link_probe_$dir.exe imports from korumi.dll: $imports"
done

# ---- pictures: the fixtures, generated ones, and one under a name in kanji
mkdir -p in lin/mag lin/bmp win/mag win/bmp expect out temp
cp "$DATA"/*.bmp in/
# Every kind of BMP file the picture layer reads, and some it refuses.
cp "$DATA"/bmp_kinds/*.bmp in/
mkdir -p other
python3 "$SOURCE_DIR/tests/windows/make_pictures.py" in other
cp in/wizard_61x77_4bit.bmp in/魔法使い.bmp
header=(--machine PC98 --user KORUMI --memo "ウィンドウズ test")

[ -d "$WINEPREFIX" ] || "$wine" wineboot -i >/dev/null 2>&1
exe=$pkg/win64/korumi.exe

lin_status=0
"$KORUMI" tomag -q "${header[@]}" -d lin/mag in/*.bmp 2>lin/tomag.err || lin_status=$?
win_status=0
"$wine" "$exe" tomag -q "${header[@]}" -d win/mag in/*.bmp 2>win/tomag.err || win_status=$?
[ "$lin_status" = "$win_status" ] || fail "tomag: exit status $win_status, on Linux $lin_status"
"$KORUMI" tobmp -q -d lin/bmp lin/mag/*.mag
"$wine" "$exe" tobmp -q -d win/bmp lin/mag/*.mag || fail "tobmp: exit status $?"
for kind in mag bmp; do
    [ "$(ls lin/$kind)" = "$(ls win/$kind)" ] ||
        fail "$kind files: $(ls win/$kind | tr '\n' ' ') instead of $(ls lin/$kind | tr '\n' ' ')"
    for f in lin/$kind/*; do
        cmp -s "$f" "win/$kind/${f##*/}" || fail "korumi.exe wrote other bytes: ${f##*/}"
    done
done
[ -s lin/mag/魔法使い.mag ] || fail "no MAG file from the name in kanji"
# A tree (-r -d, its layout kept), replacing (-f), and what info tells, as on Linux.
mkdir -p lin/tree win/tree
"$KORUMI" tobmp -q -r -d lin/tree lin
"$wine" "$exe" tobmp -q -r -d win/tree lin || fail "tobmp -r: exit status $?"
[ "$(cd lin/tree && find . -type f | sort)" = "$(cd win/tree && find . -type f | sort)" ] ||
    fail "tobmp -r made: $(cd win/tree && find . -type f | sort | tr '\n' ' ')"
for f in $(cd lin/tree && find . -type f); do
    cmp -s "lin/tree/$f" "win/tree/$f" || fail "tobmp -r wrote other bytes: $f"
done
"$wine" "$exe" tobmp -q -d win/bmp lin/mag/noise_1x1_8bit.mag 2>/dev/null &&
    fail "an existing output was replaced without -f"
cp lin/bmp/noise_33x7_4bit.bmp win/bmp/noise_1x1_8bit.bmp
"$wine" "$exe" tobmp -q -f -d win/bmp lin/mag/noise_1x1_8bit.mag || fail "tobmp -f: exit status $?"
cmp -s lin/bmp/noise_1x1_8bit.bmp win/bmp/noise_1x1_8bit.bmp || fail "-f did not replace the output"
# The report is an output: never an input of the run, an existing one replaced only with -f,
# and refused before anything converts.
mkdir -p win/report
cp in/wizard_61x77_4bit.bmp win/report/a.bmp
"$wine" "$exe" tomag -q --report win/report/a.bmp win/report/a.bmp 2>win/report/err &&
    fail "a report over the input was taken"
cmp -s in/wizard_61x77_4bit.bmp win/report/a.bmp || fail "the report over the input changed it"
[ "$(cat win/report/err)" = "korumi: win/report/a.bmp: cannot create the report: is the input win/report/a.bmp" ] ||
    fail "report over the input: $(cat win/report/err)"
echo "an older report" >win/report/r.json
"$wine" "$exe" tomag -q --report win/report/r.json win/report/a.bmp 2>win/report/err &&
    fail "an existing report was replaced without -f"
[ "$(cat win/report/r.json)" = "an older report" ] || fail "the older report was changed without -f"
[ "$(cat win/report/err)" = "korumi: win/report/r.json: cannot create the report: exists; -f replaces it" ] ||
    fail "existing report: $(cat win/report/err)"
[ -e win/report/a.mag ] && fail "converted although the report was refused"
"$wine" "$exe" tomag -q -f --report win/report/r.json win/report/a.bmp || fail "-f --report: exit status $?"
grep -q '"status": "converted"' win/report/r.json && ! grep -q older win/report/r.json ||
    fail "-f did not replace the report: $(cat win/report/r.json)"
"$KORUMI" info --json lin/mag/*.mag in/*.bmp >lin/info.json 2>/dev/null || true
"$wine" "$exe" info --json lin/mag/*.mag in/*.bmp >win/info.json 2>/dev/null || true
cmp -s lin/info.json win/info.json || fail "info --json differs: $(diff lin/info.json win/info.json | head -5)"
"$wine" "$exe" tomag - -o - <in/plasma_640x400_8bit.bmp >stdout.mag || fail "standard output: $?"
"$KORUMI" tomag - -o - <in/plasma_640x400_8bit.bmp | cmp -s - stdout.mag ||
    fail "standard input to standard output gave other bytes"
# Header texts longer than their fields: cut at whole characters and said, as on Linux.
cut_header=(--machine "aあい" --user "あいうえおかきくけこ")
"$KORUMI" tomag "${cut_header[@]}" -o lin/cut.mag in/wizard_61x77_4bit.bmp 2>lin/cut.err
"$wine" "$exe" tomag "${cut_header[@]}" -o win/cut.mag in/wizard_61x77_4bit.bmp 2>win/cut.err ||
    fail "cut header texts: exit status $?"
cmp -s lin/cut.mag win/cut.mag || fail "cut header texts gave other bytes"
cmp -s lin/cut.err win/cut.err || fail "cut header texts: $(cat win/cut.err)"
grep -q -- "--user cut to 17 bytes: あいうえおかきく" lin/cut.err || fail "no warning: $(cat lin/cut.err)"
# NUL is a character device but no terminal: binary output may go there.
"$wine" cmd /c "$(winepath_of "$exe") tomag - -o - < in\\plasma_640x400_8bit.bmp > NUL" ||
    fail "standard output into NUL: exit status $?"
# One tool: the commands and options of --help are those of Linux.
commands_and_options() {
    sed -n -e 's/^\(usage:\| \{7\}\)\(korumi [a-z]*\).*/\2/p' -e 's/^  \(-.\{1,20\}\).*/\1/p'
}
[ "$("$wine" "$exe" --help | commands_and_options)" = "$("$KORUMI" --help | commands_and_options)" ] ||
    fail "--help: $(diff <("$KORUMI" --help | commands_and_options) \
        <("$wine" "$exe" --help | commands_and_options) | tr '\n' ' ')"

# ---- the pictures the tool reads itself: PNG files of every colour type and 24-bit BMP
# files become the same MAG files as on Linux, and are refused for the same reasons.
mkdir -p lin/other win/other lin/png win/png lin/thumb win/thumb
cp "$DATA"/png/*.png other/
lin_status=0
"$KORUMI" tomag -j1 "${header[@]}" -d lin/other other/* 2>lin/other.err || lin_status=$?
win_status=0
"$wine" "$exe" tomag -j1 "${header[@]}" -d win/other other/* 2>win/other.err || win_status=$?
[ "$lin_status" = "$win_status" ] || fail "tomag of PNG and 24-bit BMP files: exit status $win_status, on Linux $lin_status"
cmp -s lin/other.err win/other.err ||
    fail "tomag of PNG and 24-bit BMP files said: $(diff lin/other.err win/other.err | head -6)"
[ "$(ls lin/other)" = "$(ls win/other)" ] ||
    fail "MAG files of PNG and 24-bit BMP files: $(ls win/other | tr '\n' ' ')"
for f in lin/other/*; do
    cmp -s "$f" "win/other/${f##*/}" || fail "korumi.exe wrote other bytes: other/${f##*/}"
done
grep -q "_tall.mag" <(ls lin/other) || fail "no 200-line picture among the PNG files"
"$KORUMI" info --json other/*.png >lin/other.json 2>/dev/null || true
"$wine" "$exe" info --json other/*.png >win/other.json 2>/dev/null || true
cmp -s lin/other.json win/other.json ||
    fail "info --json of PNG files differs: $(diff lin/other.json win/other.json | head -5)"

# ---- PNG output: topng (16 and 256 colours, 200-line pictures with pHYs and with --aspect)
# and thumbnails hold what the Linux build's files hold: the same PLTE, no tRNS and the
# same pixels; a pHYs of 2:1 is written in metres, 5,669 and 2,835.
mags=(lin/mag/wizard_61x77_4bit.mag lin/mag/plasma_640x400_8bit.mag lin/other/*_tall.mag)
"$KORUMI" topng -q -d lin/png "${mags[@]}"
"$wine" "$exe" topng -q -d win/png "${mags[@]}" || fail "topng: exit status $?"
"$KORUMI" topng -q --aspect -o lin/png/aspect.png lin/other/palette_4bit_trns_tall.mag
"$wine" "$exe" topng -q --aspect -o win/png/aspect.png lin/other/palette_4bit_trns_tall.mag ||
    fail "topng --aspect: exit status $?"
for size in 128 16; do
    "$KORUMI" thumbnail -s $size lin/mag/plasma_640x400_8bit.mag lin/thumb/$size.png
    "$wine" "$exe" thumbnail -s $size lin/mag/plasma_640x400_8bit.mag win/thumb/$size.png ||
        fail "thumbnail -s $size: exit status $?"
done
for f in lin/png/*.png lin/thumb/*.png; do
    theirs=win/${f#lin/}
    [ -s "$theirs" ] || { fail "no $theirs"; continue; }
    expected=$(python3 "$SOURCE_DIR/tests/windows/png_summary.py" "$f" |
        sed 's/^pHYs 2 1 unit 0$/pHYs 5669 2835 unit 1/')
    [ "$(python3 "$SOURCE_DIR/tests/windows/png_summary.py" "$theirs")" = "$expected" ] ||
        fail "$theirs: $(diff <(echo "$expected") \
            <(python3 "$SOURCE_DIR/tests/windows/png_summary.py" "$theirs") | tr '\n' ' ')"
done
grep -q "^pHYs 5669 2835 unit 1$" <(python3 "$SOURCE_DIR/tests/windows/png_summary.py" \
    win/png/palette_4bit_trns_tall.png) || fail "the 200-line picture's PNG has no pHYs"
# And back: the Linux build reads korumi.exe's PNG files as its own, 200 lines and all.
for f in win/png/*_tall.png; do
    name=${f##*/}
    "$KORUMI" tomag -q "${header[@]}" -o "win/png/${name%.png}.mag" "$f"
    cmp -s "win/png/${name%.png}.mag" "lin/other/${name%.png}.mag" ||
        fail "$f does not give its MAG file back"
done
[ -z "$(ls -A "$WINEPREFIX/drive_c/users/"*/Temp 2>/dev/null)" ] || fail "%TEMP% holds leftovers"
[ -z "$(find win -name '.*korumi-*')" ] || fail "pending outputs were left"

# ---- what killed runs leave: a later run removes the temporary folders of the tool's
# making (its mark inside, the user's own) that no running process holds, and nothing else.
x86_64-w64-mingw32-gcc-posix -std=c11 -Wall -Wextra -Werror "$SOURCE_DIR/tests/windows/hold_folder.c" \
    -o hold_folder.exe || fail "hold_folder.exe does not build"
mkdir -p left/korumi.abc123 left/korumi.nomark left/korumi.held12 left/korumi.abc123.x
touch left/korumi.abc123/made-by-korumi left/korumi.abc123/krmipic.tmp \
    left/korumi.nomark/krmipic.tmp left/korumi.held12/made-by-korumi \
    left/korumi.abc123.x/made-by-korumi
rm -f hold.fifo hold.out
mkfifo hold.fifo
"$wine" ./hold_folder.exe "$(winepath_of left/korumi.held12)" <hold.fifo >hold.out &
holder=$!
exec 3>hold.fifo
for _ in $(seq 600); do grep -q held hold.out 2>/dev/null && break; sleep 0.1; done
grep -q held hold.out || fail "hold_folder.exe did not hold its folder"
"$wine" "$exe" tomag -q --temp left -o left.mag in/plasma_640x400_8bit.bmp ||
    fail "a run beside abandoned folders: exit status $?"
exec 3>&-
wait "$holder" || fail "hold_folder.exe: exit status $?"
[ -e left/korumi.abc123 ] && fail "an abandoned temporary folder stayed"
[ -e left/korumi.nomark/krmipic.tmp ] || fail "a folder without the tool's mark was removed"
[ -e left/korumi.held12/made-by-korumi ] || fail "a folder that a live process holds was removed"
[ -e left/korumi.abc123.x/made-by-korumi ] || fail "a folder of another name was removed"
[ "$(ls left)" = "$(printf 'korumi.abc123.x\nkorumi.held12\nkorumi.nomark')" ] ||
    fail "the temporary folder holds: $(ls left | tr '\n' ' ')"

# ---- --colours: libimagequant built for Windows from Debian's source of the version the
# Linux build links, with the same settings. The bytes are the same unless the two C
# libraries' pow() and powf() round a gamma level differently (compare_reduced.py tells
# why); then the pictures must still be the same reduction.
"$wine" "$exe" --version | grep -q "links libimagequant and is under the GPL-3.0-or-later" ||
    fail "korumi.exe --version: $("$wine" "$exe" --version | tr '\n' ' ')"
mkdir -p lin/colours win/colours
for input in other/rgb_24bit_photo.bmp "$DATA/rose_70x46_24bit.bmp"; do
    for colours in 16 256; do
        for dither in "" --dither; do
            name=$(basename "$input" .bmp)-$colours$dither
            "$KORUMI" tomag -q --colours $colours $dither -o "lin/colours/$name.mag" "$input"
            "$wine" "$exe" tomag -q --colours $colours $dither -o "win/colours/$name.mag" \
                "$input" || { fail "tomag --colours $colours $dither $input: exit status $?"; continue; }
            cmp -s "lin/colours/$name.mag" "win/colours/$name.mag" && continue
            "$KORUMI" tobmp -q -o "lin/colours/$name.bmp" "lin/colours/$name.mag"
            "$KORUMI" tobmp -q -o "win/colours/$name.bmp" "win/colours/$name.mag"
            python3 "$SOURCE_DIR/tests/windows/compare_reduced.py" "lin/colours/$name.bmp" \
                "win/colours/$name.bmp" $colours >/dev/null || fail "--colours: $name: $(
                python3 "$SOURCE_DIR/tests/windows/compare_reduced.py" "lin/colours/$name.bmp" \
                    "win/colours/$name.bmp" $colours 2>&1)"
        done
    done
done

# ---- the DLL, loaded by name: the pictures its file encoder takes
for f in in/*.bmp; do
    name=${f#in/}
    name=${name%.bmp}
    case "$name" in *[!A-Za-z0-9_]*) continue ;; esac
    "$KORUMI" info --json "$f" | grep -q '"convertible": true' || continue
    echo "$name" >>pictures.txt
done
# The Linux build's files with a header text in ASCII (the probe's command line is in the
# ANSI code page), and that text: the bytes before the 0x1A.
ascii_header=(--machine PC98 --user KORUMI --memo "dll probe")
for name in $(cat pictures.txt); do
    "$KORUMI" tomag -q -f "${ascii_header[@]}" -o "expect/$name.mag" "in/$name.bmp"
    "$KORUMI" tobmp -q -f -o "expect/$name.bmp" "expect/$name.mag"
done
text=$(python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); print(d[:d.index(26)].decode())' \
    "expect/$(head -n1 pictures.txt).mag")
x86_64-w64-mingw32-gcc-posix -std=c11 -Wall -Wextra -Werror -O2 \
    "$SOURCE_DIR/tests/windows/dll_probe.c" -o dll_probe.exe
# Code page 932 for the probe's names: Wine takes the ANSI code page from the locale, here
# one made into the build directory (LOCPATH), as the machine need not have it.
locales=$BUILD_DIR/locale
mkdir -p "$locales"
[ -d "$locales/ja_JP.UTF-8" ] || localedef -i ja_JP -f UTF-8 "$locales/ja_JP.UTF-8" || true
LOCPATH=$locales LC_ALL=ja_JP.UTF-8 "$wine" ./dll_probe.exe "$pkg/win64/korumi.dll" pictures.txt "$text" ||
    fail "dll_probe.exe: $? failed checks"
[ -z "$(ls -A temp)" ] || fail "the DLL left temporary files: $(ls -A temp)"

[ "$failures" -eq 0 ] && echo "all checks passed ($(wc -l <pictures.txt) pictures through the DLL)"
exit "$failures"
