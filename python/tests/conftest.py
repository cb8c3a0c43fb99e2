"""What the package's tests share: the repository, the build, the C tool and the fixture archives."""

import io
import os
import pathlib
import subprocess
import time

import pytest

BUILD = pathlib.Path(os.environ["VODERI_BUILD_DIR"])
SOURCE = pathlib.Path(os.environ["VODERI_SOURCE_DIR"])
TOOL = BUILD / "voderi"
CORPUS = SOURCE / "tests" / "data" / "corpus"
VECTORS = SOURCE / "tests" / "data" / "vectors"


def tool(*words, stdin=None, cwd=None, check=True):
    """Runs build/voderi; its exit status, standard output and standard error."""
    return subprocess.run([str(TOOL), *map(str, words)], input=stdin, cwd=cwd, capture_output=True, check=check)


def sample(size=300_000):
    """Text and machine code, so that each literal mode wins a part, across more than two encoder blocks."""
    text = (CORPUS / "text-bash.1").read_bytes()
    code = (CORPUS / "elf-ls").read_bytes()
    return (text[: size // 2] + code[: size // 2])[:size]


@pytest.fixture(scope="session")
def fixtures(tmp_path_factory):
    """The archives python/tests/write_fixtures.cpp writes, by name."""
    directory = tmp_path_factory.mktemp("fixtures")
    subprocess.run([str(BUILD / "python" / "voderi_python_fixtures"), str(directory)], check=True)
    return directory


# The packed tree's files and their stamp, a local time in two-second steps.
TREE = {
    "README.TXT": b"Read me first.\r\n" * 40,
    "DOC/INSTALL.TXT": b"Install it.\n",
    "DATA/SAMPLE.BIN": sample(300_000),
    "EMPTY.TXT": b"",
}
STAMP = time.mktime((2024, 6, 1, 10, 20, 30, 0, 0, -1))


@pytest.fixture(scope="module")
def packed(tmp_path_factory):
    """SETUP.EXE, packed by voderi pack from TREE."""
    root = tmp_path_factory.mktemp("packed")
    for name, data in TREE.items():
        path = root / "tree" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        os.utime(path, (STAMP, STAMP))
    tool("pack", "-o", root / "SETUP.EXE", "--label", "MY DISK", "--preset", "QD", root / "tree")
    return root / "SETUP.EXE"


def files_below(directory):
    """{relative path: (bytes, modification time)} of every file below directory, links as links."""
    found = {}
    for parent, directories, names in os.walk(directory):
        for name in names + [d for d in directories if os.path.islink(os.path.join(parent, d))]:
            path = os.path.join(parent, name)
            relative = os.path.relpath(path, directory)
            if os.path.islink(path):
                found[relative] = ("link", os.readlink(path))
            else:
                with open(path, "rb") as file:
                    found[relative] = (file.read(), os.stat(path).st_mtime)
    return found


class Unbuffered(io.RawIOBase):
    """A seekable file object with no descriptor, that can be told to fail after some reads."""

    def __init__(self, data, reads_allowed=None):
        self._data = io.BytesIO(data)
        self._reads_allowed = reads_allowed

    def readable(self):
        return True

    def seekable(self):
        return True

    def seek(self, offset, whence=0):
        return self._data.seek(offset, whence)

    def readinto(self, buffer):
        if self._reads_allowed is not None:
            if self._reads_allowed == 0:
                raise OSError("the disk went away")
            self._reads_allowed -= 1
        return self._data.readinto(buffer)
