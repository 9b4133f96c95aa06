"""The Pillow plugin: MAG files open as the tool's PNG files do, images save as the tool
converts PNG files, and refusals leave nothing behind."""

import contextlib
import io
import random
import struct
import warnings

import pytest
from PIL import Image, UnidentifiedImageError

import korumi
import korumi.pillow
from conftest import DATA, tool


def _topng(mag, tmp_path):
    png = tmp_path / (mag.stem + ".png")
    tool("topng", "-f", "-o", png, mag)
    return Image.open(png)


def test_every_mag_file_opens_to_the_tools_pixels_and_palette(mag_files, tmp_path):
    for mag in mag_files:
        reference = _topng(mag, tmp_path)
        im = Image.open(mag)
        assert im.format == "MAG" and im.mode == "P" and im.size == reference.size, mag.name
        assert im.tile, "decoded on open"
        assert im.tobytes() == reference.tobytes(), mag.name
        assert im.getpalette() == reference.getpalette(), mag.name


def test_open_gives_the_texts_and_the_shape_of_200_line_pictures(mag_files, tmp_path):
    tall = next(m for m in mag_files if "200_lines" in m.name)
    im = Image.open(tall)
    facts = korumi.info(tall.read_bytes())
    assert im.info["machine"] == facts["machine"] and im.info["comment"] == facts["comment"]
    assert im.info["aspect"] == (2, 1) and im.info["dpi"] == (144, 72)
    assert _topng(tall, tmp_path).info["aspect"] == (2, 1)
    plain = Image.open(mag_files[0])
    assert (plain.info["machine"], plain.info["user"], plain.info["comment"]) == \
        ("PC98", "TARO", "made for the tests")
    assert "aspect" not in plain.info and "dpi" not in plain.info


@contextlib.contextmanager
def _any_warnings():
    """Warnings of the conversion (tRNS ignored, transparency as black) not shown."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        yield


def _pngs():
    pngs = sorted((DATA / "png").glob("*.png")) + sorted((DATA / "bmp_kinds").glob("*.png"))
    return [p for p in pngs if "16bit" not in p.name or "rgb_16bit" in p.name]


def test_png_through_pillow_gives_the_bytes_of_tomag(tmp_path):
    pngs = _pngs()
    assert pngs
    for png in pngs:
        made = tmp_path / "tool.mag"
        tool("tomag", "-f", "--user", "TARO", "--memo", "from Python", "-o", made, png)
        saved = tmp_path / "pillow.mag"
        with _any_warnings():
            Image.open(png).save(saved, user="TARO", comment="from Python")
        assert saved.read_bytes() == made.read_bytes(), png.name


def test_a_mag_file_saved_again_keeps_its_bytes(mag_files):
    for mag in mag_files[:4]:  # made by the tool, with texts
        out = io.BytesIO()
        Image.open(mag).save(out, format="MAG")
        assert out.getvalue() == mag.read_bytes(), mag.name


def test_200_line_png_saves_as_a_200_line_mag(mag_files, tmp_path):
    tall = next(m for m in mag_files if "200_lines" in m.name)
    png = tmp_path / "tall.png"
    tool("topng", "-o", png, tall)
    out = io.BytesIO()
    Image.open(png).save(out, format="MAG")
    assert korumi.info(out.getvalue())["two_hundred_lines"]
    tool("tomag", "-o", tmp_path / "tall.mag", png)
    assert out.getvalue() == (tmp_path / "tall.mag").read_bytes()


@pytest.mark.parametrize("keywords, tool_options", [
    ({"exact_levels": True}, ["--exact-levels"]),
    ({"machine": "X68K", "user": "花子", "comment": "メモ"},
     ["--machine", "X68K", "--user", "花子", "--memo", "メモ"]),
    ({"background": "white"}, ["--background", "white"]),
    ({"background": (0, 0, 255)}, ["--background", "#0000ff"]),
])
def test_save_keywords_are_the_tools_options(keywords, tool_options, tmp_path):
    png = DATA / "png" / "pillow_rgba_transparent.png"
    tool("tomag", *tool_options, "-o", tmp_path / "tool.mag", png)
    out = io.BytesIO()
    with _any_warnings():
        Image.open(png).save(out, format="MAG", **keywords)
    assert out.getvalue() == (tmp_path / "tool.mag").read_bytes()


def test_two_hundred_lines_keyword_sets_the_screen_mode():
    out = io.BytesIO()
    Image.new("P", (8, 4)).save(out, format="MAG", two_hundred_lines=True)
    assert korumi.info(out.getvalue())["two_hundred_lines"]
    assert Image.open(io.BytesIO(out.getvalue())).info["aspect"] == (2, 1)


@pytest.mark.parametrize("mode", ["P", "L", "1", "RGB", "RGBA"])
def test_each_mode_saves_and_reads_back(mode):
    im = Image.linear_gradient("L").resize((32, 16)).convert(mode)
    out = io.BytesIO()
    im.save(out, format="MAG", exact_levels=True)
    back = Image.open(io.BytesIO(out.getvalue()))
    assert back.convert("RGB").tobytes() == im.convert("RGB").tobytes()


def test_many_colours_are_refused_with_the_count_and_leave_no_file(tmp_path):
    im = Image.new("RGB", (32, 16))
    im.putdata([(x * 8, y * 16, 0) for y in range(16) for x in range(32)])
    target = tmp_path / "many.mag"
    with pytest.raises(korumi.Error, match="has 512 colours; MAG holds at most 256") as caught:
        im.save(target)
    assert caught.value.code is None
    assert not target.exists()
    if not korumi.colour_reduction:
        pytest.skip("built without colour reduction")
    assert korumi.__license__ == "GPL-3.0-or-later"
    for colours, bits in ((16, 4), (256, 8)):
        out = io.BytesIO()
        im.save(out, format="MAG", colours=colours)
        assert korumi.info(out.getvalue())["bits"] == bits


def test_extension_mag_in_any_case(tmp_path):
    assert Image.registered_extensions()[".mag"] == "MAG"
    target = tmp_path / "UPPER.MAG"
    Image.new("L", (4, 4), 7).save(target)
    assert Image.open(target).format == "MAG"


def _bomb_header(width, height):
    """A MAG file's preamble and header claiming a picture of width x height, and no data."""
    header = struct.pack("<BBBBHHHHIIIII", 0, 0, 0, 0x80, 0, 0, width - 1, height - 1,
                         32 + 768, 32 + 768 + 2, 0, 32 + 768 + 2, 0)
    return b"MAKI02  PC98 bomb              \x1a" + header + bytes(768 + 2)


def test_open_refuses_a_bomb_header_before_decoding():
    with pytest.raises(korumi.Error) as caught:
        Image.open(io.BytesIO(_bomb_header(60000, 60000)))
    assert caught.value.code == korumi.ErrorCode.TOO_LARGE


def test_load_reads_no_further_than_the_last_line(rose_mag):
    junk = io.BytesIO(rose_mag + bytes(8 << 20))
    im = Image.open(junk)
    im.load()
    assert im.tobytes() == bytes(korumi.decode_mag(rose_mag).indices)
    assert junk.tell() < 2 << 20


def test_truncated_file_opens_and_refuses_on_load(rose_mag):
    im = Image.open(io.BytesIO(rose_mag[: len(rose_mag) - 100]))
    assert im.size == (70, 46)
    with pytest.raises(korumi.Error) as caught:
        im.load()
    assert caught.value.code == korumi.ErrorCode.INCONSISTENT_MAG


def test_cut_and_flipped_files_are_refused_never_crash(rose_mag):
    """Each cut of the file and a few hundred flipped bytes, opened and loaded: a picture or
    korumi.Error (UnidentifiedImageError where the magic itself is gone), nothing else."""
    chance = random.Random(32)
    files = [rose_mag[:n] for n in range(0, len(rose_mag), 13)]
    for _ in range(300):
        broken = bytearray(rose_mag)
        for _ in range(chance.randint(1, 3)):
            broken[chance.randrange(len(broken))] = chance.randrange(256)
        files.append(bytes(broken))
    for data in files:
        try:
            im = Image.open(io.BytesIO(data))
            im.load()
        except (korumi.Error, UnidentifiedImageError):
            continue
        assert im.size[0] * im.size[1] == len(im.tobytes())
