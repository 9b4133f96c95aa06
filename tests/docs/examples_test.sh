#!/usr/bin/env bash
# The shell examples of the tool in the documents run as written: each command line of a
# ```sh block that starts the tool (build/cli/korumi), mkdir or find, in the order of the
# document, in a scratch directory of small pictures named as the examples name them.
# Lines of --colours are left out where the tool is built without colour reduction.
#
#   examples_test.sh KORUMI DATA_DIR DOCUMENT...
set -uo pipefail
korumi=$(realpath "$1")
data=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
reduces=1
"$korumi" --version | grep -q "links libimagequant" || reduces=0
failures=0
for document in "$@"; do
    dir=$work/$(basename "$document" .md)
    mkdir -p "$dir/pictures/sub"
    cp "$data/logo_160x120_4bit.bmp" "$dir/picture.bmp"
    cp "$data/rose_70x46_8bit.bmp" "$dir/a.bmp"
    cp "$data/wizard_61x77_4bit.bmp" "$dir/pictures/a.bmp"
    cp "$data/rose_70x46_rle8.bmp" "$dir/pictures/sub/b.bmp"
    cp "$data/png/pillow_palette_4bit.png" "$dir/drawing.png"
    cp "$data/png/magick_rgb.png" "$dir/photo.png"
    cp "$data/png/pillow_palette_8bit.png" "$dir/icon.png"
    cp "$data/png/pillow_rgba_transparent.png" "$dir/logo.png"
    lines=$(awk '/^```/ { inside = ($0 == "```sh"); next }
                 inside && /^(build\/cli\/korumi|mkdir|find) /' "$document")
    [ -n "$lines" ] || { echo "FAIL: $document has no examples of the tool" >&2; failures=$((failures + 1)); }
    ran=0
    while IFS= read -r line; do
        if [ "$reduces" -eq 0 ] && [[ $line == *--colours* ]]; then
            echo "left out (no colour reduction in this build): $line"
            continue
        fi
        command=${line//build\/cli\/korumi/\"\$KORUMI\"}
        if ! (cd "$dir" && KORUMI=$korumi bash -o pipefail -c "$command" > "$work/out" 2>&1); then
            echo "FAIL: $(basename "$document"): $line" >&2
            sed 's/^/    /' "$work/out" >&2
            failures=$((failures + 1))
        fi
        ran=$((ran + 1))
    done <<< "$lines"
    echo "$(basename "$document"): $ran example lines ran"
done
[ "$failures" -eq 0 ] || exit 1
