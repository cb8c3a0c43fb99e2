#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as another project
# would: the headers, both libraries, the CMake package, the pkg-config file
# and the manual pages must be there, and the example consumer must build
# against them both ways (find_package and pkg-config) and run.
#
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
missing=0
for file in include/voderi/voderi.h include/voderi/codec.hpp include/voderi/version.h \
            lib/libvoderi.a lib/libvoderi.so lib/cmake/voderi/voderiConfig.cmake \
            lib/cmake/voderi/voderiConfigVersion.cmake lib/cmake/voderi/voderiTargets.cmake \
            lib/pkgconfig/voderi.pc bin/voderi bin/voderi-sfx bin/unvoderi \
            share/man/man1/voderi.1 share/man/man1/unvoderi.1 share/man/man1/voderi-sfx.1 \
            share/bash-completion/completions/voderi share/voderi/magic; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; missing=1; }
done
[ "$missing" = 0 ] || exit 1
soname=$(objdump -p "$prefix/lib/libvoderi.so" | awk '/SONAME/ {print $2}')
[ "$soname" = libvoderi.so.2 ] || { echo "SONAME is '$soname', not libvoderi.so.2"; exit 1; }
# Only the interface's names leave the shared library.
exported=$(nm -D --defined-only "$prefix/lib/libvoderi.so" | awk '{print $3}' | c++filt | grep -v '^voderi' | grep -v '^_' || true)
[ -z "$exported" ] || { echo "exported beyond the interface:"; echo "$exported"; exit 1; }

echo "== find_package"
cmake -S "$source/examples/consumer" -B "$prefix/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/with-cmake" >/dev/null
"$prefix/with-cmake/voderi_consumer" "$source/tests/data/corpus/text-gpl3.txt"

echo "== pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cc -o "$prefix/with-pkg-config" "$source/examples/consumer/consumer.c" $(pkg-config --cflags --libs voderi)
LD_LIBRARY_PATH="$prefix/lib" "$prefix/with-pkg-config"

echo "== the C++ interface, from the installed headers"
printf '#include <voderi/codec.hpp>\nint main() { return voderi::version().empty(); }\n' > "$prefix/cxx.cpp"
c++ -std=c++20 -o "$prefix/cxx" "$prefix/cxx.cpp" $(pkg-config --cflags --libs voderi)
LD_LIBRARY_PATH="$prefix/lib" "$prefix/cxx"
echo "install: ok"
