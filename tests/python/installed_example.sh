#!/usr/bin/env bash
# The example of docs/python.md, run as written by the interpreter the package is built
# for, from the package and the library installed into a fresh prefix (components runtime
# and python of `cmake --install`), with nothing of the build tree on its paths.
# Usage: installed_example.sh BUILD_DIR WORK_DIR SITE_DIR_BELOW_PREFIX
# Environment: PYTHON, KORUMI_TOOL, KORUMI_TEST_DATA.
set -euo pipefail
build=$1 work=$2 site=$3
rm -rf "$work"
mkdir -p "$work/run"
prefix=$work/prefix
for component in runtime python; do
    cmake --install "$build" --prefix "$prefix" --component "$component" > /dev/null
done
[ -f "$prefix/$site/korumi/pillow.py" ] || { echo "no korumi package in $prefix/$site" >&2; exit 1; }

cd "$work/run"
"$KORUMI_TOOL" tomag --user HANAKO -o old.mag "$KORUMI_TEST_DATA/rose_70x46_8bit.bmp" > /dev/null
cp "$KORUMI_TEST_DATA/png/pillow_palette_8bit.png" drawing.png
cat > example.py <<'PY'
import korumi.pillow                      # registers MAG with Pillow
from PIL import Image
im = Image.open("old.mag")                # mode "P", the MAG palette, im.info texts
im.save("old.png")
Image.open("drawing.png").save("new.mag", user="TARO", comment="from Python")
PY
env -u PYTHONPATH PYTHONPATH="$prefix/$site" PYTHONDONTWRITEBYTECODE=1 "$PYTHON" example.py

# Where the module came from, and what it made.
env -u PYTHONPATH PYTHONPATH="$prefix/$site" PYTHONDONTWRITEBYTECODE=1 "$PYTHON" - "$prefix" <<'PY'
import sys
import korumi, korumi._korumi, korumi.pillow
from PIL import Image
assert korumi._korumi.__file__.startswith(sys.argv[1] + "/"), korumi._korumi.__file__
old, png = Image.open("old.mag"), Image.open("old.png")
assert png.format == "PNG" and png.tobytes() == old.tobytes(), "old.png"
assert png.getpalette() == old.getpalette(), "old.png palette"
facts = korumi.info(open("new.mag", "rb").read())
assert (facts["user"], facts["comment"]) == ("TARO", "from Python"), facts
PY
"$KORUMI_TOOL" tomag --user TARO --memo "from Python" -o tool.mag drawing.png > /dev/null
cmp new.mag tool.mag
said=$(env -u PYTHONPATH PYTHONPATH="$prefix/$site" "$PYTHON" -m korumi info new.mag)
grep -qx "user: TARO" <<< "$said"
rm -rf "$work"
echo "the example runs from $site below an installed prefix"
