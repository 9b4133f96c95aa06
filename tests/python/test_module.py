"""The extension over the memory face: pictures, texts, refusals, the stream, threads."""

import threading

import numpy
import pytest

import korumi
from conftest import DATA, tool


def test_decode_gives_the_pixels_and_palette_of_the_tools_bmp(mag_files, tmp_path):
    for n, mag in enumerate(mag_files):
        bmp = tmp_path / f"{n}.bmp"
        tool("tobmp", "-o", bmp, mag)
        picture = korumi.decode_mag(mag.read_bytes())
        reference = korumi.read_bmp(bmp.read_bytes())
        assert (picture.width, picture.height, picture.bits) == \
            (reference.width, reference.height, reference.bits), mag.name
        assert bytes(picture.indices) == bytes(reference.indices), mag.name
        assert picture.palette == reference.palette[:picture.colours], mag.name
        # And the module writes the very BMP file the tool writes.
        assert korumi.write_bmp(picture) == bmp.read_bytes(), mag.name


def test_encode_of_a_decoded_picture_gives_the_tools_bytes(mag_files):
    for mag in mag_files[:4]:  # made by the tool: its texts, its levels
        data = mag.read_bytes()
        assert korumi.encode_mag(korumi.decode_mag(data)) == data, mag.name


def test_numpy_array_is_a_read_only_view_of_the_indices(rose_mag):
    picture = korumi.decode_mag(rose_mag)
    array = picture.array
    assert array.shape == (46, 70) and array.dtype == numpy.uint8
    assert numpy.shares_memory(array, numpy.asarray(picture))
    assert array.tobytes() == bytes(picture.indices)
    assert not array.flags.writeable
    del picture  # the view keeps the picture's bytes alive
    assert array.sum() > 0


def test_japanese_texts_round_trip():
    picture = korumi.Picture(4, 2, bytes([0, 1, 2, 3, 3, 2, 1, 0]),
                             [(0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255)])
    data = korumi.encode_mag(picture, machine="ＰＣ", user="山田太郎", comment="日本語のメモ ～")
    decoded = korumi.decode_mag(data)
    assert (decoded.machine, decoded.user, decoded.comment) == ("ＰＣ", "山田太郎", "日本語のメモ ～")
    assert decoded.cp932_texts[1] == "山田太郎".encode("cp932")
    facts = korumi.info(data)
    assert (facts["machine"], facts["user"], facts["comment"]) == ("ＰＣ", "山田太郎", "日本語のメモ ～")
    # A name longer than its field is cut between two characters, and said.
    with pytest.warns(UserWarning, match="user cut to 17 bytes"):
        data = korumi.encode_mag(picture, user="山田太郎左衛門之助殿")
    assert korumi.decode_mag(data).user == "山田太郎左衛門之"


def test_texts_as_the_tool_writes_them(tmp_path):
    bmp = DATA / "wizard_61x77_4bit.bmp"
    mag = tmp_path / "w.mag"
    tool("tomag", "--machine", "PC98", "--user", "花子", "--memo", "メモ", "-o", mag, bmp)
    picture = korumi.read_bmp(bmp.read_bytes())
    assert korumi.encode_mag(picture, machine="PC98", user="花子", comment="メモ") == \
        mag.read_bytes()
    # No user name: the tool's own default, as korumi tomag writes it.
    tool("tomag", "-o", tmp_path / "d.mag", bmp)
    assert korumi.encode_mag(picture) == (tmp_path / "d.mag").read_bytes()


def _picture(indices=bytes([0, 1, 1, 0]), palette=((0, 0, 0), (255, 255, 255))):
    return korumi.Picture(2, 2, indices, list(palette))


@pytest.mark.parametrize("call, code", [
    (lambda: korumi.decode_mag(b"GIF89a and so on"), korumi.ErrorCode.NOT_A_MAG),
    (lambda: korumi.decode_mag(b"MAKI02  no end of the comment"), korumi.ErrorCode.NO_COMMENT_END),
    (lambda: korumi.info(b"MAKI02  " + bytes(22) + b"\x1a\x00\x00"), korumi.ErrorCode.SHORT_MAG_HEADER),
    (lambda: korumi.encode_mag(_picture(bytes([0, 1, 2, 0]))),
     korumi.ErrorCode.INDEX_NOT_IN_PALETTE),
    (lambda: korumi.encode_mag(_picture(), comment="a\x1ab"),
     korumi.ErrorCode.COMMENT_END_IN_HEADER_TEXT),
    (lambda: korumi.read_bmp((DATA / "rose_70x46_8bit.bmp").read_bytes()[:2000]),
     korumi.ErrorCode.TRUNCATED_BMP),
    (lambda: korumi.encode_mag(_picture(), user="🙂"), None),
])
def test_refusals_raise_error_with_the_code(call, code):
    with pytest.raises(korumi.Error) as caught:
        call()
    assert isinstance(caught.value, ValueError)
    assert caught.value.code == code
    assert caught.value.reason and str(caught.value) == caught.value.reason


@pytest.mark.parametrize("args, keywords, refusal", [
    ((2, 2, b"abc", [(0, 0, 0)]), {}, ValueError),         # 3 indices for 4 pixels
    ((2, 1, b"ab", ["abc"]), {}, ValueError),               # an entry that is no triple
    ((2, 1, b"ab", [(0, 0, 256)]), {}, ValueError),         # a level beyond 255
    ((2, 1, b"ab", []), {}, ValueError),                    # no palette
    ((2, 1, b"ab", [(0, 0, 0)] * 17), {"bits": 4}, ValueError),
    ((0, 1, b"", [(0, 0, 0)]), {}, ValueError),
    ((2, 1, "ab", [(0, 0, 0)]), {}, TypeError),             # indices must be bytes-like
])
def test_pictures_of_wrong_arguments_are_refused(args, keywords, refusal):
    with pytest.raises(refusal):
        korumi.Picture(*args, **keywords)


def test_error_codes_are_the_librarys():
    assert [c.value for c in korumi.ErrorCode] == list(range(korumi._korumi.last_error_code + 1))
    assert korumi._korumi.error_text(korumi.ErrorCode.NOT_A_MAG) == "not a MAG file"
    assert korumi._korumi.error_text(korumi._korumi.last_error_code + 1) is None


def test_truncated_file_raises(rose_mag):
    for size in (40, len(rose_mag) // 2, len(rose_mag) - 1):
        with pytest.raises(korumi.Error) as caught:
            korumi.decode_mag(rose_mag[:size])
        assert caught.value.code is not None


@pytest.mark.parametrize("piece", [1, 7, 333, 1 << 20])
def test_stream_gives_the_lines_of_decode(rose_mag, piece):
    whole = korumi.decode_mag(rose_mag)
    stream = korumi.MagStream()
    lines = []
    for start in range(0, len(rose_mag), piece):
        lines += stream.feed(rose_mag[start:start + piece])
        if stream.prepared:
            assert stream.facts.palette == whole.palette
    assert [y for y, _ in lines] == list(range(whole.height))
    assert b"".join(row for _, row in lines) == bytes(whole.indices)
    picture = stream.finish()
    assert bytes(picture.indices) == bytes(whole.indices)
    assert stream.finish() is picture


def test_stream_of_a_cut_file_fails_at_the_end(rose_mag):
    stream = korumi.MagStream(keep_lines=False)
    stream.feed(rose_mag[:len(rose_mag) // 2])
    assert 0 < stream.lines_done < 46 and not stream.complete
    with pytest.raises(korumi.Error) as caught:
        stream.finish()
    assert caught.value.code == korumi.ErrorCode.INCONSISTENT_MAG


def test_eight_threads_decode_at_once(mag_files):
    files = [m.read_bytes() for m in mag_files[:6]]
    expected = [bytes(korumi.decode_mag(d).indices) for d in files]
    results = {}
    start = threading.Barrier(8)

    def work(n):
        start.wait()
        for _ in range(5):
            for i, data in enumerate(files):
                assert bytes(korumi.decode_mag(data).indices) == expected[i]
                korumi.encode_mag(korumi.decode_mag(data))
        results[n] = True

    threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(results) == 8
