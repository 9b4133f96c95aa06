#!/usr/bin/python3
"""The hardening flags are the project's only where the caller's flags say nothing of them.

Configures hardening_flags/ (a program in C++, a shared library and a module in C, under
cmake/hardening.cmake) with the flags of each case, as CFLAGS, CXXFLAGS and LDFLAGS in the
environment (as debhelper passes them, CPPFLAGS already appended) or as cache entries, and
counts each hardening flag in the compile commands and link lines that CMake writes. A
count of 1 where the caller passed the flag means the project did not add it again.

Usage: hardening_flags_test.py CMAKE WORK_DIR
"""
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent / "hardening_flags"

FORTIFY2 = "-D_FORTIFY_SOURCE=2"
PROTECTOR = "-fstack-protector-strong"
RELRO = "-z,relro"
NOW = "-z,now"
DPKG_FLAGS = "-g -O2 -fstack-protector-strong -Wformat -D_FORTIFY_SOURCE=3"

# name, environment, cache entries, build type,
# expected counts: {part: {flag: count}} where part is C, CXX, EXE, SHARED or MODULE.
CASES = [
    ("no flags of the caller's", {}, [], "RelWithDebInfo",
     {"C": {FORTIFY2: 1, PROTECTOR: 1}, "CXX": {FORTIFY2: 1, PROTECTOR: 1},
      "EXE": {RELRO: 1, NOW: 1}, "SHARED": {RELRO: 1, NOW: 1}, "MODULE": {RELRO: 1, NOW: 1}}),
    ("debug: no fortified calls", {}, [], "Debug",
     {"C": {FORTIFY2: 0, PROTECTOR: 1}, "CXX": {FORTIFY2: 0, PROTECTOR: 1}}),
    ("dpkg-buildflags' defaults",
     {"CFLAGS": DPKG_FLAGS, "CXXFLAGS": DPKG_FLAGS, "LDFLAGS": "-Wl,-z,relro"}, [], "None",
     {"C": {FORTIFY2: 0, "-D_FORTIFY_SOURCE=3": 1, PROTECTOR: 1},
      "CXX": {FORTIFY2: 0, "-D_FORTIFY_SOURCE=3": 1, PROTECTOR: 1},
      "EXE": {RELRO: 1, NOW: 1}, "SHARED": {RELRO: 1, NOW: 1}, "MODULE": {RELRO: 1, NOW: 1}}),
    ("fortify level 3 in CXXFLAGS only", {"CXXFLAGS": "-O2 -D_FORTIFY_SOURCE=3"}, [], "Release",
     {"C": {FORTIFY2: 1}, "CXX": {FORTIFY2: 0, "-D_FORTIFY_SOURCE=3": 1}}),
    ("the caller turns each off",
     {"CFLAGS": "-fno-stack-protector -U_FORTIFY_SOURCE",
      "CXXFLAGS": "-fno-stack-protector -U_FORTIFY_SOURCE",
      "LDFLAGS": "-Wl,-z,norelro -Wl,-z,lazy"}, [], "Release",
     {"C": {FORTIFY2: 0, PROTECTOR: 0}, "CXX": {FORTIFY2: 0, PROTECTOR: 0},
      "EXE": {RELRO: 0, NOW: 0}, "SHARED": {RELRO: 0, NOW: 0}, "MODULE": {RELRO: 0, NOW: 0}}),
    ("flags of the configuration in use", {},
     ["-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -fstack-protector-all -D_FORTIFY_SOURCE=1",
      "-DCMAKE_SHARED_LINKER_FLAGS_RELEASE=-Wl,-z,now"], "Release",
     {"C": {FORTIFY2: 1, PROTECTOR: 1}, "CXX": {FORTIFY2: 0, PROTECTOR: 0},
      "EXE": {NOW: 1}, "SHARED": {RELRO: 1, NOW: 1}, "MODULE": {NOW: 1}}),
    ("linker flags of one kind only", {}, ["-DCMAKE_MODULE_LINKER_FLAGS=-Wl,-znorelro"],
     "Release", {"EXE": {RELRO: 1}, "SHARED": {RELRO: 1}, "MODULE": {RELRO: 0, NOW: 1}}),
]

LINK_LINES = {"EXE": "program", "SHARED": "shared", "MODULE": "module"}


def configure(cmake, work, env, entries, build_type):
    shutil.rmtree(work, ignore_errors=True)
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("CFLAGS", "CXXFLAGS", "CPPFLAGS", "LDFLAGS")}
    environment.update(env)
    result = subprocess.run(
        [cmake, "-S", str(HERE), "-B", str(work), "-G", "Unix Makefiles",
         f"-DCMAKE_BUILD_TYPE={build_type}", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", *entries],
        env=environment, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"configure failed:\n{result.stdout}{result.stderr}")
    lines = {}
    for entry in json.loads((work / "compile_commands.json").read_text()):
        part = "C" if entry["file"].endswith(".c") else "CXX"
        lines.setdefault(part, []).append(entry["command"])
    for part, target in LINK_LINES.items():
        lines[part] = [(work / "CMakeFiles" / f"{target}.dir" / "link.txt").read_text()]
    return lines


def main():
    cmake, work_root = sys.argv[1], Path(sys.argv[2])
    failures = 0
    for name, env, entries, build_type, expected in CASES:
        try:
            lines = configure(cmake, work_root / "case", env, entries, build_type)
        except RuntimeError as error:
            print(f"FAIL: {name}: {error}")
            failures += 1
            continue
        for part, counts in expected.items():
            for line in lines[part]:
                # -Wl,-z,relro is the word -z,relro.
                words = line.replace("-Wl,", " ").split()
                for flag, count in counts.items():
                    found = words.count(flag)
                    if found != count:
                        print(f"FAIL: {name}: {part}: {flag} {found} times, not {count}:"
                              f"\n  {line.strip()}")
                        failures += 1
    if failures == 0:
        print(f"hardening flags: {len(CASES)} kinds of caller's flags as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
