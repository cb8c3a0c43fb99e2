#!/usr/bin/env bash
# Installs the build, test and benchmark tools that are missing (Debian packages).
set -euo pipefail
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/gmock/gmock.h ] || need+=(libgmock-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
# CRC-32 for the archives' checksums.
[ -f /usr/include/libdeflate.h ] || need+=(libdeflate-dev)
command -v clang++ >/dev/null || need+=(clang)
command -v clang-tidy >/dev/null || need+=(clang-tidy)
# libFuzzer and the sanitizer runtimes for clang.
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' >/dev/null || need+=(libclang-rt-dev)
command -v valgrind >/dev/null || need+=(valgrind)
command -v python3 >/dev/null || need+=(python3)
# The Python package is built for Debian's own interpreter (its headers),
# installed into a virtual environment of it, and tested with its pytest.
if [ -x /usr/bin/python3 ]; then
  /usr/bin/python3 -c 'import sysconfig, os, sys; sys.exit(not os.path.isfile(sysconfig.get_paths()["include"] + "/Python.h"))' \
    || need+=(python3-dev)
  /usr/bin/python3 -c 'import ensurepip' 2>/dev/null || need+=(python3-venv)
  /usr/bin/python3 -c 'import pytest' 2>/dev/null || need+=(python3-pytest)
else
  need+=(python3 python3-dev python3-venv python3-pytest)
fi
# The install test builds a consumer with pkg-config and reads the library with objdump and nm.
command -v pkg-config >/dev/null || need+=(pkg-config)
command -v objdump >/dev/null || need+=(binutils)
[ -x /usr/bin/time ] || need+=(time)
# The tests check the manual pages with groff, the file(1) magic with file,
# and run the progress lines on a terminal through script; make deb needs
# dpkg-shlibdeps, and its check lintian.
command -v groff >/dev/null || need+=(groff-base)
command -v file >/dev/null || need+=(file)
command -v script >/dev/null || need+=(bsdutils)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v lintian >/dev/null || need+=(lintian)
# The npm package and the page: emscripten builds the package, Node runs
# its tests, Chromium the page's.
command -v emcc >/dev/null || need+=(emscripten)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
command -v chromium >/dev/null || need+=(chromium)
if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
# The page's bundler and ZIP writer, the browser driver (with the system's
# Chromium: no browser of its own) and TypeScript, as web/package-lock.json
# pins them.
web=$(cd "$(dirname "$0")/../web" && pwd)
if [ ! -f "$web/node_modules/.package-lock.json" ] || [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  echo "setup: installing the page's npm packages"
  (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
