#!/usr/bin/env bash
# package-test.sh BUILD_DIR: makes the Debian package from the build tree, unpacks it and checks
# what it holds: its name and version, that every program runs from the unpacked tree, that the
# desktop entry and the AppStream metainfo validate, that every man page renders without warnings
# with its EXIT STATUS section, that the file type knows geodata files by name and by signature,
# and that lintian finds no errors.
set -euo pipefail
build=$(realpath "$1")
programs=(vardok-viewer geodata-info geodata-map geodata-diff geodata-export make-sample-geodata)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

echo "== cpack"
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack"
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$work/out/vardok-viewer_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $(basename "$deb") among: $(ls "$work/out")"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
dpkg-deb -f "$deb" Depends

root=$work/root
dpkg-deb -x "$deb" "$root"
outside=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[[ -z $outside ]] || fail "files outside /usr: $outside"
[[ $(ls "$root/usr/bin") == $(printf '%s\n' "${programs[@]}" | LC_ALL=C sort) ]] ||
  fail "usr/bin holds $(ls "$root/usr/bin" | tr '\n' ' ')"
share=$root/usr/share
zcat "$share/doc/vardok-viewer/changelog.gz" | head -n 1 | grep -qF "vardok-viewer ($version) " ||
  fail "the changelog's last entry is not for $version"
metainfo=$share/metainfo/invalid.vardok.viewer.metainfo.xml
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

echo "== the programs, from the unpacked tree"
for program in "${programs[@]}"; do
  said=$(env -u LD_LIBRARY_PATH "$root/usr/bin/$program" --version) || fail "$program --version"
  [[ $said == "$program $version" ]] || fail "$program --version said: $said"
done

echo "== desktop entry and metainfo"
said=$(desktop-file-validate "$share/applications/vardok-viewer.desktop" 2>&1) ||
  fail "desktop-file-validate: $said"
[[ -z $said ]] || fail "desktop-file-validate: $said"
# The metainfo and what it names in the tree (the desktop entry); fails on warnings as well as
# errors.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

echo "== man pages"
for program in "${programs[@]}"; do
  page=$share/man/man1/$program.1.gz
  warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >"$work/$program.txt") ||
    fail "man $program: $warnings"
  [[ -z $warnings ]] || fail "man $program warns: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS'; do
    grep -qx "$section" "$work/$program.txt" || fail "man $program has no $section section"
  done
done

echo "== the geodata file type"
XDG_DATA_DIRS=$share update-mime-database "$share/mime"
sample=$build/samples/20_18_conv.dat
cp "$sample" "$work/region.bin"
# The same file with its signature's last byte changed.
{ head -c 5 "$sample" && printf '\001' && tail -c +7 "$sample"; } >"$work/other.bin"
echo "not a region" >"$work/notes_conv.dat"
cp "$work/notes_conv.dat" "$work/NOTES_CONV.DAT"  # the glob matches in any case
content_type() {
  XDG_DATA_DIRS=$share XDG_DATA_HOME=$work/no-data gio info -a standard::content-type "$1" |
    sed -n 's/^ *standard::content-type: //p'
}
for file in region.bin notes_conv.dat NOTES_CONV.DAT other.bin; do
  expected=application/x-vardok-geodata
  [[ $file == other.bin ]] && expected=application/octet-stream
  found=$(content_type "$work/$file")
  [[ $found == "$expected" ]] || fail "$file is $found, not $expected"
done

echo "== lintian"
lintian --fail-on error "$deb" || fail "lintian found errors"
echo "package test passed"
