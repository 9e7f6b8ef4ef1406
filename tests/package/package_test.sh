#!/bin/bash
# package_test.sh contents    builds the .deb and checks it without installing it
# package_test.sh round-trip  installs it with dpkg and removes it again (root only)
set -euo pipefail
mode=$1
build=$VORRA_BUILD_DIR
arch=$(dpkg --print-architecture)
version=$(sed -n 's/^Version: //p' "$build/packaging/control")
deb=$build/vorra-kelm_${version}_${arch}.deb
uri=https://vorra.audio/plugins/kelm

fail() { echo "FAIL: $*" >&2; exit 1; }

# What every install must hold, relative to the root.
expected_files=(
    usr/bin/vorra-kelm
    usr/bin/vorra-kelm-render
    "usr/lib/lv2/Vorra Kelm.lv2/manifest.ttl"
    "usr/lib/lv2/Vorra Kelm.lv2/dsp.ttl"
    "usr/lib/lv2/Vorra Kelm.lv2/about.ttl"
    "usr/lib/lv2/Vorra Kelm.lv2/presets.ttl"
    "usr/share/vorra-kelm/presets/Small Room.kelmstate"
    "usr/share/vst3/presets/Vorra/Vorra Kelm/Small Room.vstpreset"
    "usr/lib/lv2/Vorra Kelm.lv2/libVorra Kelm.so"
    "usr/lib/vst3/Vorra Kelm.vst3/Contents/x86_64-linux/Vorra Kelm.so"
    usr/share/applications/vorra-kelm.desktop
    usr/share/icons/hicolor/scalable/apps/vorra-kelm.svg
    usr/share/icons/hicolor/16x16/apps/vorra-kelm.png
    usr/share/icons/hicolor/32x32/apps/vorra-kelm.png
    usr/share/icons/hicolor/48x48/apps/vorra-kelm.png
    usr/share/icons/hicolor/256x256/apps/vorra-kelm.png
    usr/share/man/man1/vorra-kelm.1.gz
    usr/share/man/man1/vorra-kelm-render.1.gz
    usr/share/doc/vorra-kelm/README.md
    usr/share/doc/vorra-kelm/copyright
    usr/share/doc/vorra-kelm/changelog.gz
)

check_contents() {
    BUILD_DIR=$build "$VORRA_SOURCE_DIR/scripts/package.sh" --no-build
    [ -f "$deb" ] || fail "no package at $deb"

    echo "--- lintian"
    local report
    report=$(lintian --tag-display-limit 0 "$deb" 2>&1) || true
    echo "$report"
    if grep -q '^E:' <<<"$report"; then fail "lintian reports errors"; fi

    echo "--- control"
    local control
    control=$(dpkg-deb --field "$deb")
    echo "$control"
    for field in Maintainer Section Description Depends; do
        grep -q "^$field: ." <<<"$control" || fail "control has no $field"
    done
    for lib in libasound2 libfreetype6; do
        grep -q "^Depends:.*\b$lib\b" <<<"$control" || fail "Depends lacks $lib"
    done
    # The application loads the JACK client library when it starts, so no link names it.
    grep -qx 'Recommends: libjack-jackd2-0 | libjack-0.125' <<<"$control" || fail "Recommends lacks the JACK client library"
    grep -qx 'Suggests: jackd' <<<"$control" || fail "Suggests lacks a JACK server"
    if grep -q '^Depends:.*jack' <<<"$control"; then fail "Depends names JACK, which is optional"; fi

    local listing
    listing=$(dpkg-deb --fsys-tarfile "$deb" | tar -t)
    for f in "${expected_files[@]}"; do
        grep -qxF "./$f" <<<"$listing" || fail "the package lacks /$f"
    done

    local root
    root=$(mktemp -d)
    trap "rm -rf '$root'" EXIT
    dpkg-deb -x "$deb" "$root"

    echo "--- the LV2 bundle as hosts find it"
    # The system's LV2 schemas give the class its name.
    export LV2_PATH="$root/usr/lib/lv2:/usr/lib/lv2"
    lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"
    local info
    info=$(lv2info "$uri")
    grep -E '^\s*(Class|Name|Author|Homepage|Binary):' <<<"$info" || true
    grep -qE '^\s*Class:\s*Reverb' <<<"$info" || fail "lv2info does not list the class Reverb"

    echo "--- sord_validate against the LV2 schemas"
    # The whole bundle, the framework's generated statements included, validates.
    local bundle="$root/usr/lib/lv2/Vorra Kelm.lv2" validation
    validation=$(sord_validate /usr/lib/lv2/*.lv2/*.ttl "$bundle"/*.ttl 2>&1) || true
    grep -v '^$' <<<"$validation" | tail -1
    if grep -qi '^error' <<<"$validation" || ! grep -q '^Found 0 errors' <<<"$validation"; then
        echo "$validation" >&2
        fail "sord_validate finds errors in the bundle"
    fi
    if grep -q '<>' "$bundle"/*.ttl; then fail "the bundle holds an empty IRI"; fi
    if grep -q 'doap:description "Vorra Kelm"' "$bundle"/*.ttl; then
        fail "the plug-in's description is only its name"
    fi

    echo "--- the installed renderer and the menu entry"
    "$root/usr/bin/vorra-kelm-render" --help | grep -q '^Usage: vorra-kelm-render' \
        || fail "the installed renderer does not answer --help"
    desktop-file-validate "$root/usr/share/applications/vorra-kelm.desktop" \
        || fail "the desktop entry does not validate"
    zcat "$root/usr/share/man/man1/vorra-kelm-render.1.gz" | sed 's/\\-/-/g' | grep -q -- '--tail' \
        || fail "the renderer's manual page does not list its options"
    zcat "$root/usr/share/doc/vorra-kelm/changelog.gz" | head -1 | grep -qF "vorra-kelm ($version)" \
        || fail "the change log's latest entry is not version $version"
    echo "package ok: $deb"
}

round_trip() {
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: the dpkg -i / dpkg -r round trip installs to this machine and needs root"
        exit 77
    fi
    if dpkg-query -W -f='${Status}' vorra-kelm 2>/dev/null | grep -q 'installed'; then
        echo "SKIP: vorra-kelm is already installed here; the round trip would remove it"
        exit 77
    fi
    [ -f "$deb" ] || fail "no package at $deb"

    # Every path the package holds, and which of its directories exist beforehand.
    local paths=() existed_before=()
    while IFS= read -r p; do
        p=/${p#./}
        [ "$p" = / ] && continue
        paths+=("${p%/}")
        if [ -e "${p%/}" ]; then existed_before+=("${p%/}"); fi
    done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)

    trap 'dpkg --purge vorra-kelm >/dev/null 2>&1 || true' EXIT
    dpkg -i "$deb" || fail "dpkg -i failed"
    for p in "${paths[@]}"; do [ -e "$p" ] || fail "dpkg -i did not install $p"; done
    vorra-kelm-render --help >/dev/null || fail "vorra-kelm-render is not on the PATH"
    LV2_PATH=/usr/lib/lv2 lv2ls | grep -qxF "$uri" || fail "lv2ls does not find the installed bundle"

    dpkg -r vorra-kelm || fail "dpkg -r failed"
    trap - EXIT
    local status
    status=$(dpkg-query -W -f='${db:Status-Status}' vorra-kelm 2>/dev/null || echo not-installed)
    [ "$status" = not-installed ] || fail "after dpkg -r the package is '$status'"
    local left=0
    for p in "${paths[@]}"; do
        [ -e "$p" ] || continue
        local before=0
        for q in "${existed_before[@]}"; do [ "$q" = "$p" ] && before=1 && break; done
        if [ $before = 0 ]; then echo "left behind: $p" >&2; left=1; fi
    done
    [ $left = 0 ] || fail "dpkg -r left files behind"
    echo "round trip ok: installed ${#paths[@]} paths and removed them all"
}

case $mode in
    contents) check_contents ;;
    round-trip) round_trip ;;
    *) fail "unknown mode $mode" ;;
esac
