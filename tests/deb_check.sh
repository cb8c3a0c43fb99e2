#!/usr/bin/env bash
# The Debian package as a packager and a user meet it: exactly one .deb,
# holding every file it should (the extractor stub in /usr/lib/voderi, not
# in /usr/bin), owned by root; voderi pack run from the unpacked tree finds
# that stub, file(1) names what it made with the packaged magic, and lintian
# finds no error.
#
#   deb_check.sh DEB
set -euo pipefail
deb=$1
debs=("$(dirname "$deb")"/*.deb)
[ "${#debs[@]}" = 1 ] || { echo "not exactly one .deb beside $deb: ${debs[*]}"; exit 1; }

contents=$(dpkg-deb -c "$deb")
missing=0
for file in usr/bin/voderi usr/bin/unvoderi usr/lib/voderi/voderi-sfx \
            'usr/lib/[^/]*/libvoderi\.so\.3 ' 'usr/lib/[^/]*/libvoderi\.a' 'usr/lib/[^/]*/pkgconfig/voderi\.pc' \
            'usr/lib/[^/]*/cmake/voderi/voderiConfig\.cmake' \
            usr/include/voderi/voderi.h usr/include/voderi/codec.hpp usr/include/voderi/version.h \
            usr/share/man/man1/voderi.1.gz usr/share/man/man1/unvoderi.1.gz usr/share/man/man1/voderi-sfx.1.gz \
            usr/share/bash-completion/completions/voderi usr/share/voderi/magic \
            usr/share/doc/voderi/copyright usr/share/doc/voderi/changelog.gz; do
  grep -q " \./$file" <<<"$contents" || { echo "not in the package: $file"; missing=1; }
done
[ "$missing" = 0 ] || exit 1
if grep -q ' \./usr/bin/voderi-sfx' <<<"$contents"; then echo "the stub is in /usr/bin"; exit 1; fi
if grep -v ' root/root ' <<<"$contents"; then echo "files not owned by root"; exit 1; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -x "$deb" "$work/root"
grep -q 'Permission is hereby granted' "$work/root/usr/share/doc/voderi/copyright" ||
  { echo "the copyright file holds no licence"; exit 1; }
mkdir -p "$work/tree/DOC"
printf 'packaged\n' > "$work/tree/DOC/README.TXT"
"$work/root/usr/bin/voderi" pack -q -o "$work/SETUP.EXE" "$work/tree"
cmp -s -n "$(stat -c %s "$work/root/usr/lib/voderi/voderi-sfx")" "$work/SETUP.EXE" "$work/root/usr/lib/voderi/voderi-sfx" ||
  { echo "voderi pack did not put the packaged stub in front"; exit 1; }
"$work/root/usr/bin/voderi" test -q "$work/SETUP.EXE"
described=$(file -b -m "$work/root/usr/share/voderi/magic" "$work/SETUP.EXE")
[[ $described == "VODERI self-extracting archive, 1 members"* ]] || { echo "file(1) says: $described"; exit 1; }

status=0
report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
grep -v '^running with root privileges' <<<"$report" || true
[ "$status" = 0 ] || { echo "lintian finds errors"; exit 1; }
echo "deb: $(basename "$deb") holds what it should, runs, and lintian finds no error"
