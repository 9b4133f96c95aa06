"""python3 -m korumi info FILE and topng IN OUT."""

import os
import subprocess
import sys

from conftest import tool


def _run(*args, cwd=None):
    return subprocess.run([sys.executable, "-m", "korumi", *map(str, args)], capture_output=True,
                          text=True, cwd=cwd, env=os.environ)


def test_info_says_the_header(mag_files):
    tall = next(m for m in mag_files if "200_lines" in m.name)
    result = _run("info", mag_files[0])
    assert result.returncode == 0, result.stderr
    for line in ("size: 61 x 77", "colours: 16", "machine: PC98", "user: TARO",
                 "comment: made for the tests", "screen: none"):
        assert line in result.stdout.splitlines()
    assert "screen: 200 lines (pixels twice as tall)" in _run("info", tall).stdout


def test_info_shows_control_characters_of_a_header_as_escapes(tmp_path):
    mag = tmp_path / "esc.mag"
    tool("tomag", "--user", "A", "--memo", "red \x1b[31m text", "-o", mag,
         os.path.join(os.environ["KORUMI_TEST_DATA"], "wizard_61x77_4bit.bmp"))
    result = _run("info", mag)
    assert "comment: red \\x1b[31m text" in result.stdout.splitlines()
    assert "\x1b" not in result.stdout


def test_topng_writes_the_tools_png(mag_files, tmp_path):
    for mag in mag_files[:2]:
        tool("topng", "-f", "-o", tmp_path / "tool.png", mag)
        result = _run("topng", "-f", mag, tmp_path / "module.png")
        assert result.returncode == 0, result.stderr
        assert (tmp_path / "module.png").read_bytes() == (tmp_path / "tool.png").read_bytes()


def test_topng_of_a_broken_file_fails_and_writes_nothing(mag_files, tmp_path):
    cut = tmp_path / "cut.mag"
    cut.write_bytes(mag_files[0].read_bytes()[:300])
    result = _run("topng", cut, tmp_path / "out.png")
    assert result.returncode == 1
    assert result.stderr.startswith(f"korumi: {cut}: ")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["cut.mag"]


def test_topng_replaces_an_existing_file_only_with_f(mag_files, tmp_path):
    out = tmp_path / "out.png"
    out.write_bytes(b"keep me")
    result = _run("topng", mag_files[0], out)
    assert result.returncode == 1 and "exists" in result.stderr
    assert out.read_bytes() == b"keep me"
    assert _run("topng", "-f", mag_files[0], out).returncode == 0
    assert out.read_bytes().startswith(b"\x89PNG")


def test_a_reader_that_goes_away_ends_info_quietly(mag_files):
    read_end, write_end = os.pipe()
    os.close(read_end)  # gone before the first line is written
    try:
        result = subprocess.run([sys.executable, "-m", "korumi", "info", str(mag_files[0])],
                                stdout=write_end, stderr=subprocess.PIPE, text=True)
    finally:
        os.close(write_end)
    assert result.returncode == 1
    assert result.stderr == ""
