"""Four threads at once: the codec's calls and objects, and one archive shared, each thread's results its own."""

import concurrent.futures
import threading
import time

import pytest
import voderi
from conftest import TREE, Unbuffered, files_below, sample, tool

THREADS = 4


def on_threads(work, arguments):
    with concurrent.futures.ThreadPoolExecutor(THREADS) as pool:
        return list(pool.map(work, arguments))


def test_the_codec_on_four_threads():
    inputs = [sample(200_000 + 50_000 * n) for n in range(THREADS)]
    options = [{"level": level, "literals": mode} for level, mode in
               (("fast", "binary"), ("normal", "ascii"), ("best", "auto"), ("normal", "auto"))]
    expected = [voderi.compress(data, **chosen) for data, chosen in zip(inputs, options)]

    def round_trip(n):
        compressor = voderi.Compressor(**options[n])
        stream = b"".join(compressor.compress(inputs[n][at : at + 9000]) for at in range(0, len(inputs[n]), 9000))
        stream += compressor.flush()
        decompressor = voderi.Decompressor()
        pieces = [decompressor.decompress(stream[at : at + 5000], 3000) for at in range(0, len(stream), 5000)]
        while not decompressor.eof:
            pieces.append(decompressor.decompress(b"", 3000))
        return voderi.compress(inputs[n], **options[n]), stream, voderi.decompress(stream), b"".join(pieces)

    for n, streams_and_bytes in enumerate(on_threads(round_trip, range(THREADS))):
        assert streams_and_bytes == (expected[n], expected[n], inputs[n], inputs[n])


@pytest.mark.parametrize("opener", [lambda path: path, lambda path: Unbuffered(path.read_bytes())])
def test_one_archive_read_by_four_threads(packed, tmp_path, opener):
    with voderi.SelfExtractingFile(opener(packed)) as archive:
        def read_all(n):
            names = archive.namelist()[n:] + archive.namelist()[:n]
            streamed = {}
            for name in names:
                with archive.open(name) as member:
                    streamed[name] = b"".join(iter(lambda: member.read(3001), b""))
            archive.extractall(tmp_path / str(n))
            return {name: archive.read(name) for name in names}, streamed, archive.testzip()

        for read, streamed, damaged in on_threads(read_all, range(THREADS)):
            assert (read, streamed, damaged) == (TREE, TREE, None)
    tool("extract", "-d", tmp_path / "by-tool", packed)
    expected = files_below(tmp_path / "by-tool")
    for n in range(THREADS):
        assert files_below(tmp_path / str(n)) == expected


def stamps_beside(call):
    """How often the main thread woke, 1 ms apart, while `call` ran on another thread."""
    span = []

    def timed():
        span.append(time.perf_counter())
        call()
        span.append(time.perf_counter())

    worker = threading.Thread(target=timed)
    stamps = []
    worker.start()
    while worker.is_alive():
        stamps.append(time.perf_counter())
        time.sleep(0.001)
    worker.join()
    return sum(span[0] < stamp < span[1] for stamp in stamps)


def test_the_codec_lets_go_of_the_gil():
    # Held through a call, the GIL would keep the main thread from waking
    # at all until the call returns.
    data = sample(300_000) * 12
    stream = voderi.compress(data, level="fast")
    assert stamps_beside(lambda: voderi.compress(data[: 3_000_000], level="best")) >= 5
    assert stamps_beside(lambda: [voderi.decompress(stream) for _ in range(8)]) >= 5
