"""What the package's tests share: the repository, the build, the C tool and the fixture archives."""

import os
import pathlib
import subprocess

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
