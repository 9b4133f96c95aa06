#!/usr/bin/python3
"""The options of optional parts follow what is found, and ON without it stops.

Configures the project (without tests, the desktop converter or colour reduction, so that
only the option of each case matters) where pkg-config finds no module and neither Qt 6
nor Qt 5 nor pybind11 is looked for, as on a machine without those packages: each part
that is asked for fails the configuration with a message that names its option; one that
is not asked for is OFF.

Usage: configure_options_test.py CMAKE SOURCE_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

BASE = ["-DBUILD_TESTING=OFF", "-DKORUMI_BUILD_FRONTEND=OFF", "-DKORUMI_WITH_IMAGEQUANT=OFF",
        "-DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_Qt5=ON",
        "-DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON"]

# name, cache entries, the message's words (None: the configuration succeeds),
# the options' values in the cache then.
CASES = [
    ("nothing found, nothing asked",
     ["-DKORUMI_WITH_PNG=OFF"], None,
     {"KORUMI_BUILD_QT_PLUGIN": "OFF", "KORUMI_BUILD_QT5_PLUGIN": "OFF",
      "KORUMI_BUILD_GDK_PIXBUF_LOADER": "OFF", "KORUMI_BUILD_PYTHON": "OFF"}),
    ("the gdk-pixbuf loader asked for",
     ["-DKORUMI_WITH_PNG=OFF", "-DKORUMI_BUILD_GDK_PIXBUF_LOADER=ON"],
     "KORUMI_BUILD_GDK_PIXBUF_LOADER is ON, but pkg-config does not find gdk-pixbuf-2.0", {}),
    ("the Qt plugin asked for",
     ["-DKORUMI_WITH_PNG=OFF", "-DKORUMI_BUILD_QT_PLUGIN=ON"],
     "KORUMI_BUILD_QT_PLUGIN is ON, but Qt 6 Gui is not found", {}),
    ("the Qt 5 plugin asked for",
     ["-DKORUMI_WITH_PNG=OFF", "-DKORUMI_BUILD_QT5_PLUGIN=ON"],
     "KORUMI_BUILD_QT5_PLUGIN is ON, but Qt 5 Gui is not found", {}),
    ("the Python package asked for",
     ["-DKORUMI_WITH_PNG=OFF", "-DKORUMI_BUILD_PYTHON=ON"],
     "KORUMI_BUILD_PYTHON is ON, but the Python headers or pybind11 are not found", {}),
    ("PNG files by default",
     [], "KORUMI_WITH_PNG is ON, but pkg-config does not find libspng", {}),
]


def cache_value(cache, name):
    for line in cache.splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    return None


def main():
    cmake, source, work = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    no_modules = work / "no-pkg-config-modules"
    no_modules.mkdir(parents=True, exist_ok=True)
    env = dict(os.environ, PKG_CONFIG_LIBDIR=str(no_modules), PKG_CONFIG_PATH="")
    failures = 0

    def fail(message):
        nonlocal failures
        print(f"FAIL: {message}")
        failures += 1

    for name, entries, message, values in CASES:
        build = work / "case"
        shutil.rmtree(build, ignore_errors=True)
        result = subprocess.run([cmake, "-S", source, "-B", str(build), *BASE, *entries],
                                env=env, capture_output=True, text=True)
        said = " ".join((result.stdout + result.stderr).split())
        if message is None and result.returncode != 0:
            fail(f"{name}: the configuration failed:\n{result.stderr}")
            continue
        if message is not None:
            if result.returncode == 0:
                fail(f"{name}: the configuration succeeded")
            elif message not in said:
                fail(f"{name}: no '{message}' in:\n{result.stderr}")
            continue
        cache = (build / "CMakeCache.txt").read_text()
        for option, value in values.items():
            if cache_value(cache, option) != value:
                fail(f"{name}: {option} is {cache_value(cache, option)}, not {value}")
    if failures == 0:
        print("options of the optional parts: as found, and ON without them stops")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
