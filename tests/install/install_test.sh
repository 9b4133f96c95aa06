#!/usr/bin/env bash
# Installs the build into a temporary prefix with `cmake --install` and uses the result as
# a library user, a reader of the manual and a desktop would:
#   - libkorumi.so: its links, the runtime name libkorumi.so.0, the C functions of korumi.h
#     as its only C exports;
#   - a C program built through pkg-config (korumi) and one built through
#     find_package(korumi) in a CMake project convert a fixture both ways; C++ programs
#     do the same through korumi-cxx and korumi::korumi_cxx; every installed header
#     compiles on its own;
#   - the manual page describes every option that `korumi --help` lists;
#   - the desktop entry passes desktop-file-validate and names the installed program and
#     icons; the MIME XML passes xmllint, and the MIME database made from it recognises a
#     MAG file by its magic and by an upper-case .MAG name;
#   - the installed desktop converter needs libkorumi.so.0 and finds the installed one;
#   - the thumbnailer entry's Exec line, run as a file manager runs it, writes thumbnails
#     of the size asked for (a tool made without PNG files has no such entry); the
#     desktop entry opens BMP files, the metainfo passes
#     appstreamcli validate, and the desktop converter's manual page is installed;
#   - the Qt image plugin stands in Qt's layout, exports only Qt's entry points, finds the
#     installed libkorumi.so.0, and a Qt program reads a MAG file made by the installed tool
#     through it exactly;
#   - the gdk-pixbuf loader (when built) exports only its two functions, finds the installed
#     libkorumi.so.0, and loads a MAG file through gdk-pixbuf with the BMP's colours.
# The CTest entry passes the build's settings in the environment (tests/install/CMakeLists.txt).
# Every check runs; the test fails when any failed. The prefix is removed at the end.
set -euo pipefail

work=$(mktemp -d "${TMPDIR:-/tmp}/korumi-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
lib=$prefix/$LIBDIR
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
step() { echo "== $*"; }
# Runs a command quietly; shows its output when it fails.
quiet() {
    local log=$work/last.log
    if ! "$@" > "$log" 2>&1; then
        cat "$log" >&2
        return 1
    fi
}

# The installed programs and modules find libkorumi.so.0 through the run path that the
# installation gives them, so nothing else may point there; when the build gives none (the
# library directory is one the system searches anyway, or CMAKE_SKIP_INSTALL_RPATH),
# LD_LIBRARY_PATH stands in for the system's search.
if [ "$RUNPATH" = 1 ]; then
    unset LD_LIBRARY_PATH
else
    export LD_LIBRARY_PATH=$lib
fi
# Where FILE's loader finds libkorumi.so.0.
libkorumi_found_by() { ldd "$1" | awk '$1 == "libkorumi.so.0" {print $3}'; }

step "cmake --install into $prefix"
quiet "$CMAKE" --install "$BUILD_DIR" --prefix "$prefix"

step "libkorumi.so: links, runtime name, exports"
[ "$(readlink "$lib/libkorumi.so")" = libkorumi.so.0 ] || fail "libkorumi.so does not link to libkorumi.so.0"
[ "$(readlink "$lib/libkorumi.so.0")" = "libkorumi.so.$VERSION" ] ||
    fail "libkorumi.so.0 does not link to libkorumi.so.$VERSION"
[ -f "$lib/libkorumi.so.$VERSION" ] || fail "libkorumi.so.$VERSION is missing"
soname=$(readelf -d "$lib/libkorumi.so.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = libkorumi.so.0 ] || fail "SONAME is '$soname', not libkorumi.so.0"
# The C symbols (the C++ API's are mangled, _Z...) of a version node, without their
# versions and without the version nodes' own names.
c_exports() {
    nm -D --defined-only "$lib/libkorumi.so.0" |
        awk -v node="@@$1" '$2 != "A" && index($3, node) {sub(/@.*/, "", $3); print $3}' |
        grep -v '^_Z' | sort | tr '\n' ' '
}
exports=$(c_exports KORUMI_0)
want="CNV_TOBMP CNV_TOMAG WEP korumi_decode_mag korumi_encode_mag korumi_encode_mag_threads korumi_error_text korumi_free korumi_last_error korumi_mag_stream_feed korumi_mag_stream_finish korumi_mag_stream_free korumi_mag_stream_new korumi_picture_free korumi_read_bmp korumi_version korumi_write_bmp "
[ "$exports" = "$want" ] || fail "exported C symbols: $exports"
# The one C function for the project's own programs (the gdk-pixbuf loader is C).
private=$(c_exports KORUMI_PRIVATE_0)
[ "$private" = "korumi_translate " ] || fail "exported private C symbols: $private"

step "headers compile on their own"
for header in "$prefix/$INCLUDEDIR/korumi.h" "$prefix/$INCLUDEDIR"/korumi/*.hpp; do
    name=${header#"$prefix/$INCLUDEDIR/"}
    languages=(c++)
    [ "$name" = korumi.h ] && languages=(c c++)
    for language in "${languages[@]}"; do
        compiler=$CXX standard=-std=c++17
        [ "$language" = c ] && compiler=$CC standard=-std=c11
        echo "#include <$name>" |
            quiet "$compiler" "$standard" -Wall -Wextra -Werror -fsyntax-only \
                -I "$prefix/$INCLUDEDIR" -x "$language" - ||
            fail "$name does not compile on its own as $language"
    done
done

step "pkg-config: korumi (C) and korumi-cxx (C++)"
export PKG_CONFIG_PATH=$lib/pkgconfig
[ "$(pkg-config --modversion korumi)" = "$VERSION" ] || fail "korumi.pc: wrong version"
[ "$(pkg-config --variable=includedir korumi)" = "$prefix/$INCLUDEDIR" ] ||
    fail "korumi.pc does not name the prefix given when installing"
by_pc=$work/pkg-config
mkdir "$by_pc"
# shellcheck disable=SC2046  # the flags are words
if quiet "$CC" -std=c11 -Wall -Wextra -Werror $(pkg-config --cflags korumi) \
    "$HERE/round_trip.c" -o "$by_pc/round_trip" $(pkg-config --libs korumi); then
    readelf -d "$by_pc/round_trip" | grep -q 'NEEDED.*\[libkorumi\.so\.0\]' ||
        fail "the C program does not record libkorumi.so.0"
    LD_LIBRARY_PATH=$lib "$by_pc/round_trip" "$DATA/rose_70x46_8bit.bmp" "$by_pc" ||
        fail "the C program built through pkg-config"
else
    fail "the C program does not build through pkg-config"
fi
# shellcheck disable=SC2046
if quiet "$CXX" -std=c++17 -Wall -Wextra -Werror $(pkg-config --cflags korumi-cxx) \
    "$HERE/api_round_trip.cpp" -o "$by_pc/api_round_trip" $(pkg-config --libs korumi-cxx); then
    LD_LIBRARY_PATH=$lib "$by_pc/api_round_trip" "$DATA/wizard_61x77_4bit.bmp" "$by_pc" ||
        fail "the C++ program built through pkg-config"
else
    fail "the C++ program does not build through pkg-config"
fi

step "find_package(korumi): korumi::korumi (C) and korumi::korumi_cxx (C++)"
by_cmake=$work/cmake
if quiet "$CMAKE" -S "$HERE/consumer" -B "$by_cmake" -G "$CMAKE_GENERATOR" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
    -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" &&
    quiet "$CMAKE" --build "$by_cmake" -j 2; then
    grep -qx "korumi_DIR:PATH=$lib/cmake/korumi" "$by_cmake/CMakeCache.txt" ||
        fail "find_package found another korumi: $(grep korumi_DIR "$by_cmake/CMakeCache.txt")"
    "$by_cmake/round_trip" "$DATA/logo_160x120_4bit.bmp" "$by_cmake" ||
        fail "the C program built through find_package"
    "$by_cmake/api_round_trip" "$DATA/rose_70x46_8bit.bmp" "$by_cmake" ||
        fail "the C++ program built through find_package"
else
    fail "the CMake project does not configure or build against the package"
fi

step "manual page and korumi --help"
[ -f "$prefix/share/doc/korumi/LICENSE" ] || fail "LICENSE is not installed with the documentation"
# The installed README's links into docs/ and to the changelog lead to installed files.
doc=$prefix/share/doc/korumi
for link in $(grep -o '](\(docs/[^)#]*\|CHANGELOG.md\)' "$doc/README.md" | sed 's/^](//' | sort -u); do
    [ -f "$doc/$link" ] || fail "the installed README links to $link, which is not installed"
done
page=$prefix/$MANDIR/man1/korumi.1
if [ -f "$page" ]; then
    if command -v groff > /dev/null; then
        warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1) || true
        [ -z "$warnings" ] || fail "groff about korumi.1: $warnings"
    fi
    # The headings of the entries: the line after each .TP, without roff escapes.
    text=$(awk 'heading { print; heading = 0 } /^\.TP/ { heading = 1 }' "$page" |
        sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g')
    options=$("$prefix/$BINDIR/korumi" --help | grep -oE '(^|[ ,])--?[a-z][a-z-]*' | tr -d ' ,' | sort -u)
    [ -n "$options" ] || fail "korumi --help lists no options"
    for option in $options; do
        grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<< "$text" ||
            fail "korumi.1 has no entry for $option"
    done
else
    fail "korumi.1 is not installed"
fi

step "MIME type of MAG files"
mime_xml=$prefix/$DATADIR/mime/packages/korumi-mag.xml
quiet xmllint --noout "$mime_xml" || fail "xmllint rejects korumi-mag.xml"
# What the probe tells for a file: "BY_NAME BY_CONTENT".
types_of() { awk -v name="$1" '$1 == name { print $2, $3 }' <<< "$seen"; }
# expect_type FILE BY_NAME BY_CONTENT; a type written "!T" means anything but T.
expect_type() {
    local got want
    read -r -a got <<< "$(types_of "$1")"
    want=("$2" "$3")
    for i in 0 1; do
        case ${want[i]} in
            !*) [ "${got[i]:-}" != "${want[i]#!}" ] ;;
            *) [ "${got[i]:-}" = "${want[i]}" ] ;;
        esac || fail "$1 is typed '${got[*]:-}' (by name, by content), not '${want[*]}'"
    done
}
if command -v update-mime-database > /dev/null; then
    quiet update-mime-database "$prefix/$DATADIR/mime" || fail "update-mime-database"
    mime_dir=$prefix/$DATADIR/mime
    grep -q '^[0-9]*:image/x-mag:\*\.mag$' "$mime_dir/globs2" &&
        ! grep -q '^[0-9]*:image/x-mag:.*:cs$' "$mime_dir/globs2" ||
        fail "globs2 has no case-blind *.mag for image/x-mag"
    grep -aq 'MAKI02  ' "$mime_dir/magic" || fail "the magic file has no MAKI02 entry"
    if [ -n "$MIME_PROBE" ] && [ -f "$by_pc/picture.mag" ]; then
        probe=$work/mime
        mkdir -p "$probe/home"
        cp "$by_pc/picture.mag" "$probe/PICTURE.MAG"
        cp "$by_pc/picture.mag" "$probe/picture"
        echo "just text" > "$probe/text.MAG"
        cp "$DATA/logo_160x120_4bit.bmp" "$probe/logo"
        seen=$(cd "$probe" && XDG_DATA_DIRS=$prefix/$DATADIR:/usr/share XDG_DATA_HOME=$probe/home \
            "$MIME_PROBE" PICTURE.MAG picture text.MAG logo)
        expect_type PICTURE.MAG image/x-mag image/x-mag
        expect_type picture '!image/x-mag' image/x-mag
        expect_type text.MAG image/x-mag '!image/x-mag'
        expect_type logo '!image/x-mag' '!image/x-mag'
    fi
else
    echo "update-mime-database is not installed: the MIME database is not checked"
fi

if [ "$WKAPRONE" = 1 ]; then
    step "desktop entry, icons, the desktop converter and its library"
    desktop=$prefix/$DATADIR/applications/wkaprone.desktop
    if ! report=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$report" ]; then
        fail "desktop-file-validate: $report"
    fi
    program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    [ -n "$program" ] && [ -x "$prefix/$BINDIR/$program" ] || fail "Exec=$program is not installed"
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    icons=$prefix/$DATADIR/icons/hicolor
    quiet xmllint --noout "$icons/scalable/apps/$icon.svg" || fail "the SVG icon $icon is missing or bad"
    png=$icons/48x48/apps/$icon.png
    # The PNG header: the signature, then IHDR with width and height as 32-bit big-endian.
    [ -f "$png" ] && [ "$(od -An -tx1 -j12 -N12 "$png" | tr -d ' \n')" = 494844520000003000000030 ] ||
        fail "the 48x48 PNG icon $icon is missing or not 48 x 48"
    found=$(libkorumi_found_by "$prefix/$BINDIR/wkaprone")
    [ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$lib/libkorumi.so.0")" ] ||
        fail "wkaprone finds libkorumi.so.0 at '$found', not in $LIBDIR of the installation"
fi

step "thumbnailer and desktop metadata"
thumbnailer=$prefix/$DATADIR/thumbnailers/korumi-thumbnailer.thumbnailer
thumbs=$work/thumbnails
mkdir -p "$thumbs"
# The width and height that the staged tool reads from a PNG file: "W H".
png_size() {
    "$prefix/$BINDIR/korumi" info --json "$1" |
        sed -n 's/.*"width": \([0-9]*\), "height": \([0-9]*\).*/\1 \2/p'
}
# Runs the entry's Exec line as a file manager does: the field codes replaced, the
# program found through PATH with the staged bindir first. run_thumbnailer SIZE IN OUT
run_thumbnailer() {
    local word words args=()
    read -r -a words <<< "$(sed -n 's/^Exec=//p' "$thumbnailer")"
    for word in "${words[@]}"; do
        case $word in
            %s) args+=("$1") ;;
            %i) args+=("$2") ;;
            %o) args+=("$3") ;;
            *) args+=("$word") ;;
        esac
    done
    [ ${#args[@]} -gt 0 ] && PATH=$prefix/$BINDIR:$PATH quiet "${args[@]}"
}
if [ "$THUMBNAILER" = 0 ]; then
    # A tool made without PNG files cannot write thumbnails.
    [ ! -e "$thumbnailer" ] || fail "a tool without PNG files has a thumbnailer entry"
elif [ -f "$thumbnailer" ]; then
    grep -qx 'MimeType=image/x-mag;' "$thumbnailer" &&
        grep -q 'type="image/x-mag"' "$mime_xml" ||
        fail "the thumbnailer is not for the installed image/x-mag type"
    try_exec=$(sed -n 's/^TryExec=//p' "$thumbnailer")
    [ "$(PATH=$prefix/$BINDIR:$PATH command -v "$try_exec")" = "$prefix/$BINDIR/korumi" ] ||
        fail "TryExec=$try_exec does not find the staged tool"
    for picture in plasma_640x400_8bit rose_70x46_8bit; do
        quiet "$prefix/$BINDIR/korumi" tomag -o "$thumbs/${picture%%_*}.mag" "$DATA/$picture.bmp" ||
            fail "the staged tool does not make $picture's MAG file"
    done
    # picture, size, the thumbnail's size: larger pictures get the size as their larger
    # side and keep their aspect, smaller ones keep their size. Each runs twice: a file
    # manager may hand over a name that is taken, and the thumbnail replaces it.
    while read -r picture size want; do
        out=$thumbs/$picture-$size.png
        for round in first second; do
            run_thumbnailer "$size" "$thumbs/$picture.mag" "$out" ||
                fail "the Exec line failed for $picture.mag at $size ($round run)"
        done
        got=$(png_size "$out")
        [ "$got" = "$want" ] || fail "the thumbnail of $picture.mag at $size is '$got', not '$want'"
    done <<< "plasma 128 128 80
plasma 256 256 160
rose 128 70 46"
    echo "MAKI02  but broken" > "$thumbs/broken.mag"
    if run_thumbnailer 128 "$thumbs/broken.mag" "$thumbs/broken.png" 2> /dev/null ||
        [ -e "$thumbs/broken.png" ]; then
        fail "a broken MAG file gave a thumbnail, or left a file"
    fi
else
    fail "korumi-thumbnailer.thumbnailer is not installed"
fi
if [ "$WKAPRONE" = 1 ]; then
    # desktop-file-validate has checked the entry above, its new keys included.
    grep -qx 'MimeType=image/bmp;' "$desktop" || fail "the desktop entry does not open BMP files"
    grep -qx 'Exec=wkaprone %f' "$desktop" || fail "the desktop entry does not pass the file"
    metainfo=$prefix/$DATADIR/metainfo/org.korumi.wkaprone.metainfo.xml
    if [ ! -f "$metainfo" ]; then
        fail "the metainfo is not installed"
    elif command -v appstreamcli > /dev/null; then
        quiet appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
        grep -q "<launchable type=\"desktop-id\">${desktop##*/}</launchable>" "$metainfo" ||
            fail "the metainfo does not launch the installed desktop entry"
        grep -q "<release version=\"$PROGRAM_VERSION\"" "$metainfo" ||
            fail "the metainfo's release is not the programs' version $PROGRAM_VERSION"
    else
        echo "appstreamcli is not installed: the metainfo is not validated"
    fi
    wkaprone_page=$prefix/$MANDIR/man1/wkaprone.1
    if [ -f "$wkaprone_page" ]; then
        if command -v groff > /dev/null; then
            warnings=$(groff -man -Tutf8 -ww -z "$wkaprone_page" 2>&1) || true
            [ -z "$warnings" ] || fail "groff about wkaprone.1: $warnings"
        fi
    else
        fail "wkaprone.1 is not installed"
    fi
fi

# The Qt plugin of one Qt version: Qt_Plugin MAJOR PROBE EXPORTS, the probe built for that
# Qt and the entry points its plugins export.
Qt_Plugin() {
    local major=$1 probe=$2 want_exports=$3
    step "Qt $major plugin"
    local qt_plugins=$lib/qt$major/plugins
    local qt_plugin=$qt_plugins/imageformats/libkorumi_mag.so
    if [ ! -f "$qt_plugin" ]; then
        fail "no Qt $major plugin at $LIBDIR/qt$major/plugins/imageformats/libkorumi_mag.so"
        return
    fi
    local exports found
    exports=$(nm -D --defined-only "$qt_plugin" | awk '{print $3}' | sort | tr '\n' ' ')
    [ "$exports" = "$want_exports" ] || fail "the Qt $major plugin exports: $exports"
    found=$(libkorumi_found_by "$qt_plugin")
    [ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$lib/libkorumi.so.0")" ] ||
        fail "the Qt $major plugin finds libkorumi.so.0 at '$found', not in $LIBDIR of the installation"
    local qt_work=$work/qt$major-plugin bmp mag
    mkdir -p "$qt_work"
    for bmp in wizard_61x77_4bit.bmp rose_70x46_8bit.bmp; do
        mag=$qt_work/${bmp%.bmp}.mag
        if quiet "$prefix/$BINDIR/korumi" tomag --exact-levels --user TARO -o "$mag" "$DATA/$bmp"; then
            QT_PLUGIN_PATH=$qt_plugins QT_QPA_PLATFORM=offscreen \
                "$probe" "$mag" "$DATA/$bmp" TARO ||
                fail "a Qt $major program does not read $bmp's MAG file through the installed plugin"
            # Without the path Qt finds no MAG reader: the installed plugin did the reading.
            ! env -u QT_PLUGIN_PATH QT_QPA_PLATFORM=offscreen \
                "$probe" "$mag" "$DATA/$bmp" 2>/dev/null ||
                fail "a Qt $major program reads MAG files without the installed plugin"
        else
            fail "the installed korumi does not convert $bmp"
        fi
    done
}
if [ -n "${QT_PLUGIN_PROBE:-}" ]; then
    Qt_Plugin 6 "$QT_PLUGIN_PROBE" "qt_plugin_instance qt_plugin_query_metadata_v2 "
fi
if [ -n "${QT5_PLUGIN_PROBE:-}" ]; then
    Qt_Plugin 5 "$QT5_PLUGIN_PROBE" "qt_plugin_instance qt_plugin_query_metadata "
fi

if [ -n "$PIXBUF_LOADER_DIR" ]; then
    step "gdk-pixbuf loader"
    # The staged module alone in a loader cache, the staged MIME type in a MIME database
    # of its own (gdk-pixbuf knows a file's type from it), a MAG file made by the staged
    # tool, and a C program that loads it through gdk-pixbuf.
    module=$prefix/$PIXBUF_LOADER_DIR/libpixbufloader-mag.so
    pixbuf=$work/gdk-pixbuf
    mkdir -p "$pixbuf/share/mime/packages"
    if [ -f "$module" ]; then
        exported=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ')
        [ "$exported" = "fill_info fill_vtable " ] || fail "the loader exports: $exported"
        found=$(libkorumi_found_by "$module")
        [ -n "$found" ] && [ "$(realpath "$found")" = "$(realpath "$lib/libkorumi.so.0")" ] ||
            fail "the loader finds libkorumi.so.0 at '$found', not in $LIBDIR of the installation"
        "$PIXBUF_QUERY_LOADERS" "$module" > "$pixbuf/loaders.cache" 2> "$pixbuf/query.log" &&
            grep -q '^"mag" ' "$pixbuf/loaders.cache" ||
            fail "gdk-pixbuf-query-loaders does not list the loader: $(cat "$pixbuf/query.log")"
        cp "$prefix/$DATADIR/mime/packages/korumi-mag.xml" "$pixbuf/share/mime/packages/"
        quiet update-mime-database "$pixbuf/share/mime" || fail "update-mime-database"
        bmp=$DATA/wizard_61x77_8bit_16colours_pillow.bmp
        quiet "$prefix/$BINDIR/korumi" tomag --exact-levels -o "$pixbuf/picture.mag" "$bmp" ||
            fail "korumi tomag"
        # shellcheck disable=SC2046  # the flags are words
        if quiet "$CC" -std=c11 -Wall -Wextra -Werror $(pkg-config --cflags korumi gdk-pixbuf-2.0) \
            "$HERE/pixbuf_probe.c" -o "$pixbuf/probe" $(pkg-config --libs korumi gdk-pixbuf-2.0); then
            GDK_PIXBUF_MODULE_FILE=$pixbuf/loaders.cache XDG_DATA_HOME=$pixbuf/share \
                XDG_DATA_DIRS=$pixbuf/share:/usr/share LD_LIBRARY_PATH=$lib \
                "$pixbuf/probe" "$pixbuf/picture.mag" "$bmp" ||
                fail "the MAG file does not load through gdk-pixbuf as the BMP shows"
        else
            fail "the gdk-pixbuf probe does not build"
        fi
    else
        fail "no libpixbufloader-mag.so at $PIXBUF_LOADER_DIR"
    fi
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "install: every check passed"
