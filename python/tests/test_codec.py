"""compress, decompress and Compressor against the C tool's bytes, and every way a stream fails."""

import csv
import hashlib
import itertools
import random

import pytest
import voderi
from conftest import CORPUS, VECTORS, sample, tool

LEVELS = {"fast": ["--fast"], "normal": [], "best": ["--best"]}
LITERALS = ("binary", "ascii", "auto")
DICTIONARIES = (1024, 2048, 4096)


def tool_stream(data, level, literals, dictionary):
    return tool("implode", *LEVELS[level], "--literals", literals, "--dict", dictionary, stdin=data).stdout


def pieces(data, seed):
    """data cut at random places, some pieces empty."""
    chooser = random.Random(seed)
    at = 0
    while at < len(data):
        size = chooser.choice((0, 1, 7, 4096, 65536, 200_000))
        yield data[at : at + size]
        at += size


@pytest.mark.parametrize("level,literals,dictionary", itertools.product(LEVELS, LITERALS, DICTIONARIES))
def test_every_option_gives_the_tools_stream_and_back(level, literals, dictionary):
    data = sample()
    expected = tool_stream(data, level, literals, dictionary)
    assert voderi.compress(data, level=level, literals=literals, dictionary=dictionary) == expected
    compressor = voderi.Compressor(level, literals, dictionary)
    streamed = b"".join(compressor.compress(piece) for piece in pieces(data, seed=len(expected)))
    assert streamed + compressor.flush() == expected
    assert voderi.decompress(expected) == data


@pytest.mark.parametrize("name", ["empty.bin", "one-byte.bin", "edge-4097.txt", "zeros-1MiB.bin", "random-256KiB.bin"])
def test_edge_inputs_give_the_tools_stream_and_back(name):
    data = (CORPUS / name).read_bytes()
    expected = tool_stream(data, "normal", "auto", 4096)
    assert voderi.compress(data, literals="auto") == expected
    assert voderi.decompress(bytearray(expected)) == data
    assert voderi.decompress(memoryview(expected)) == data


def manifest():
    with open(VECTORS / "MANIFEST.tsv", newline="") as rows:
        return list(csv.DictReader(rows, delimiter="\t"))


def test_the_vectors_decode_to_their_files():
    for row in manifest():
        if row["file"].startswith("bad-"):
            continue
        stream = (VECTORS / row["file"]).read_bytes()
        decompressor = voderi.Decompressor()
        data = decompressor.decompress(stream)
        # The 4-byte stream of an empty input decodes to nothing.
        expected = "-" if row["expanded_sha256"] == "-" and not data else hashlib.sha256(data).hexdigest()
        assert (expected, decompressor.eof) == (row["expanded_sha256"], True), row["file"]
        unused = int(row["note"].split(" unused bytes")[0].split()[-1]) if "unused bytes" in row["note"] else 0
        assert len(decompressor.unused_data) == unused, row["file"]
        if unused:
            with pytest.raises(voderi.VoderiError, match=f"{unused} bytes follow its end code"):
                voderi.decompress(stream)
        else:
            assert voderi.decompress(stream) == data, row["file"]


# The library's text for each result a stream can end with.
RESULT_TEXTS = {
    1: "the dictionary byte is not 4, 5 or 6",
    2: "the literal-mode byte is neither 0 nor 1",
    3: "the input is too short to hold a stream",
    4: "the stream is damaged",
}


@pytest.mark.parametrize("name", sorted(path.name for path in VECTORS.glob("bad-*.pk")))
def test_a_bad_stream_raises_the_tools_result(name):
    stream = (VECTORS / name).read_bytes()
    explode = tool("explode", stdin=stream, check=False)
    with pytest.raises(voderi.VoderiError) as raised:
        voderi.decompress(stream)
    assert raised.value.code == explode.returncode
    words = explode.stderr.decode().removeprefix("voderi explode: ").rstrip("\n")
    expected = RESULT_TEXTS[explode.returncode] + (": " + words if explode.returncode == 4 else "")
    assert str(raised.value) == expected


def test_every_cut_of_a_stream_raises():
    stream = voderi.compress(sample(3000), literals="ascii")
    for end in range(len(stream)):
        with pytest.raises(voderi.VoderiError) as raised:
            voderi.decompress(stream[:end])
        assert raised.value.code == (3 if end < 4 else 4), end


@pytest.mark.parametrize("after,words", [(b"x", "1 byte follows"), (b"\0" * 9, "9 bytes follow")])
def test_bytes_after_the_end_code_raise(after, words):
    stream = voderi.compress(b"payload")
    with pytest.raises(voderi.VoderiError) as raised:
        voderi.decompress(stream + after)
    assert (raised.value.code, str(raised.value)) == (4, f"the stream is damaged: {words} its end code")


@pytest.mark.parametrize("options", [
    {"level": "medium"}, {"level": 2}, {"level": None}, {"literals": "text"}, {"literals": "AUTO"},
    {"dictionary": 1000}, {"dictionary": 4096.0}, {"dictionary": True}, {"dictionary": "4096"},
])
def test_a_wrong_option_is_a_value_error(options):
    with pytest.raises(ValueError):
        voderi.compress(b"data", **options)
    with pytest.raises(ValueError):
        voderi.Compressor(**options)


@pytest.mark.parametrize("call", [
    lambda: voderi.compress("text"), lambda: voderi.decompress("text"), lambda: voderi.decompress(None),
    lambda: voderi.Compressor().compress(3), lambda: voderi.Decompressor().decompress([1, 2]),
])
def test_what_holds_no_bytes_is_a_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_a_flushed_compressor_takes_nothing_more():
    compressor = voderi.Compressor()
    stream = compressor.compress(b"abc") + compressor.flush()
    assert voderi.decompress(stream) == b"abc"
    for call in (lambda: compressor.compress(b"more"), compressor.flush):
        with pytest.raises(ValueError, match="flushed"):
            call()


def test_an_error_pickles_with_its_code():
    import pickle

    try:
        voderi.decompress(b"\0\7\0\0\0")
    except voderi.VoderiError as error:
        copy = pickle.loads(pickle.dumps(error))
        assert (type(copy), str(copy), copy.code) == (voderi.VoderiError, str(error), 1)
