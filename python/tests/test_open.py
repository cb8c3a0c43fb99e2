"""voderi.open both ways, by path and over file objects, and where reading fails."""

import io
import pathlib

import pytest
import voderi
from conftest import sample, tool

DATA = sample(250_000)


@pytest.mark.parametrize("options", [{}, {"level": "fast", "literals": "ascii", "dictionary": 1024},
                                     {"level": "best", "literals": "auto"}])
def test_written_by_path_is_the_one_shot_stream(tmp_path, options):
    path = tmp_path / "data.pk"
    with voderi.open(path, "wb", **options) as file:
        for at in range(0, len(DATA), 10_000):
            assert file.write(memoryview(DATA)[at : at + 10_000]) == len(DATA[at : at + 10_000])
    assert path.read_bytes() == voderi.compress(DATA, **options)
    with voderi.open(str(path)) as file:
        assert file.read() == DATA


def test_a_file_object_is_written_and_read_where_it_stands():
    buffer = io.BytesIO()
    buffer.write(b"header")
    with voderi.open(buffer, "wb") as file:
        file.write(DATA)
    assert not buffer.closed
    buffer.seek(6)
    with voderi.open(buffer) as file:
        pieces = []
        while piece := file.read(777):
            pieces.append(piece)
    assert b"".join(pieces) == DATA
    assert not buffer.closed


def test_reading_lines_and_into_buffers(tmp_path):
    text = b"".join(b"line %d\n" % n for n in range(5000))
    path = tmp_path / "lines.pk"
    path.write_bytes(voderi.compress(text, literals="ascii"))
    with voderi.open(path) as file:
        assert file.readline() == b"line 0\n"
        room = bytearray(10)
        assert file.readinto(room) == 10 and bytes(room) == b"line 1\nlin"
        assert list(file)[-1] == b"line 4999\n"
        assert file.read() == b""


def test_the_c_tool_reads_what_open_writes(tmp_path):
    path = tmp_path / "data.pk"
    with voderi.open(path, "wb", literals="auto") as file:
        file.write(DATA)
    assert tool("explode", stdin=path.read_bytes()).stdout == DATA


@pytest.mark.parametrize("stream,code,words", [
    (voderi.compress(DATA)[:-40], 4, "the stream is damaged: the input ends before the end-of-stream code"),
    (b"\0\6", 3, "the input is too short to hold a stream"),
    (b"", 3, "the input is too short to hold a stream"),
    (voderi.compress(DATA) + b"more", 4, "the stream is damaged: bytes follow its end code"),
    (b"\0\7" + bytes(100), 1, "the dictionary byte is not 4, 5 or 6"),
])
def test_reading_a_bad_stream_raises(tmp_path, stream, code, words):
    path = tmp_path / "bad.pk"
    path.write_bytes(stream)
    with voderi.open(path) as file:
        with pytest.raises(voderi.VoderiError) as raised:
            file.read()
    assert (raised.value.code, str(raised.value)) == (code, words)


def test_reading_gives_the_good_bytes_before_the_fault():
    cut = io.BytesIO(voderi.compress(DATA)[:-40])
    with voderi.open(cut) as file:
        got = file.read(100_000)
        assert got == DATA[:100_000]
        with pytest.raises(voderi.VoderiError):
            while file.read(100_000):
                pass


@pytest.mark.parametrize("call,error", [
    (lambda path: voderi.open(path, "r"), ValueError),
    (lambda path: voderi.open(path, "ab"), ValueError),
    (lambda path: voderi.open(path, "rb", level="fast"), ValueError),
    (lambda path: voderi.open(path, "wb", dictionary=8192), ValueError),
    (lambda path: voderi.open(42, "rb"), TypeError),
    (lambda path: voderi.open(path / "missing" / "x.pk", "rb"), FileNotFoundError),
])
def test_a_wrong_argument_raises(tmp_path, call, error):
    with pytest.raises(error):
        call(tmp_path)
    assert list(pathlib.Path(tmp_path).iterdir()) == []
