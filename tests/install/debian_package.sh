#!/usr/bin/env bash
# Makes the Debian package of a build, checks it with lintian (errors fail; warnings are
# printed) and unpacks it into a throwaway root, where the installed programs must run: qmzip
# --version (the package's version), qmzip sfx (its stub found where the package puts it), a
# self-extractor made that way, and the name changer's --help. Nothing on the machine changes:
# the root is a temporary folder, removed on every way out.
# Usage: debian_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack -G DEB -B "$work/package" --config "$build/CPackConfig.cmake" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/package/*.deb)
version=$(dpkg-deb -f "$deb" Version)

lintian --fail-on error "$deb" | tee "$work/lintian.log"

root="$work/root"
dpkg-deb -x "$deb" "$root"
bin="$root/usr/bin"
fail() { echo "debian_package: $*" >&2; exit 1; }

[ "$("$bin/qmzip" --version)" = "qmzip $version" ] || fail "qmzip --version is not $version"
for file in usr/share/man/man1/qmzip.1.gz usr/share/man/man1/quillmark-name-changer.1.gz \
            usr/share/bash-completion/completions/qmzip \
            usr/share/doc/quillmark-name-changer/copyright; do
  [ -f "$root/$file" ] || fail "$file is not in the package"
done

cd "$work"
printf 'hello from the package\n' > hello.txt
"$bin/qmzip" -q add hello.zip hello.txt
"$bin/qmzip" sfx hello.zip hello.run >/dev/null || fail "qmzip sfx failed"
mkdir out
./hello.run -d out --overwrite always >/dev/null || fail "the self-extractor failed"
cmp -s hello.txt out/hello.txt || fail "the self-extractor did not give the file back"

"$bin/quillmark-name-changer" --help | grep -q "^Usage: quillmark-name-changer" ||
  fail "the name changer's --help printed no usage"
[ "$("$bin/quillmark-name-changer" --version)" = "quillmark-name-changer $version" ] ||
  fail "the name changer's --version is not $version"
echo "debian_package: $(basename "$deb") passes lintian, installs into a throwaway root and runs"
