# What scripts/package-windows.sh made from this build names what its binaries hold, in
# full, and ships the source it names:
#   - the zip's LICENSE.txt is the staged one (the installer shows and installs that; the
#     installer test checks the installed copy), CRLF throughout;
#   - it holds, to the letter, the product's licence, the GPL-3 and the licence texts of
#     every part whose mark is in one of the package's binaries;
#   - the source archive it names lies beside the zip and holds exactly the commit it names.
#   windows_package_notices.sh BUILD
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$here/../..
build=$1
zip=$(ls "$build"/vorra-kelm-*-windows-x64.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || { echo "FAIL: no zip in $build (scripts/package-windows.sh makes it)"; exit 1; }
name=$(basename "$zip" .zip)
stage=$build/zip/$name

work=$(mktemp -d /tmp/vorra-notices.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

unzip -p "$zip" "$name/LICENSE.txt" > "$work/LICENSE.txt" || fail "the zip holds no $name/LICENSE.txt"
cmp -s "$work/LICENSE.txt" "$stage/LICENSE.txt" || fail "the zip's LICENSE.txt is not the staged one"
! grep -qv "$(printf '\r')$" "$work/LICENSE.txt" || fail "LICENSE.txt has lines without CRLF"
sed '1s/^\xef\xbb\xbf//; s/\r$//' "$work/LICENSE.txt" > "$work/notices"

# A mark some binary holds when the part is linked in (- for always), and the text the
# notices then carry. The marks are strings the parts themselves put into the code.
vst3=/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK/LICENSE.txt
PARTS="-|$root/LICENSE
-|/usr/share/common-licenses/GPL-3
JUCE v|/usr/share/doc/juce-modules-source/copyright
Steinberg|$vst3
reference libFLAC|/usr/share/doc/libflac-dev/copyright
Xiph.Org libVorbis|/usr/share/doc/libvorbis-dev/copyright
Xiph.Org libVorbis|/usr/share/doc/libogg-dev/copyright
libpng version|/usr/share/doc/libpng-dev/copyright
libjpeg-turbo version|/usr/share/doc/libjpeg62-turbo-dev/copyright
deflate 1.|/usr/share/doc/libz-mingw-w64-dev/copyright
winpthread|/usr/share/doc/mingw-w64-x86-64-dev/copyright"

find "$stage" -type f \( -name '*.exe' -o -name '*.vst3' \) -exec strings {} + > "$work/strings"
echo "$PARTS" | while IFS='|' read -r mark text; do
    [ "$mark" = - ] || grep -qF "$mark" "$work/strings" || continue
    # The whole text, as one run of lines in the notices.
    python3 -c 'import sys; sys.exit(open(sys.argv[1]).read().rstrip("\n") not in open(sys.argv[2]).read())' \
        "$text" "$work/notices" || echo "$text (the binaries hold \"$mark\")"
done > "$work/missing"
[ ! -s "$work/missing" ] || fail "LICENSE.txt lacks the full text of: $(tr '\n' ' ' < "$work/missing")"

source=$(grep -o 'vorra-kelm-[0-9.]*-source\.tar\.gz' "$work/notices" | head -n 1)
commit=$(sed -n 's/.* at commit \([0-9a-f]\{40\}\(+changes\)\{0,1\}\),.*/\1/p' "$work/notices" | head -n 1)
if [ -z "$source" ] || [ -z "$commit" ]; then
    fail "LICENSE.txt names no source archive or no commit"
elif [ ! -f "$build/$source" ]; then
    fail "the source archive $source is not beside the zip"
else
    prefix=$(basename "$source" .tar.gz)
    tar -tzf "$build/$source" | grep -v '/$' | sed "s|^$prefix/||" | LC_ALL=C sort > "$work/archived"
    git -C "$root" ls-tree -r --name-only "${commit%+changes}" | LC_ALL=C sort > "$work/committed"
    cmp -s "$work/archived" "$work/committed" || fail "$source does not hold the files of commit $commit"
    grep -q '^cmake/FrameworkSourceAdapter\.cmake$' "$work/archived" || fail "$source lacks the framework adaptations"
fi

[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
