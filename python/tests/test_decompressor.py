"""Decompressor on lzma.LZMADecompressor's contract: pieces, max_length, needs_input, eof, unused_data."""

import random

import pytest
import voderi
from conftest import VECTORS, sample

DATA = sample(120_000)
STREAM = voderi.compress(DATA, literals="auto")


def test_one_byte_at_a_time():
    decompressor = voderi.Decompressor()
    out = []
    for at in range(len(STREAM)):
        assert not decompressor.eof
        out.append(decompressor.decompress(STREAM[at : at + 1]))
    assert b"".join(out) == DATA
    assert (decompressor.eof, decompressor.needs_input, decompressor.unused_data) == (True, False, b"")


@pytest.mark.parametrize("seed", range(4))
def test_random_pieces_and_limits(seed):
    chooser = random.Random(seed)
    decompressor = voderi.Decompressor()
    out = []
    at = 0
    while not decompressor.eof:
        piece = b""
        if decompressor.needs_input:
            size = chooser.choice((1, 3, 500, 8000, 70_000))
            piece, at = STREAM[at : at + size], at + size
            assert piece, "the decompressor wants input after the whole stream"
        limit = chooser.choice((-1, 0, 1, 100, 40_000))
        got = decompressor.decompress(piece, max_length=limit)
        assert limit < 0 or len(got) <= limit
        out.append(got)
    assert b"".join(out) == DATA
    assert at >= len(STREAM)


def test_max_length_keeps_the_rest_for_calls_without_input():
    decompressor = voderi.Decompressor()
    first = decompressor.decompress(STREAM, max_length=1000)
    assert (len(first), decompressor.needs_input, decompressor.eof) == (1000, False, False)
    assert decompressor.decompress(b"", max_length=0) == b""
    assert not decompressor.needs_input
    rest = []
    while not decompressor.eof:
        rest.append(decompressor.decompress(b"", max_length=50_000))
    assert first + b"".join(rest) == DATA


def test_input_that_ends_early_wants_more():
    decompressor = voderi.Decompressor()
    got = decompressor.decompress(STREAM[: len(STREAM) // 2])
    assert DATA.startswith(got) and len(got) < len(DATA)
    assert (decompressor.eof, decompressor.needs_input) == (False, True)


@pytest.mark.parametrize("split", [len(STREAM) - 1, 2])
def test_unused_data_holds_what_follows_the_end_code(split):
    given = STREAM + b"after the stream"
    decompressor = voderi.Decompressor()
    out = decompressor.decompress(given[:split]) + decompressor.decompress(given[split:])
    assert out == DATA
    assert decompressor.unused_data == b"after the stream"


def test_a_call_after_the_end_is_an_eof_error():
    decompressor = voderi.Decompressor()
    assert decompressor.decompress(STREAM) == DATA
    for more in (b"", b"after the stream"):
        with pytest.raises(EOFError):
            decompressor.decompress(more)
    assert decompressor.unused_data == b""


@pytest.mark.parametrize("name,code,fails_at", [
    ("bad-dict7.pk", 1, 3),  # the header is judged by the first 4 bytes
    ("bad-lit2.pk", 2, 3),
    ("bad-dist-too-far.binary.1024.pk", 4, 4),  # a match of 3 at distance 2 after one literal
])
def test_a_bad_stream_raises_where_its_fault_shows_and_after(name, code, fails_at):
    stream = (VECTORS / name).read_bytes()
    decompressor = voderi.Decompressor()
    for at in range(fails_at):
        decompressor.decompress(stream[at : at + 1])
    for _ in range(2):
        with pytest.raises(voderi.VoderiError) as raised:
            decompressor.decompress(stream[fails_at : fails_at + 1])
        assert raised.value.code == code
