#!/bin/bash
# Builds the Debian package build/vorra-kelm_<version>_<arch>.deb from what
# `cmake --install` lays out under /usr. `--no-build` packages the build as it stands
# (the package test does this after the build).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
if [ "${1:-}" != "--no-build" ]; then ./scripts/build.sh; fi
build=$(cd "$BUILD_DIR" && pwd)

stage=$build/deb-root
rm -rf "$stage"
mkdir -p "$stage/DEBIAN"
DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

# The package's architecture: the build machine's, or VORRA_DEB_ARCH for a cross build
# (its binaries stripped and their dependencies found with that architecture's tools).
arch=${VORRA_DEB_ARCH:-$(dpkg --print-architecture)}
strip=strip
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
    strip="$(dpkg-architecture -a "$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null)-strip"
fi

# As Debian's helpers do: no debugging symbols or notes in what ships, plug-in
# libraries not executable, nothing writable but by root.
elfs=()
while IFS= read -r -d '' f; do
    if file -b "$f" | grep -q '^ELF'; then elfs+=("$f"); fi
done < <(find "$stage/usr" -type f -print0)
"$strip" --remove-section=.comment --remove-section=.note --strip-unneeded "${elfs[@]}"
chmod -R u+rwX,go=rX "$stage"
find "$stage/usr/lib" -name '*.so' -exec chmod 0644 {} +

# Depends: the shared libraries the binaries link, as dpkg-shlibdeps finds them (it
# wants a debian/control to read, which a scratch one stands in for).
shlibs=$build/deb-shlibs
rm -rf "$shlibs"
mkdir -p "$shlibs/debian"
printf 'Source: vorra-kelm\n\nPackage: vorra-kelm\nArchitecture: any\n' > "$shlibs/debian/control"
depends=$(cd "$shlibs" && DEB_HOST_ARCH=$arch dpkg-shlibdeps -O "${elfs[@]/#/-e}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
awk -v extra="Architecture: $arch
Installed-Size: $size
Depends: $depends" '{ print } /^Version:/ { print extra }' "$build/packaging/control" > "$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

version=$(sed -n 's/^Version: //p' "$stage/DEBIAN/control")
deb=$build/vorra-kelm_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
