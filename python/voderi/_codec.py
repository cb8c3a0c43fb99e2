"""The codec in the shapes of zlib, bz2 and lzma: one-shot calls and
objects that take a stream a piece at a time."""

from __future__ import annotations

from typing import Union

from . import _voderi

# Anything that gives its bytes through the buffer protocol.
BytesLike = Union[bytes, bytearray, memoryview]

# The numbers of voderi.h.
_LEVELS = {"fast": 1, "normal": 2, "best": 3}
_LITERAL_MODES = {"binary": 0, "ascii": 1, "auto": 2}
_DICTIONARY_SIZES = (1024, 2048, 4096)


def _choice(table: dict[str, int], value: object, what: str) -> int:
    if isinstance(value, str) and value in table:
        return table[value]
    words = ", ".join(repr(word) for word in table)
    raise ValueError(f"{what} must be one of {words}, not {value!r}")


def implode_options(level: str, literals: str, dictionary: int) -> tuple[int, int, int]:
    """The encoder's options as the library numbers them; ValueError for a wrong one."""
    if isinstance(dictionary, bool) or not isinstance(dictionary, int) or dictionary not in _DICTIONARY_SIZES:
        raise ValueError(f"dictionary must be 1024, 2048 or 4096, not {dictionary!r}")
    return _choice(_LEVELS, level, "level"), _choice(_LITERAL_MODES, literals, "literals"), dictionary


def compress(data: BytesLike, *, level: str = "normal", literals: str = "binary", dictionary: int = 4096) -> bytes:
    """Return the whole imploded stream of data.

    level is "fast" (a greedy parse), "normal" or "best" (the cheapest
    tokens, from every match of every position); literals is "binary"
    (8-bit literals), "ascii" (a code that favours text) or "auto" (the
    smaller stream of the two); dictionary is 1024, 2048 or 4096 bytes.
    """
    return _voderi.compress(data, *implode_options(level, literals, dictionary))


def decompress(data: BytesLike) -> bytes:
    """Return the bytes of the one stream that is data.

    Raises VoderiError for a damaged stream, one cut short, and bytes after
    its end code (see Decompressor for a stream with more behind it).
    """
    return _voderi.decompress(data)


class Compressor:
    """One stream, compressed a piece at a time.

    compress() takes each piece and returns the stream's bytes that are
    ready; flush() ends the stream and returns the rest. The encoder
    chooses its tokens 128 KiB at a time, so output lags input by up to a
    block, and with literals="auto" the stream comes once the input ends or
    either literal mode's stream reaches 4 MiB. The options are those of
    compress().
    """

    __slots__ = ("_encoder",)

    def __init__(self, level: str = "normal", literals: str = "binary", dictionary: int = 4096) -> None:
        self._encoder = _voderi.Encoder(*implode_options(level, literals, dictionary))

    def compress(self, data: BytesLike) -> bytes:
        """Take data; return the stream's bytes that are ready (perhaps none)."""
        return self._encoder.compress(data)

    def flush(self) -> bytes:
        """End the stream and return its last bytes; the object takes no more."""
        return self._encoder.flush()


class Decompressor:
    """One stream, decompressed a piece at a time, on lzma.LZMADecompressor's contract.

    decompress(data, max_length) returns what the data gives, up to
    max_length bytes when it is not negative; input that waits for room is
    kept for the next call. eof turns True once the end code is decoded,
    and unused_data then holds the bytes after it; another call raises
    EOFError. needs_input is False while output waits that another call
    gives without more input. A damaged stream raises VoderiError.
    """

    __slots__ = ("_decoder",)

    def __init__(self) -> None:
        self._decoder = _voderi.Decoder()

    def decompress(self, data: BytesLike, max_length: int = -1) -> bytes:
        """Decode data; return up to max_length bytes (all there are when negative)."""
        return self._decoder.decompress(data, max_length)

    @property
    def eof(self) -> bool:
        """Whether the stream's end code has been decoded."""
        return self._decoder.eof

    @property
    def unused_data(self) -> bytes:
        """The bytes given after the stream's end code (empty before it)."""
        return self._decoder.unused_data

    @property
    def needs_input(self) -> bool:
        """False while decompress(b"") would give more output."""
        return self._decoder.needs_input

    def _end_of_input(self) -> None:
        """The input has ended: VoderiError unless the end code was decoded."""
        self._decoder.finish()
