"""DCL-imploded streams and self-extracting archives, over libvoderi.

The codec, in the shapes of zlib, bz2 and lzma:

    compress(data, *, level="normal", literals="binary", dictionary=4096)
    decompress(data)            the one stream that is data
    Compressor, Decompressor    a stream a piece at a time
    open(file, mode="rb")       a binary file object that decodes or encodes as it goes

Self-extracting files and bare archives, in the shape of zipfile:

    with voderi.SelfExtractingFile("SETUP.EXE") as archive:
        for info in archive.infolist():
            print(info.filename, info.compress_size, info.date_time)
        archive.extractall("unpacked")

Every failure raises: VoderiError, with the library's result number in
.code where the codec found it; a wrong option is a ValueError. Nothing
gives a short result instead. The codec and the archive reader let go of
the GIL while they run, so threads decode in parallel, and the streams and
file objects hold a piece of their data at a time.
"""

from ._archive import MemberInfo, SelfExtractingFile
from ._codec import Compressor, Decompressor, compress, decompress
from ._errors import VoderiError
from ._file import open
from ._voderi import version as _library_version

__version__ = _library_version()

__all__ = [
    "Compressor",
    "Decompressor",
    "MemberInfo",
    "SelfExtractingFile",
    "VoderiError",
    "compress",
    "decompress",
    "open",
]

# Shown as the package's own, where they are documented.
for _name in __all__:
    globals()[_name].__module__ = __name__
del _name
