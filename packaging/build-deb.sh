#!/usr/bin/env bash
# Builds the Debian package from the programs of a CMake build folder:
#   packaging/build-deb.sh <build folder> <output folder>
# The build folder holds bin/ (TavelonOrvane, TavelonUpdaterR, language/) and packaging/orvane-icon-png.
# Writes <output folder>/tavelon-orvane_<version>_<arch>.deb, the version being the text of the pad
# remote's ".tavelon.version" section, and prints its path last. Needs dpkg-dev (dpkg-deb,
# dpkg-shlibdeps) and binutils; no root (the files are owned by root in the archive).
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(dirname "$HERE")
PACKAGE=tavelon-orvane
MAINTAINER="Tavelon Orvane developers <orvane@tavelon.example>"
HOMEPAGE="https://tavelon.example/orvane"
ICON_SIZES=(16 22 24 32 48 64 128 256)

[ $# -eq 2 ] || { echo "usage: $0 <build folder> <output folder>" >&2; exit 2; }
build=$(cd "$1" && pwd)
bin=$build/bin
mkdir -p "$2"
out=$(cd "$2" && pwd)
for f in "$bin/TavelonOrvane" "$bin/TavelonUpdaterR" "$bin/language/Tavelon OrvaneEng.rcc" \
         "$build/packaging/orvane-icon-png"; do
  [ -f "$f" ] || { echo "$0: $f is missing; build the programs first" >&2; exit 1; }
done

work=$(mktemp -d "$out/.build-XXXXXX")
trap 'rm -rf -- "$work"' EXIT
umask 022

# The version the programs carry (what the updater compares), NUL-terminated in its own section.
objcopy -O binary --only-section=.tavelon.version "$bin/TavelonOrvane" "$work/version"
version=$(tr -d '\0' <"$work/version")
if ! [[ $version =~ ^[0-9][0-9A-Za-z.+~]*$ ]]; then
  echo "$0: no usable version in $bin/TavelonOrvane (.tavelon.version: '$version')" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
# Dates from the last commit, so the same sources give the same package.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || date +%s)}
release_date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
changelog_date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" -R)

# dpkg-shlibdeps looks for debian/control and the package's files under debian/<package>.
mkdir -p "$work/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$PACKAGE" "$PACKAGE" >"$work/debian/control"
tree=$work/debian/$PACKAGE
lib=$tree/usr/lib/$PACKAGE
doc=$tree/usr/share/doc/$PACKAGE

fill() {  # fill <template> <output> [mode]: the @NAME@ placeholders replaced
  sed -e "s|@VERSION@|$version|g" -e "s|@ARCH@|$arch|g" -e "s|@MAINTAINER@|$MAINTAINER|g" \
      -e "s|@HOMEPAGE@|$HOMEPAGE|g" -e "s|@DATE@|$release_date|g" -e "s|@CHANGELOG_DATE@|$changelog_date|g" \
      -e "s|@PROGRAM@|${PROGRAM:-}|g" "$1" >"$2"
  chmod "${3:-644}" "$2"
}

# The program folder: read-only for its users (the marker says so even to root).
install -d "$lib/language" "$tree/usr/bin" "$tree/etc/$PACKAGE" "$tree/usr/share/applications" \
  "$tree/usr/share/metainfo" "$tree/usr/share/man/man1" "$doc" "$tree/usr/share/icons/hicolor/scalable/apps"
for program in TavelonOrvane TavelonUpdaterR; do
  install -m 755 "$bin/$program" "$lib/$program"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$lib/$program"
  PROGRAM=$program fill "$HERE/launcher.sh" "$tree/usr/bin/$program" 755
  gzip -9n <"$HERE/man/$program.1" >"$tree/usr/share/man/man1/$program.1.gz"
done
install -m 644 "$bin/language/Tavelon OrvaneEng.rcc" "$lib/language/"
install -m 644 "$HERE/package-managed" "$lib/package-managed"
install -m 644 "$HERE/product.ini" "$tree/etc/$PACKAGE/product.ini"

# Menu entry: the updater, which leaves updates to the package manager and starts the pad remote.
sed -e 's|^Exec=.*|Exec=TavelonUpdaterR|' "$ROOT/resources/tavelon-orvane.desktop" \
  >"$tree/usr/share/applications/$PACKAGE.desktop"
chmod 644 "$tree/usr/share/applications/$PACKAGE.desktop"
install -m 644 "$ROOT/resources/tavelon-orvane.svg" "$tree/usr/share/icons/hicolor/scalable/apps/$PACKAGE.svg"
"$build/packaging/orvane-icon-png" "$ROOT/resources/tavelon-orvane.svg" "$tree/usr/share/icons/hicolor" \
  "${ICON_SIZES[@]}"
fill "$HERE/tavelon-orvane.metainfo.xml" "$tree/usr/share/metainfo/com.tavelon.orvane.metainfo.xml"
install -m 644 "$HERE/copyright" "$doc/copyright"
fill "$HERE/changelog" "$work/changelog"
gzip -9n <"$work/changelog" >"$doc/changelog.gz"
chmod 644 "$doc/changelog.gz" "$tree"/usr/share/man/man1/*.gz
find "$tree" -type d -exec chmod 755 {} +

# Dependencies of the programs' shared libraries, then the control files.
depends=$(cd "$work" && dpkg-shlibdeps -O -e"$lib/TavelonOrvane" -e"$lib/TavelonUpdaterR" 2>"$work/shlibdeps.err" |
          sed -n 's/^shlibs:Depends=//p') || { cat "$work/shlibdeps.err" >&2; exit 1; }
[ -n "$depends" ] || { echo "$0: dpkg-shlibdeps found no dependencies" >&2; cat "$work/shlibdeps.err" >&2; exit 1; }
install -d "$tree/DEBIAN"
size=$(du -s -k --apparent-size --exclude=DEBIAN "$tree" | cut -f1)
sed -e "s|@DEPENDS@|$depends|" -e "s|@SIZE@|$size|" "$HERE/control" >"$work/control.in"
fill "$work/control.in" "$tree/DEBIAN/control"
echo "/etc/$PACKAGE/product.ini" >"$tree/DEBIAN/conffiles"
chmod 644 "$tree/DEBIAN/conffiles"
(cd "$tree" && find . \( -path ./DEBIAN -o -path ./etc \) -prune -o -type f -printf '%P\0' | LC_ALL=C sort -z | xargs -0 md5sum) \
  >"$tree/DEBIAN/md5sums"
chmod 644 "$tree/DEBIAN/md5sums"

deb=$out/${PACKAGE}_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
echo "$deb"
