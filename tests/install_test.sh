#!/usr/bin/env bash
# Installs the build into a fresh prefix and uses it as another project
# would: the headers, both libraries, the CMake package, the pkg-config file,
# the manual pages and the licence must be there, the licence named in the
# package metadata, and the example consumer, a C program, must build against
# them every way (find_package with the shared and with the static library,
# pkg-config, pkg-config --static into a static program) and run.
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
            share/bash-completion/completions/voderi share/voderi/magic share/doc/voderi/LICENSE; do
  [ -e "$prefix/$file" ] || { echo "not installed: $file"; missing=1; }
done
[ "$missing" = 0 ] || exit 1
soname=$(objdump -p "$prefix/lib/libvoderi.so" | awk '/SONAME/ {print $2}')
[ "$soname" = libvoderi.so.3 ] || { echo "SONAME is '$soname', not libvoderi.so.3"; exit 1; }
# Only the interface's names leave the shared library.
exported=$(nm -D --defined-only "$prefix/lib/libvoderi.so" | awk '{print $3}' | c++filt | grep -v '^voderi' | grep -v '^_' || true)
[ -z "$exported" ] || { echo "exported beyond the interface:"; echo "$exported"; exit 1; }

cmp -s "$prefix/share/doc/voderi/LICENSE" "$source/LICENSE" || { echo "the installed licence differs"; exit 1; }
grep -qx 'License: MIT' "$prefix/lib/pkgconfig/voderi.pc" || { echo "voderi.pc names no licence"; exit 1; }
grep -q 'set(voderi_LICENSE "MIT")' "$prefix/lib/cmake/voderi/voderiConfig.cmake" ||
  { echo "voderiConfig.cmake names no licence"; exit 1; }

# Whether a program needs libvoderi.so at run time.
needs_shared() { readelf -d "$1" | grep -q 'NEEDED.*libvoderi'; }

echo "== find_package, shared library"
cmake -S "$source/examples/consumer" -B "$prefix/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/with-cmake" >/dev/null
"$prefix/with-cmake/voderi_consumer" "$source/tests/data/corpus/text-gpl3.txt"
needs_shared "$prefix/with-cmake/voderi_consumer" || { echo "linked without the shared library"; exit 1; }

echo "== find_package, static library, from a C project"
cmake -S "$source/examples/consumer" -B "$prefix/with-cmake-static" -DCMAKE_PREFIX_PATH="$prefix" \
  -DVODERI_CONSUMER_STATIC=ON >/dev/null
cmake --build "$prefix/with-cmake-static" >/dev/null
"$prefix/with-cmake-static/voderi_consumer"
! needs_shared "$prefix/with-cmake-static/voderi_consumer" || { echo "the static build needs libvoderi.so"; exit 1; }

echo "== pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
cc -o "$prefix/with-pkg-config" "$source/examples/consumer/consumer.c" $(pkg-config --cflags --libs voderi)
LD_LIBRARY_PATH="$prefix/lib" "$prefix/with-pkg-config"

echo "== pkg-config --static, a static program"
cc -static -o "$prefix/with-pkg-config-static" "$source/examples/consumer/consumer.c" \
  $(pkg-config --static --cflags --libs voderi)
"$prefix/with-pkg-config-static"

echo "== the C++ interface, from the installed headers"
printf '#include <voderi/codec.hpp>\nint main() { return voderi::version().empty(); }\n' > "$prefix/cxx.cpp"
c++ -std=c++20 -o "$prefix/cxx" "$prefix/cxx.cpp" $(pkg-config --cflags --libs voderi)
LD_LIBRARY_PATH="$prefix/lib" "$prefix/cxx"
echo "install: ok"
