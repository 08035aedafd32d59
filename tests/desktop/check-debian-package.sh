#!/usr/bin/env bash
# Builds the Debian package from a build tree into a scratch folder, then checks its name, its
# fields, what it installs, its library dependencies, and that its program runs.
#   check-debian-package.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack did not build the package"; }
deb="$scratch/quillfern_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(cd "$scratch" && echo *.deb)"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillfern ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = hamradio ] || fail "Section is '$(field Section)'"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^\>]+@[^\>]+\>$ ]] || fail "Maintainer is '$(field Maintainer)'"
[[ "$(field Description)" == *BC780XLT* ]] || fail "Description does not name the scanner"

# Each library dependency is read off the binaries, with a version.
depends=$(field Depends)
for package in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6sql6 \
    'libjpeg[0-9a-z-]*' libstdc\\+\\+6 libc6; do
    [[ "$depends" =~ (^|, )${package}\ \(\>=\ [^\)]+\) ]] ||
        fail "Depends lacks $package with a version: $depends"
done
# The history's SQLite driver, a plugin that no binary links.
[[ "$depends" =~ (^|, )libqt6sql6-sqlite(,|$) ]] || fail "Depends lacks libqt6sql6-sqlite: $depends"

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for path in \
    ./usr/bin/quillfern \
    ./usr/bin/quillfern-sim \
    ./usr/share/applications/org.quillfern.Quillfern.desktop \
    ./usr/share/metainfo/org.quillfern.Quillfern.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/org.quillfern.Quillfern.svg \
    ./usr/share/icons/hicolor/48x48/apps/org.quillfern.Quillfern.png \
    ./usr/share/icons/hicolor/256x256/apps/org.quillfern.Quillfern.png \
    ./usr/share/doc/quillfern/copyright \
    ./usr/share/doc/quillfern/README.md \
    ./usr/share/man/man1/quillfern.1.gz \
    ./usr/share/man/man1/quillfern-sim.1.gz; do
    grep -qxF "$path" <<<"$contents" || fail "the package lacks $path"
done
# Nothing of the build's own: no tests, no libraries, no headers.
unexpected=$(grep -v -e '/$' -e '^./usr/bin/quillfern' -e '^./usr/share/applications/' \
    -e '^./usr/share/metainfo/' -e '^./usr/share/icons/hicolor/' \
    -e '^./usr/share/doc/quillfern/copyright$' -e '^./usr/share/doc/quillfern/README.md$' \
    -e '^./usr/share/man/man1/quillfern' \
    <<<"$contents" || true)
[ -z "$unexpected" ] || fail "the package holds more: $unexpected"

dpkg-deb -x "$deb" "$scratch/root"

# The copyright file in Debian's machine-readable format, with the licence of LICENSE.
copyright="$scratch/root/usr/share/doc/quillfern/copyright"
head -n 1 "$copyright" | grep -qxF 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file does not name its format"
for field in 'Files: \*' 'Copyright: [0-9]{4}(-[0-9]{4})? The Quillfern developers' 'License: Expat'; do
    grep -qxE "$field" "$copyright" || fail "the copyright file lacks '$field'"
done
grep -qF ' Permission is hereby granted, free of charge' "$copyright" ||
    fail "the copyright file lacks the licence's text"

# The manual pages: gzip at its best without a name or a time in it (lintian's rules), and pages
# that man reads without a warning, with a NAME line that whatis takes.
for page in quillfern quillfern-sim; do
    gz="$scratch/root/usr/share/man/man1/$page.1.gz"
    header=$(od -An -tx1 -N9 "$gz" | tr -d ' \n')
    [ "$header" = 1f8b08000000000002 ] || fail "$page.1.gz is not gzip -9n: header $header"
    warnings=$(zcat "$gz" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$page.1 gives warnings: $warnings"
    lexgrog "$gz" | grep -qF "\"$page - " || fail "$page.1 has no NAME line for whatis"
done

# The packaged programs, unpacked, run and are stripped.
for program in quillfern quillfern-sim; do
    file -b "$scratch/root/usr/bin/$program" | grep -q ', stripped' ||
        fail "$program is not stripped"
done
[ "$("$scratch/root/usr/bin/quillfern" --version)" = "quillfern $version" ] ||
    fail "the packaged quillfern does not answer --version"
"$scratch/root/usr/bin/quillfern-sim" --help | grep -q BC780XLT ||
    fail "the packaged quillfern-sim does not answer --help"
echo "ok: $(basename "$deb"), Depends: $depends"
