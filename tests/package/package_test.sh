#!/usr/bin/env bash
# Builds the Debian packages as a packager would and uses what they hold:
#   - build_packages.sh builds them from a copy of the tree in WORK_DIR/src, so that the
#     .debs land in WORK_DIR and nothing is written into the source tree;
#   - lintian reports no error and no warning on the .changes;
#   - every file stands in the package that should hold it, and every package holds only
#     what the table below gives it; libkorumi-dev holds exactly the public headers of
#     library/include, none of library/private;
#   - the library package has its shlibs, its ldconfig trigger and a symbols file that
#     gives every exported symbol with its version node, those of KORUMI_PRIVATE_0 with
#     the dependency on this very version; the programs depend on that version, the
#     desktop pieces on libkorumi0, python3-korumi on python3 too; the tool, the desktop
#     converter, the Qt plugin, the gdk-pixbuf loader and the Python module link
#     libkorumi.so.0, the loader standing where gdk-pixbuf's own trigger looks for loaders;
#   - unpacked with `dpkg-deb -x` into a scratch root: a C and a C++ program build
#     through pkg-config against libkorumi-dev in that root (PKG_CONFIG_SYSROOT_DIR) and
#     convert fixtures; the unpacked korumi, which loads the unpacked libkorumi.so.0,
#     writes the same files as the build's own; the unpacked Python module, from the
#     unpacked root only, reads a MAG file through Pillow and writes it again; the
#     unpacked loader answers gdk-pixbuf-query-loaders with the MIME type the package's
#     MIME XML defines.
# The CTest entry passes the settings in the environment (tests/package/CMakeLists.txt);
# KORUMI_PACKAGE_JOBS caps the package build's jobs (default: every processor). Every
# check runs; the test fails when any failed. WORK_DIR is removed when all pass and kept
# for a look when one fails.
set -euo pipefail

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
step() { echo "== $*"; }

src=$WORK_DIR/src
root=$WORK_DIR/root

step "dpkg-buildpackage -us -uc -b in a copy of the tree, $src"
bash "$(dirname "$0")/build_packages.sh" "$SOURCE_DIR" "$WORK_DIR" || exit 1
mkdir -p "$root"
changes=$(find "$WORK_DIR" -maxdepth 1 -name "korumi_${VERSION}_*.changes")
[ -n "$changes" ] || { echo "FAIL: no .changes for version $VERSION" >&2; exit 1; }

step "lintian"
lintian --pedantic --display-info "$changes" > "$WORK_DIR/lintian.log" 2>&1 || true
grep -v '^running with root privileges' "$WORK_DIR/lintian.log" || true
grep -qE '^[EW]: ' "$WORK_DIR/lintian.log" && fail "lintian reports errors or warnings"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
lib=usr/lib/$multiarch
deb() { echo "$WORK_DIR/${1}_${VERSION}_${arch}.deb"; }
packages=(libkorumi0 libkorumi-dev korumi wkaprone korumi-desktop python3-korumi)
for package in "${packages[@]}"; do
    [ -f "$(deb "$package")" ] || { echo "FAIL: $package was not built" >&2; exit 1; }
done

step "package contents"
# gdk-pixbuf's trigger rebuilds its loader cache when a package puts a file into its
# loader directory; the MIME and desktop databases follow /usr/share/mime/packages and
# /usr/share/applications the same way.
loaders=$(pkg-config --variable=gdk_pixbuf_moduledir gdk-pixbuf-2.0)
loaders=${loaders#/}
# The C++ API a consumer needs is what library/include holds; library/private is the
# project's own.
public_headers=$(cd "$SOURCE_DIR/library/include" && printf 'usr/include/%s ' korumi/*.hpp)
# The Python module's file name, as the interpreter of the package build names extensions.
python_site=usr/lib/python3/dist-packages/korumi
extension=$python_site/_korumi$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
# Each package's files; a pattern's * spans directories.
declare -A holds=(
    [libkorumi0]="$lib/libkorumi.so.0 $lib/libkorumi.so.$VERSION
        usr/share/locale/ja/LC_MESSAGES/korumi.mo"
    [libkorumi-dev]="usr/include/korumi.h $public_headers $lib/libkorumi.so
        $lib/pkgconfig/korumi.pc $lib/pkgconfig/korumi-cxx.pc
        $lib/cmake/korumi/korumiConfig.cmake $lib/cmake/korumi/korumi*.cmake"
    [korumi]="usr/bin/korumi usr/share/man/man1/korumi.1.gz usr/share/doc/korumi/README.md.gz usr/share/doc/korumi/docs/*.md*
        usr/share/doc/korumi/docs/images/wkaprone-ja.png usr/share/doc/korumi/docs/images/wkaprone-en.png"
    [wkaprone]="usr/bin/wkaprone usr/share/man/man1/wkaprone.1.gz
        usr/share/applications/wkaprone.desktop
        usr/share/metainfo/org.korumi.wkaprone.metainfo.xml
        usr/share/icons/hicolor/scalable/apps/wkaprone.svg
        usr/share/icons/hicolor/48x48/apps/wkaprone.png
        usr/share/wkaprone/translations/wkaprone_en.qm"
    [korumi-desktop]="$lib/qt6/plugins/imageformats/libkorumi_mag.so
        $lib/qt5/plugins/imageformats/libkorumi_mag.so
        $loaders/libpixbufloader-mag.so usr/share/mime/packages/korumi-mag.xml
        usr/share/thumbnailers/korumi-thumbnailer.thumbnailer"
    [python3-korumi]="$python_site/__init__.py $python_site/_error.py $python_site/pillow.py
        $python_site/__main__.py $extension"
)
for package in "${packages[@]}"; do
    # Files and links, without the leading "./".
    files=$(dpkg-deb --fsys-tarfile "$(deb "$package")" | tar -t | sed -n 's|^\./||; /[^/]$/p')
    # shellcheck disable=SC2206  # the patterns are words, matched below
    patterns=(${holds[$package]} "usr/share/doc/$package/copyright"
        "usr/share/doc/$package/changelog.gz")
    for file in $files; do
        for private in "$SOURCE_DIR"/library/private/korumi/*.h*; do
            [ "${file##*/}" = "${private##*/}" ] && fail "$package holds the internal ${file##*/}"
        done
        matched=0
        for pattern in "${patterns[@]}"; do
            # shellcheck disable=SC2053  # a pattern on purpose
            [[ $file == $pattern ]] && { matched=1; break; }
        done
        [ $matched = 1 ] || fail "$package holds $file, which is not its own"
    done
    for pattern in "${patterns[@]}"; do
        found=0
        for file in $files; do
            # shellcheck disable=SC2053
            [[ $file == $pattern ]] && { found=1; break; }
        done
        [ $found = 1 ] || fail "$package does not hold $pattern"
    done
done

step "symbols, triggers and dependencies"
control=$WORK_DIR/control
dpkg-deb -e "$(deb libkorumi0)" "$control"
[ -s "$control/symbols" ] || fail "libkorumi0 has no symbols file"
grep -qx "libkorumi.so.0 libkorumi0 #MINVER#" "$control/symbols" ||
    fail "the symbols file does not name libkorumi.so.0 and libkorumi0"
# Its first alternative dependency, the one of KORUMI_PRIVATE_0, is this very version.
[ "$(sed -n '2p' "$control/symbols")" = "| libkorumi0 (= $VERSION)" ] ||
    fail "the symbols file's second dependency is not libkorumi0 (= $VERSION)"
# Every symbol the library exports is in the symbols file with its version node; those of
# the private node take that dependency, the others the main one.
exported=$(nm -D --defined-only --with-symbol-versions \
    "$src/debian/libkorumi0/$lib/libkorumi.so.0" | awk '$2 != "A" { sub("@@", "@", $3); print $3 }')
[ -n "$exported" ] || fail "libkorumi.so.0 exports nothing"
for symbol in $exported; do
    # The fields after the name: the version that brought it, and the dependency's number.
    read -r -a fields <<< "$(awk -v name="$symbol" '$1 == name { $1 = ""; print }' \
        "$control/symbols")"
    case $symbol in
        *@KORUMI_PRIVATE_0) want=2 dependency=1 ;;
        *@KORUMI_0) want=1 dependency="" ;;
        *) fail "$symbol is exported under no version node of the library"; continue ;;
    esac
    { [ ${#fields[@]} = "$want" ] && [ "${fields[1]:-}" = "$dependency" ]; } ||
        fail "the symbols file gives $symbol as '${fields[*]}'"
done
grep -qx 'activate-noawait ldconfig' "$control/triggers" 2> /dev/null ||
    fail "libkorumi0 does not trigger ldconfig"
# korumi and python3-korumi take the exact version from the symbols file (they use the
# private node);
# wkaprone names it by hand, for the library it loads with dlopen.
for package in libkorumi-dev korumi wkaprone python3-korumi; do
    depends=$(dpkg-deb -f "$(deb "$package")" Depends)
    grep -qF "libkorumi0 (= $VERSION)" <<< "$depends" ||
        fail "$package does not depend on libkorumi0 (= $VERSION): $depends"
done
depends=$(dpkg-deb -f "$(deb korumi-desktop)" Depends)
grep -qE "(^|, )libkorumi0 \(" <<< "$depends" ||
    fail "korumi-desktop does not depend on libkorumi0: $depends"
depends=$(dpkg-deb -f "$(deb python3-korumi)" Depends)
grep -qE "(^|, )python3 \(" <<< "$depends" ||
    fail "python3-korumi does not depend on python3: $depends"
# The programs and modules use the one shared codec.
for file in usr/bin/korumi usr/bin/wkaprone $lib/qt6/plugins/imageformats/libkorumi_mag.so \
    $lib/qt5/plugins/imageformats/libkorumi_mag.so "$loaders/libpixbufloader-mag.so" \
    "$extension"; do
    # Read whole before it is searched: grep -q would stop at the first match, and
    # readelf, cut off, would fail the pipe (pipefail) for a file that does link it.
    dynamic=$(readelf -d "$src/debian/"*"/$file" 2> /dev/null || true)
    grep -qF 'Shared library: [libkorumi.so.0]' <<< "$dynamic" ||
        fail "$file does not link libkorumi.so.0"
done

step "unpacking into $root"
for file in "$WORK_DIR"/*.deb; do
    dpkg-deb -x "$file" "$root"
done
export LD_LIBRARY_PATH=$root/$lib

step "C and C++ programs built against libkorumi-dev"
consumer=$WORK_DIR/consumer
mkdir -p "$consumer"
export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_LIBDIR=$root/$lib/pkgconfig
[ "$(pkg-config --modversion korumi)" = "$VERSION" ] || fail "korumi.pc: not version $VERSION"
# shellcheck disable=SC2046  # the flags are words
if cc -std=c11 -Wall -Wextra -Werror $(pkg-config --cflags korumi) \
    "$CONSUMERS/round_trip.c" -o "$consumer/round_trip" $(pkg-config --libs korumi); then
    grep -qF "libkorumi.so.0 => $root/$lib/libkorumi.so.0" <<< "$(ldd "$consumer/round_trip")" ||
        fail "the C program does not load the unpacked libkorumi.so.0"
    "$consumer/round_trip" "$DATA/rose_70x46_8bit.bmp" "$consumer" ||
        fail "the C program built against the package"
else
    fail "the C program does not build against the package"
fi
# shellcheck disable=SC2046
if c++ -std=c++17 -Wall -Wextra -Werror $(pkg-config --cflags korumi-cxx) \
    "$CONSUMERS/api_round_trip.cpp" -o "$consumer/api_round_trip" \
    $(pkg-config --libs korumi-cxx); then
    "$consumer/api_round_trip" "$DATA/wizard_61x77_4bit.bmp" "$consumer" ||
        fail "the C++ program built against the package"
else
    fail "the C++ program does not build against the package"
fi
unset PKG_CONFIG_SYSROOT_DIR PKG_CONFIG_LIBDIR

step "the unpacked korumi converts as the build's own does"
grep -qF "libkorumi.so.0 => $root/$lib/libkorumi.so.0" <<< "$(ldd "$root/usr/bin/korumi")" ||
    fail "the unpacked korumi does not load the unpacked libkorumi.so.0"
out=$WORK_DIR/converted
mkdir -p "$out/package" "$out/build"
# Each conversion: what the tool is asked, and the input's name.
conversions=(
    "tomag|rose_70x46_8bit.bmp"
    "tomag --colours 16|png/magick_rgb.png"
    "tobmp|rose_70x46_8bit.mag"
)
for conversion in "${conversions[@]}"; do
    IFS='|' read -r command input <<< "$conversion"
    for side in package build; do
        tool=$KORUMI
        [ $side = package ] && tool=$root/usr/bin/korumi
        source_file=$DATA/$input
        # The MAG to convert back is the one this side wrote.
        [ -e "$source_file" ] || source_file=$out/$side/$input
        # shellcheck disable=SC2086  # the command and its options are words
        "$tool" $command -q -f -d "$out/$side" "$source_file" ||
            fail "korumi ($side) $command $input"
    done
done
for file in "$out"/build/*; do
    name=${file##*/}
    cmp -s "$file" "$out/package/$name" || fail "the unpacked korumi wrote another $name"
done

step "the unpacked Python module"
# Debian's interpreter, which finds Pillow; the module and the library from the root only.
if ! env PYTHONPATH="$root/usr/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 \
    /usr/bin/python3 - "$root" "$out/build/rose_70x46_8bit.mag" <<'PY'
import sys
import korumi, korumi._korumi, korumi.pillow
from PIL import Image
root, mag = sys.argv[1], sys.argv[2]
assert korumi._korumi.__file__.startswith(root + "/"), korumi._korumi.__file__
assert korumi.__license__ == "GPL-3.0-or-later" and korumi.colour_reduction
data = open(mag, "rb").read()
assert Image.open(mag).tobytes() == bytes(korumi.decode_mag(data).indices)
assert korumi.encode_mag(korumi.decode_mag(data)) == data
PY
then
    fail "the unpacked Python module does not read MAG files through Pillow"
fi

step "the unpacked gdk-pixbuf loader"
mime_type=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' \
    "$root/usr/share/mime/packages/korumi-mag.xml")
query=$(pkg-config --variable=gdk_pixbuf_query_loaders gdk-pixbuf-2.0)
answer=$("$query" "$root/$loaders/libpixbufloader-mag.so" 2>&1) || true
grep -qF "\"$mime_type\"" <<< "$answer" ||
    fail "the loader does not answer with $mime_type: $answer"

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed; the packages and the root are kept in $WORK_DIR" >&2
    exit 1
fi
rm -rf "$WORK_DIR"
echo "the packages build, lint clean and work unpacked"
