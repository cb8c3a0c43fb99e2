"""The package's build backend (PEP 517): a wheel of voderi/ and the extension module `make python` built.

pip runs it from the package's directory. The extension is looked for in
the build directory, $VODERI_BUILD_DIR or the repository's build/, as
python/_voderi<suffix>, and must be the one this interpreter loads: built
for its version and its platform. Standard library only, so that pip needs
no index.
"""

from __future__ import annotations

import base64
import hashlib
import os
import pathlib
import re
import sys
import sysconfig
import tomllib
import zipfile

PACKAGE_ROOT = pathlib.Path(__file__).resolve().parent.parent  # python/
REPOSITORY = PACKAGE_ROOT.parent
MODULES = PACKAGE_ROOT / "voderi"


def _project() -> dict:
    with open(PACKAGE_ROOT / "pyproject.toml", "rb") as file:
        return tomllib.load(file)["project"]


def _build_dir() -> pathlib.Path:
    return pathlib.Path(os.environ.get("VODERI_BUILD_DIR") or REPOSITORY / "build")


def _extension() -> pathlib.Path:
    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    module = _build_dir() / "python" / f"_voderi{suffix}"
    if not module.is_file():
        built = sorted(path.name for path in (_build_dir() / "python").glob("_voderi*"))
        found = f"; there is {', '.join(built)}, for another Python" if built else ""
        raise RuntimeError(f"no {module}{found}: run `make python` first (with VODERI_BUILD_DIR "
                           f"naming its build directory when it is not build/), for {sys.executable}")
    return module


def _version() -> str:
    header = (_build_dir() / "include" / "voderi" / "version.h").read_text()
    return re.search(r'#define VODERI_VERSION_STRING "([^"]+)"', header).group(1)


def _tag() -> str:
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())
    return f"{python}-{python}{sys.abiflags}-{platform}"


def _dist_info() -> str:
    return f"voderi-{_version()}.dist-info"


def _metadata() -> dict[str, bytes]:
    project = _project()
    metadata = (
        "Metadata-Version: 2.1\n"
        f"Name: {project['name']}\n"
        f"Version: {_version()}\n"
        f"Summary: {project['description']}\n"
        f"License: {project['license']['text']}\n"
        f"Requires-Python: {project['requires-python']}\n"
    )
    wheel = f"Wheel-Version: 1.0\nGenerator: voderi_wheel\nRoot-Is-Purelib: false\nTag: {_tag()}\n"
    files = {"METADATA": metadata.encode(), "WHEEL": wheel.encode()}
    licence = REPOSITORY / "LICENSE"
    if licence.is_file():
        files["LICENSE"] = licence.read_bytes()
    return files


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}\n"


def get_requires_for_build_wheel(config_settings: dict | None = None) -> list[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: dict | None = None) -> str:
    directory = pathlib.Path(metadata_directory) / _dist_info()
    directory.mkdir(parents=True, exist_ok=True)
    for name, data in _metadata().items():
        (directory / name).write_bytes(data)
    return directory.name


def build_wheel(wheel_directory: str, config_settings: dict | None = None,
                metadata_directory: str | None = None) -> str:
    files = {}
    for path in sorted(MODULES.rglob("*")):
        if path.is_file() and "__pycache__" not in path.parts and path.suffix in (".py", ".pyi", ".typed"):
            files[path.relative_to(PACKAGE_ROOT).as_posix()] = path.read_bytes()
    extension = _extension()
    files[f"voderi/{extension.name}"] = extension.read_bytes()
    for name, data in _metadata().items():
        files[f"{_dist_info()}/{name}"] = data
    record_name = f"{_dist_info()}/RECORD"
    record = "".join(_record_line(name, data) for name, data in files.items()) + f"{record_name},,\n"
    wheel_name = f"voderi-{_version()}-{_tag()}.whl"
    with zipfile.ZipFile(pathlib.Path(wheel_directory) / wheel_name, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in files.items():
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (0o755 if name == f"voderi/{extension.name}" else 0o644) << 16
            wheel.writestr(info, data, zipfile.ZIP_DEFLATED)
        wheel.writestr(zipfile.ZipInfo(record_name, date_time=(1980, 1, 1, 0, 0, 0)), record)
    return wheel_name
