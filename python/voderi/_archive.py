"""voderi.SelfExtractingFile: a self-extracting file or bare archive, in the shape of zipfile.ZipFile."""

from __future__ import annotations

import builtins
import dataclasses
import io
import os
import stat
import warnings
from typing import BinaryIO, Iterable, Union

from . import _voderi

PathArgument = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_READ_ALL_PIECE = 1024 * 1024


@dataclasses.dataclass(frozen=True, slots=True)
class MemberInfo:
    """One member, as its header and the first bytes of its stream tell it.

    filename is the path extract writes it to below the destination, parts
    separated by "/", converted to UTF-8 from the archive's code page;
    stored_name the name as stored (base path, "/", relative path);
    compress_size the bytes of its stream (the format records no expanded
    size); date_time (year, month, day, hour, minute, second) as in
    zipfile.ZipInfo, or None when the stored stamp is none or no valid time;
    literal_mode "binary" or "ascii" and dictionary_size 1024, 2048 or 4096,
    as the stream's header says (None where it says no such thing); index
    its place in the archive, from 1.
    """

    filename: str
    stored_name: bytes
    compress_size: int
    date_time: tuple[int, int, int, int, int, int] | None
    literal_mode: str | None
    dictionary_size: int | None
    index: int


class _MemberReader(io.RawIOBase):
    """A member's bytes as the extension's stream decodes them."""

    def __init__(self, stream: _voderi.MemberStream, name: str) -> None:
        self._stream = stream
        self.name = name

    def readable(self) -> bool:
        return True

    def readinto(self, buffer: bytearray | memoryview) -> int:
        return self._stream.readinto(buffer)

    def readall(self) -> bytes:
        # In large pieces: io.RawIOBase's own reads 8 KiB at a time.
        pieces = []
        while True:
            piece = bytearray(_READ_ALL_PIECE)
            count = self.readinto(piece)
            if not count:
                return b"".join(pieces)
            del piece[count:]
            pieces.append(piece)

    def close(self) -> None:
        if not self.closed:
            self._stream.close()
            super().close()


def _source(file: PathArgument | BinaryIO) -> int | BinaryIO:
    """A descriptor the archive reads with pread and closes, or a file object it seeks and reads."""
    if isinstance(file, (str, bytes, os.PathLike)):
        with builtins.open(file, "rb") as opened:
            return os.dup(opened.fileno())
    try:
        fd = file.fileno()
    except (AttributeError, OSError, ValueError):  # io.UnsupportedOperation is both of the last two
        fd = -1
    if fd >= 0 and stat.S_ISREG(os.fstat(fd).st_mode):
        if getattr(file, "writable", lambda: False)():
            file.flush()
        return os.dup(fd)
    if not (hasattr(file, "readinto") and hasattr(file, "seekable") and file.seekable()):
        raise ValueError("the archive must be a path or a seekable binary file object")
    return file


class SelfExtractingFile:
    """A self-extracting file or a bare archive, read as zipfile.ZipFile reads a zip file.

    file is a path or a seekable binary file object (read where it lies: a
    regular file through its descriptor, anything else through its seek
    and readinto). Names are converted to UTF-8 from the code page
    `charset` (cp437 by default; cp850 or any name iconv knows that keeps
    ASCII as it is; "raw" for the bytes, with those that are no UTF-8 as
    lone surrogates). Opening reads the trailer and walks every member
    header; a file that is no archive, or whose members cannot all be
    walked, raises VoderiError.

    Members are named by filename or given as MemberInfo. Reading a damaged
    member raises VoderiError, never gives fewer bytes. extract() and
    extractall() write as `voderi extract --overwrite` does: a member with
    ".." in its path is refused, an absolute one stays below the
    destination, no symbolic link below the destination is followed (a
    member whose path passes through one is refused, one at its name is
    replaced), a file already there is replaced once the member is whole,
    and each file gets the member's stored date and time in local time.
    Reading and extracting let go of the GIL, and threads may share the
    archive.
    """

    def __init__(self, file: PathArgument | BinaryIO, *, charset: str = "cp437") -> None:
        if not isinstance(charset, str):
            raise TypeError(f"charset must be a str, not {type(charset).__name__}")
        named = isinstance(file, (str, bytes, os.PathLike))
        self.filename = os.fsdecode(file) if named else getattr(file, "name", None)
        self._archive = _voderi.Archive(_source(file), charset)
        self._members = [MemberInfo(filename, stored, size, stamp, mode, dictionary, index)
                         for index, stored, filename, size, stamp, mode, dictionary in self._archive.members()]
        # A name given twice finds the later member, as zipfile's does.
        self._by_name = {info.filename: info for info in self._members}
        self._label = self._archive.label
        self._preset_options = self._archive.preset_options

    @property
    def label(self) -> str:
        """The volume label the trailer carries ("" when none)."""
        return self._label

    @property
    def preset_options(self) -> int:
        """The option bits the packer preset for the extractor (0x02 quiet, 0x04 directories, ...)."""
        return self._preset_options

    def infolist(self) -> list[MemberInfo]:
        """Every member, in stored order."""
        return list(self._members)

    def namelist(self) -> list[str]:
        """Every member's filename, in stored order."""
        return [info.filename for info in self._members]

    def getinfo(self, name: str) -> MemberInfo:
        """The member with this filename; KeyError when there is none."""
        try:
            return self._by_name[name]
        except KeyError:
            raise KeyError(f"there is no member named {name!r}") from None

    def _member(self, member: str | MemberInfo) -> MemberInfo:
        if isinstance(member, MemberInfo):
            if not (0 < member.index <= len(self._members) and self._members[member.index - 1] == member):
                raise KeyError(f"{member.filename!r} is not a member of this archive")
            return member
        return self.getinfo(member)

    def open(self, member: str | MemberInfo) -> io.BufferedReader:
        """A readable binary file object of the member's bytes, decoded as they are read.

        It holds one block of the member at a time; the read that reaches a
        fault raises VoderiError.
        """
        info = self._member(member)
        return io.BufferedReader(_MemberReader(self._archive.open(info.index), info.filename))

    def read(self, member: str | MemberInfo) -> bytes:
        """The member's bytes."""
        return self._archive.read(self._member(member).index)

    def extract(self, member: str | MemberInfo, path: PathArgument | None = None) -> str:
        """Write the member below the directory path (the working directory by default); return its path."""
        info = self._member(member)
        directory = os.getcwd() if path is None else os.fsdecode(path)
        self._write([info], directory)
        return os.path.join(directory, info.filename)

    def extractall(self, path: PathArgument | None = None, members: Iterable[str | MemberInfo] | None = None) -> None:
        """Write every member, or those of members, below path (the working directory by default).

        The first member that cannot be written raises VoderiError; the ones
        before it stay written.
        """
        chosen = self._members if members is None else [self._member(member) for member in members]
        self._write(chosen, os.getcwd() if path is None else os.fsdecode(path))

    def _write(self, members: list[MemberInfo], directory: str) -> None:
        # A problem that leaves the file written (its stamp) is a warning.
        for text in self._archive.extract([info.index for info in members], directory):
            warnings.warn(text, RuntimeWarning, stacklevel=3)

    def testzip(self) -> str | None:
        """Decode every member; the first damaged one's filename, or None."""
        index = self._archive.test()
        return None if index is None else self._members[index - 1].filename

    def close(self) -> None:
        """Let go of the archive; member streams still open keep reading."""
        self._archive.close()

    @property
    def closed(self) -> bool:
        return self._archive.closed

    def __enter__(self) -> SelfExtractingFile:
        return self

    def __exit__(self, *exception: object) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else f"{len(self._members)} members"
        return f"<voderi.SelfExtractingFile {self.filename!r}, {state}>"
