"""What the tests of the Python package share: the build's tool, the fixtures, MAG files
made by the tool, and the tool's own answers to compare with."""

import os
import subprocess
from pathlib import Path

import pytest

TOOL = os.environ["KORUMI_TOOL"]
DATA = Path(os.environ["KORUMI_TEST_DATA"])
CORPUS = Path(os.environ["KORUMI_FUZZ_CORPUS"])

# The BMP fixtures the tool makes MAG files of, each with header texts.
BMP_FIXTURES = ["wizard_61x77_4bit.bmp", "rose_70x46_8bit.bmp", "logo_640x480_4bit.bmp",
                "gradient_181x181_8bit.bmp", "logo_64x48_1bit.bmp", "plasma_640x400_8bit.bmp"]


def tool(*args, check=True):
    """Runs the build's korumi; its completed process."""
    result = subprocess.run([TOOL, *map(str, args)], capture_output=True)
    if check and result.returncode != 0:
        raise AssertionError(f"korumi {' '.join(map(str, args))}: {result.stderr.decode()}")
    return result


@pytest.fixture(scope="session")
def mag_files(tmp_path_factory):
    """Every MAG test file: those the tool makes of the BMP fixtures and the decoder's and
    the Qt plugin's corpus (a 200-line picture, texts that are no CP932 among them)."""
    work = tmp_path_factory.mktemp("mag")
    files = []
    for bmp in BMP_FIXTURES:
        mag = work / bmp.replace(".bmp", ".mag")
        tool("tomag", "--machine", "PC98", "--user", "TARO", "--memo", "made for the tests",
             "-o", mag, DATA / bmp)
        files.append(mag)
    files += sorted((CORPUS / "decode").glob("*.mag")) + sorted((CORPUS / "qt_plugin").glob("*.mag"))
    return files


@pytest.fixture
def rose_mag(mag_files):
    return next(f for f in mag_files if f.name == "rose_70x46_8bit.mag").read_bytes()
