"""voderi.open: a stream as a binary file object, decoded or encoded as it goes."""

from __future__ import annotations

import builtins
import io
import os
from typing import BinaryIO, Union

from ._codec import BytesLike, Compressor, Decompressor
from ._errors import VoderiError

# The input read at a time, and the room for the output of one read.
_PIECE = 64 * 1024
_BAD_STREAM = 4  # voderi.h's VODERI_BAD_STREAM

FileArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]", BinaryIO]


class _DecodingReader(io.RawIOBase):
    """The stream's bytes as they are decoded from the file below."""

    def __init__(self, file: BinaryIO, owned: bool) -> None:
        self._file = file
        self._owned = owned
        self._decompressor = Decompressor()
        self._end_checked = False
        self.name = getattr(file, "name", None)

    def readable(self) -> bool:
        return True

    def readinto(self, buffer: BytesLike) -> int:
        decompressor = self._decompressor
        with memoryview(buffer) as view, view.cast("B") as out:
            while len(out):
                if decompressor.eof:
                    self._check_end()
                    return 0
                piece = b""
                if decompressor.needs_input:
                    piece = self._file.read(_PIECE)
                    if not piece:
                        decompressor._end_of_input()  # raises: the stream was cut short
                data = decompressor.decompress(piece, len(out))
                if data:
                    out[: len(data)] = data
                    return len(data)
            return 0

    def _check_end(self) -> None:
        if self._end_checked:
            return
        self._end_checked = True
        if self._decompressor.unused_data or self._file.read(1):
            raise VoderiError("the stream is damaged: bytes follow its end code", _BAD_STREAM)

    def close(self) -> None:
        if not self.closed:
            try:
                if self._owned:
                    self._file.close()
            finally:
                super().close()


class _EncodingWriter(io.RawIOBase):
    """Bytes written, imploded into the file below; close() ends the stream."""

    def __init__(self, file: BinaryIO, owned: bool, compressor: Compressor) -> None:
        self._file = file
        self._owned = owned
        self._compressor = compressor
        self.name = getattr(file, "name", None)

    def writable(self) -> bool:
        return True

    def write(self, data: BytesLike) -> int:
        with memoryview(data) as view:
            self._file.write(self._compressor.compress(view))
            return view.nbytes

    def close(self) -> None:
        if not self.closed:
            try:
                self._file.write(self._compressor.flush())
                self._file.flush()
            finally:
                try:
                    if self._owned:
                        self._file.close()
                finally:
                    super().close()


def open(
    file: FileArgument,
    mode: str = "rb",
    *,
    level: str | None = None,
    literals: str | None = None,
    dictionary: int | None = None,
) -> io.BufferedIOBase:
    """Open an imploded stream as a binary file object, as lzma.open does.

    file is a path, or a binary file object to read from ("rb") or write to
    ("wb"), which is left open. Reading decodes as it goes, holding a piece
    of the input and of the output at a time; reading past the stream's end
    code gives b"", and a stream cut short, damaged or followed by more
    bytes raises VoderiError. Writing encodes as it goes, and close() ends
    the stream. level, literals and dictionary are compress()'s options, for
    writing only (by default "normal", "binary" and 4096).
    """
    if mode not in ("rb", "wb"):
        raise ValueError(f"mode must be 'rb' or 'wb', not {mode!r}")
    options = (level, literals, dictionary)
    if mode == "rb" and options != (None, None, None):
        raise ValueError("level, literals and dictionary are for writing")
    compressor = None
    if mode == "wb":
        compressor = Compressor(
            "normal" if level is None else level,
            "binary" if literals is None else literals,
            4096 if dictionary is None else dictionary,
        )
    owned = isinstance(file, (str, bytes, os.PathLike))
    if owned:
        file = builtins.open(file, mode)
    elif not hasattr(file, "read" if mode == "rb" else "write"):
        raise TypeError(f"file must be a path or a binary file object, not {type(file).__name__}")
    if compressor is None:
        return io.BufferedReader(_DecodingReader(file, owned), _PIECE)
    return io.BufferedWriter(_EncodingWriter(file, owned, compressor), _PIECE)
