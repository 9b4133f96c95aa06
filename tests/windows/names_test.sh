# Sourced by windows_test.sh (its $wine, $exe, $KORUMI, $DATA, fail and winepath_of, in its
# work folder): korumi.exe takes names and command lines as Windows programs do.
#   - --files-from lists with CR LF line ends, a byte-order mark (UTF-8, UTF-16 LE and BE)
#     or in the ANSI code page; a list it cannot read is named with the line;
#   - "*" and "?" in file operands expanded (hidden files left out, a stable order, the
#     README's "mkdir mag" and "-d mag -j 4 *.bmp" under cmd); one matching nothing fails;
#   - -d Z: (the drive's current folder); device names (con.bmp, COM9.mag) refused as
#     such; "a.bmp." gives a.mag;
#   - /? gives the help, --version names LICENSE.txt, files given alone (dropped on the
#     icon) are converted by their kind, and with a console of the tool's own a failure
#     keeps it open until a key is pressed; a file another program holds is "in use".
names=$work/names
mkdir -p "$names"
cd "$names"
wiz=$DATA/wizard_61x77_4bit.bmp
rose=$DATA/rose_70x46_8bit.bmp
"$KORUMI" tomag -q -o wiz.mag "$wiz"
"$KORUMI" tomag -q -o rose.mag "$rose"

# ---- --files-from lists as Windows programs write them
mkdir -p lists lists/out8 lists/out16 lists/outbe lists/outansi lists/outsjis
cp "$wiz" lists/a.bmp
cp "$rose" "lists/魔法.bmp"
cp "$rose" "lists/café.bmp"
printf '\xEF\xBB\xBFlists\\a.bmp\r\nlists\\魔法.bmp\r\n' >utf8.txt
/usr/bin/python3 -c 'import sys; open(sys.argv[1], "wb").write("\ufefflists\\a.bmp\r\nlists\\魔法.bmp\r\n".encode("utf-16-le"))' utf16.txt
/usr/bin/python3 -c 'import sys; open(sys.argv[1], "wb").write("\ufefflists\\魔法.bmp\r\n".encode("utf-16-be"))' utf16be.txt
printf 'lists\\a.bmp\r\nlists\\caf\xE9.bmp\r\n' >ansi.txt   # code page 1252
for run in utf8:out8 utf16:out16 utf16be:outbe ansi:outansi; do
    "$wine" "$exe" tomag -q --files-from "${run%%:*}.txt" -d "lists\\${run#*:}" 2>list.err ||
        fail "--files-from ${run%%:*}.txt: exit status $?: $(cat list.err)"
done
cmp -s wiz.mag lists/out8/a.mag && cmp -s rose.mag lists/out8/魔法.mag ||
    fail "a UTF-8 list with a byte-order mark and CR LF: $(ls lists/out8 | tr '\n' ' ')"
cmp -s wiz.mag lists/out16/a.mag && cmp -s rose.mag lists/out16/魔法.mag ||
    fail "a UTF-16 LE list: $(ls lists/out16 | tr '\n' ' ')"
cmp -s rose.mag lists/outbe/魔法.mag || fail "a UTF-16 BE list: $(ls lists/outbe | tr '\n' ' ')"
cmp -s wiz.mag lists/outansi/a.mag && cmp -s rose.mag lists/outansi/café.mag ||
    fail "a list in the ANSI code page: $(ls lists/outansi | tr '\n' ' ')"
# Code page 932 (the locale windows_test.sh made for the DLL's probe): "表" is 0x95 0x5C,
# whose second byte is no "\".
if [ -d "$BUILD_DIR/locale/ja_JP.UTF-8" ]; then
    cp "$wiz" "lists/表.bmp"
    printf 'lists\\\x95\x5C.bmp\r\n' >sjis.txt
    LOCPATH=$BUILD_DIR/locale LC_ALL=ja_JP.UTF-8 "$wine" "$exe" tomag -q --files-from sjis.txt \
        -d 'lists\outsjis' 2>list.err || fail "--files-from in code page 932: $(cat list.err)"
    cmp -s wiz.mag "lists/outsjis/表.mag" ||
        fail "a list in code page 932: $(ls lists/outsjis | tr '\n' ' ')"
fi
printf '\xEF\xBB\xBFlists\\a.bmp\r\nlists\\caf\xE9.bmp\r\n' >broken.txt
status=0
"$wine" "$exe" tomag -q --files-from broken.txt -d lists 2>list.err || status=$?
[ "$status" = 2 ] && [ "$(head -n1 list.err)" = \
    "korumi: broken.txt: line 2 is not valid UTF-8 (the list begins with UTF-8's byte-order mark)" ] ||
    fail "a list that cannot be read: exit status $status: $(cat list.err)"

# ---- wildcards, as the README shows them: in cmd, the folder made first
mkdir -p wild/sub
cp "$wiz" wild/b.bmp
cp "$wiz" wild/a.bmp
cp "$rose" wild/C.BMP
cp "$wiz" wild/.hidden.bmp   # hidden, as Wine shows files whose name begins with a dot
cp "$wiz" wild/ab.bmpx
(cd wild && "$wine" cmd /c "mkdir mag && $(winepath_of "$exe") tomag -q -d mag -j 4 *.bmp") ||
    fail "the README's tomag -d mag -j 4 *.bmp: exit status $?"
[ "$(ls -A wild/mag | tr '\n' ' ')" = "C.mag a.mag b.mag " ] ||
    fail "*.bmp made: $(ls -A wild/mag | tr '\n' ' ')"
cmp -s wiz.mag wild/mag/a.mag && cmp -s rose.mag wild/mag/C.mag || fail "*.bmp gave other bytes"
"$wine" "$exe" info 'wild\?.bmp' 'wild/*.BMP' >wild.info 2>&1 || fail "info of wildcards: exit status $?"
[ "$(sed -n 's/^\(wild.*\.[bB][mM][pP]\):.*/\1/p' wild.info | tr '\n' ' ')" = \
    'wild\a.bmp wild\b.bmp wild\C.BMP wild/a.bmp wild/b.bmp wild/C.BMP ' ] ||
    fail "info of wildcards, in this order: $(head -c 300 wild.info)"
# A whole path (\\?\) holds a "?" that is no wildcard; the wildcards after it are.
whole="\\\\?\\$(winepath_of wild)"
"$wine" "$exe" info "$whole\\a.bmp" "$whole\\?.bmp" >whole.info 2>&1 || fail "info of \\?\ names: exit status $?"
[ "$(sed -n 's/^\(.*\): BMP$/\1/p' whole.info | tr '\n' ' ')" = \
    "$whole\\a.bmp $whole\\a.bmp $whole\\b.bmp $whole\\C.BMP " ] ||
    fail "info of \\?\ names: $(head -c 300 whole.info)"
status=0
"$wine" "$exe" tomag -q 'wild\*.png' 'wild\a.bmp' -d wild/sub 2>wild.err || status=$?
[ "$status" = 1 ] && [ "$(cat wild.err)" = 'korumi: wild\*.png: matches no file' ] &&
    [ -s wild/sub/a.mag ] || fail "a pattern that matches nothing: exit status $status: $(cat wild.err)"
status=0
"$wine" "$exe" tomag -q -d nothere 'wild\*.bmp' 2>wild.err || status=$?
[ "$status" = 2 ] && grep -q '^korumi: -d nothere: no such directory$' wild.err ||
    fail "-d with a missing folder: exit status $status: $(cat wild.err)"

# ---- -d Z: (the current folder of drive Z:), device names, trailing dots
mkdir -p drive/in
cp "$wiz" drive/in/w.bmp
cp "$wiz" drive/in/dot.bmp
(cd drive && "$wine" "$exe" tomag -q -d Z: 'in\w.bmp') || fail "-d Z:: exit status $?"
cmp -s wiz.mag drive/w.mag || fail "-d Z: wrote no w.mag into the current folder"
status=0
(cd drive && "$wine" "$exe" tomag -q -j1 con.bmp NUL.BMP 'in\Com9.bmp' 'in\dot.bmp.' 2>../device.err) ||
    status=$?
[ "$status" = 1 ] && [ "$(cat device.err)" = "korumi: con.bmp: is a Windows device name
korumi: NUL.BMP: is a Windows device name
korumi: in\\Com9.bmp: is a Windows device name" ] ||
    fail "device names: exit status $status: $(cat device.err)"
cmp -s wiz.mag drive/in/dot.mag || fail "dot.bmp. made: $(ls drive/in | tr '\n' ' ')"
for output in COM9.mag lpt1.mag; do
    status=0
    "$wine" "$exe" tomag -q -o "$output" "$wiz" 2>device.err || status=$?
    [ "$status" = 1 ] && grep -qx "korumi: .*: its output $output is a Windows device name" device.err ||
        fail "-o $output: exit status $status: $(cat device.err)"
done

status=0
"$wine" "$exe" tomag -q --report Com1.json "$wiz" 2>device.err || status=$?
[ "$status" = 1 ] && [ "$(cat device.err)" = \
    "korumi: Com1.json: cannot create the report: is a Windows device name" ] ||
    fail "--report Com1.json: exit status $status: $(cat device.err)"

# ---- /?, --version, files alone on the command line, a file in use
"$wine" "$exe" --help >help.txt
"$wine" "$exe" /? | cmp -s - help.txt || fail "/? does not give the help"
"$wine" "$exe" tomag -f '/?' | cmp -s - help.txt || fail "tomag -f /? does not give the help"
"$wine" "$exe" --version | grep -q "see the file LICENSE.txt" ||
    fail "--version: $("$wine" "$exe" --version | tail -n1)"
mkdir -p drop
cp "$wiz" drop/a.bmp
cp wiz.mag drop/m.mag
"$KORUMI" tobmp -q -o back.bmp wiz.mag
"$wine" "$exe" "$(winepath_of drop/a.bmp)" "$(winepath_of drop/m.mag)" 2>drop.err ||
    fail "files alone: exit status $?: $(cat drop.err)"
cmp -s wiz.mag drop/a.mag && cmp -s back.bmp drop/m.bmp || fail "files alone made: $(ls drop | tr '\n' ' ')"
echo text >drop/notes.txt
status=0
"$wine" "$exe" "$(winepath_of drop/notes.txt)" 2>drop.err </dev/null || status=$?
[ "$status" = 1 ] && [ "$(cat drop.err)" = \
    "korumi: $(winepath_of drop/notes.txt): neither a BMP, a PNG nor a MAG file" ] ||
    fail "a dropped file of another kind: exit status $status: $(cat drop.err)"
x86_64-w64-mingw32-gcc-posix -std=c11 -Wall -Wextra -Werror "$SOURCE_DIR/tests/windows/hold_file.c" \
    -o hold_file.exe || fail "hold_file.exe does not build"
cp "$wiz" held.bmp
rm -f held.fifo held.out
mkfifo held.fifo
"$wine" ./hold_file.exe held.bmp <held.fifo >held.out &
holder=$!
exec 4>held.fifo
for _ in $(seq 600); do grep -q held held.out 2>/dev/null && break; sleep 0.1; done
status=0
"$wine" "$exe" tomag -q held.bmp 2>held.err || status=$?
"$wine" "$exe" tobmp -q -f -o held.bmp wiz.mag 2>>held.err || status=$status$?
exec 4>&-
wait "$holder" || fail "hold_file.exe: exit status $?"
[ "$status" = 11 ] && [ "$(cat held.err)" = \
    "korumi: held.bmp: cannot open the source file: in use by another program
korumi: held.bmp: cannot rename into place: in use by another program" ] ||
    fail "a file in use: exit status $status: $(cat held.err)"
cmp -s "$wiz" held.bmp || fail "the file in use was changed"

# ---- dropped on the icon: a console of the tool's own, kept open on a failure until a key
# is pressed (drop_probe.exe presses one), closed at once after a success; so is a double
# click's (no arguments). Wine gives a new
# console input only with a display: Xvfb's, for these two runs.
if command -v Xvfb >/dev/null; then
    x86_64-w64-mingw32-gcc-posix -std=c11 -municode -Wall -Wextra -Werror \
        "$SOURCE_DIR/tests/windows/drop_probe.c" -o drop_probe.exe || fail "drop_probe.exe does not build"
    rm -f display.txt drop/a.mag
    Xvfb -displayfd 5 -screen 0 640x480x24 5>display.txt >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 100); do [ -s display.txt ] && break; sleep 0.1; done
    display=:$(cat display.txt)
    # The prefix's Wine processes start again, on this display.
    "${wine%/*}/wineserver" -k 2>/dev/null || true
    "${wine%/*}/wineserver" -w 2>/dev/null || true
    DISPLAY=$display "$wine" ./drop_probe.exe "$(winepath_of "$exe")" "$(winepath_of drop/notes.txt)" \
        >probe.out 2>&1 || fail "drop_probe.exe: exit status $?"
    [ "$(tr -d '\r' <probe.out)" = "$(printf 'waiting\nended 1')" ] ||
        fail "a dropped file that fails: $(tr '\r\n' '  ' <probe.out)"
    # Started with a double click: no arguments, the usage message kept on the screen.
    DISPLAY=$display "$wine" ./drop_probe.exe "$(winepath_of "$exe")" >probe.out 2>&1 ||
        fail "drop_probe.exe: exit status $?"
    [ "$(tr -d '\r' <probe.out)" = "$(printf 'waiting\nended 2')" ] ||
        fail "no arguments in a console of its own: $(tr '\r\n' '  ' <probe.out)"
    DISPLAY=$display "$wine" ./drop_probe.exe "$(winepath_of "$exe")" "$(winepath_of drop/a.bmp)" \
        >probe.out 2>&1 || fail "drop_probe.exe: exit status $?"
    [ "$(tr -d '\r' <probe.out)" = "ended 0" ] && cmp -s wiz.mag drop/a.mag ||
        fail "a dropped file that converts: $(tr '\r\n' '  ' <probe.out)"
    # And they end with it.
    "${wine%/*}/wineserver" -k 2>/dev/null || true
    "${wine%/*}/wineserver" -w 2>/dev/null || true
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null || true
else
    echo "names: the console kept open is not checked: no Xvfb"
fi
cd "$work"
