"""The package as pip installed it, its documentation, and the README's Python section run as written."""

import importlib.metadata
import inspect
import os
import pathlib
import pydoc
import re
import shutil
import subprocess
import sys

import voderi
from conftest import BUILD, SOURCE


def readme_blocks(language):
    readme = (SOURCE / "README.md").read_text()
    section = readme.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]
    return re.findall(rf"```{language}\n(.*?)```", section, re.S)


def test_the_installed_package_is_imported():
    installed = pathlib.Path(voderi.__file__).parent
    assert SOURCE not in installed.parents
    assert {"py.typed", "_voderi.pyi"} <= set(os.listdir(installed))
    header = (BUILD / "include" / "voderi" / "version.h").read_text()
    version = re.search(r'VODERI_VERSION_STRING "(.*)"', header).group(1)
    assert voderi.__version__ == importlib.metadata.version("voderi") == version


def test_the_readme_installs_as_the_tests_do():
    commands = [line.split("#")[0].strip() for line in readme_blocks("sh")[0].splitlines()]
    assert commands[0] == "make python" and commands[-1] == "python3 -m pip install ./python"
    assert "\npython3 -m pip install ./python\n" in (SOURCE / "python" / "tests" / "run_tests.sh").read_text()


def test_the_readme_example_runs(packed, tmp_path):
    shutil.copy(packed, tmp_path / "SETUP.EXE")
    example = readme_blocks("python")[0]
    run = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, capture_output=True, text=True, check=True)
    assert run.stdout.startswith("MY DISK [('DATA/SAMPLE.BIN', (2024, 6, 1, 10, 20, 30))")
    assert (tmp_path / "unpacked" / "DOC" / "INSTALL.TXT").read_bytes() == b"Install it.\n"


def test_help_tells_every_name():
    text = pydoc.render_doc(voderi, renderer=pydoc.plaintext)
    for name in voderi.__all__:
        thing = getattr(voderi, name)
        assert thing.__module__ == "voderi" and thing.__doc__, name
        assert name in text and inspect.getdoc(thing).splitlines()[0] in text, name
    for function in (voderi.compress, voderi.decompress, voderi.open, voderi.SelfExtractingFile.extract,
                     voderi.Decompressor.decompress):
        signature = inspect.signature(function)
        assert signature.return_annotation is not inspect.Signature.empty, function
