# The Windows installer under Wine, in a fresh prefix of its own:
#   - the same stage gives the same installer bytes;
#   - a silent install over an earlier build upgrades it in place: one entry in the list
#     of installed programs, the earlier build's files gone, every file where it belongs,
#     the user's own files kept;
#   - installed, it is used: the VST3 host finds the plug-in in the common VST3 folder
#     and gives the processor's output, the application starts from its Start-menu entry,
#     the renderer renders an installed preset as the native renderer does;
#   - a component left out is removed, and stays out in the next upgrade;
#   - a silent uninstall leaves nothing of the product but what the user made.
#   windows_installer_test.sh BUILD NATIVE_RENDER SYSTEM_TOOL.exe VST3_HOST.exe
# BUILD holds what scripts/package-windows.sh made. On a display (cross.sh runs ctest
# under xvfb-run).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$1 native=$2 tool=$3 host=$4
make_installer=$here/../../packaging/windows/make-installer.sh
installer=$(ls "$build"/vorra-kelm-*-windows-x64-setup.exe 2>/dev/null | head -n 1)
[ -n "$installer" ] || { echo "FAIL: no installer in $build (scripts/package-windows.sh makes it)"; exit 1; }
name=$(basename "$installer" -setup.exe)
version=${name#vorra-kelm-}; version=${version%-windows-x64}
stage=$build/zip/$name

work=$(mktemp -d /tmp/vorra-installer.XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all
# No .NET or browser engine (their installers would ask), and no desktop menu entries
# made from the Start-menu shortcut.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
wineboot -i >/dev/null 2>&1 || true
wineserver -w

c=$WINEPREFIX/drive_c
program="$c/Program Files/Vorra/Vorra Kelm"
factory="$c/ProgramData/VST3 Presets/Vorra/Vorra Kelm"
shortcut="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vorra Kelm.lnk"
settings="$c/users/$(id -un)/AppData/Roaming/Vorra Kelm.settings"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorra Kelm'

failed=0
fail() { echo "FAIL: $*"; failed=1; }
# Runs an installer or uninstaller silently and waits for every process it starts.
silently() { wine "$@" /S; wineserver -w; }
# The data of a registry value, as reg prints it: "    NAME    REG_TYPE    DATA".
registered() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//p"; }

# What goes where: staged path, installed path (under drive_c).
LAYOUT="Vorra Kelm.vst3|Program Files/Common Files/VST3/Vorra Kelm.vst3
Vorra Kelm.exe|Program Files/Vorra/Vorra Kelm/Vorra Kelm.exe
vorra-kelm-render.exe|Program Files/Vorra/Vorra Kelm/vorra-kelm-render.exe
Presets/State files|Program Files/Vorra/Vorra Kelm/Presets
Presets/VST3|ProgramData/VST3 Presets/Vorra/Vorra Kelm
LICENSE.txt|Program Files/Vorra/Vorra Kelm/LICENSE.txt"

# Every staged file of the rows whose staged path matches $1 must be installed with the
# same bytes (present=1) or be absent (present=0); the first offender is shown.
check_files() {
    pattern=$1 present=$2 what=$3
    echo "$LAYOUT" | while IFS='|' read -r from to; do
        case $from in $pattern) ;; *) continue ;; esac
        (cd "$stage" && find "$from" -type f) | while read -r file; do
            installed="$c/$to${file#"$from"}"
            if [ "$present" = 1 ]; then
                cmp -s "$stage/$file" "$installed" || echo "$installed is not the staged $file"
            elif [ -e "$installed" ]; then
                echo "$installed is still there"
            fi
        done
    done > "$work/offenders"
    [ ! -s "$work/offenders" ] || fail "$what: $(wc -l < "$work/offenders") files, the first: $(head -n 1 "$work/offenders")"
}

echo "== the same stage, the same installer"
sh "$make_installer" "$stage" "$version" "$work/again.exe"
cmp -s "$installer" "$work/again.exe" || fail "two installers made from the same stage differ"

echo "== an earlier build, then this one over it"
# The earlier build had a factory preset this one no longer ships.
cp -r "$stage" "$work/earlier"
cp "$stage/Presets/State files/Cathedral.kelmstate" "$work/earlier/Presets/State files/Retired.kelmstate"
cp "$stage/Presets/VST3/Cathedral.vstpreset" "$work/earlier/Presets/VST3/Retired.vstpreset"
sh "$make_installer" "$work/earlier" 0.0.1 "$work/earlier.exe"
silently "$work/earlier.exe"
[ "$(registered "$uninstall_key" DisplayVersion)" = 0.0.1 ] || fail "the earlier build is not registered"
[ -f "$program/Presets/Retired.kelmstate" ] || fail "the earlier build did not install its files"
mkdir -p "$(dirname "$settings")"
echo "mine" > "$program/Presets/Mine.kelmstate"
echo "mine" > "$settings"

silently "$installer"
check_files '*' 1 "installed"
[ -f "$shortcut" ] || fail "no Start-menu entry at $shortcut"
[ -f "$program/Uninstall Vorra Kelm.exe" ] || fail "no uninstaller in $program"
[ "$(registered "$uninstall_key" DisplayVersion)" = "$version" ] || fail "the entry in the installed programs does not say $version"
[ "$(registered "$uninstall_key" QuietUninstallString)" = "\"C:\\Program Files\\Vorra\\Vorra Kelm\\Uninstall Vorra Kelm.exe\" /S" ] \
    || fail "the quiet uninstall command is $(registered "$uninstall_key" QuietUninstallString)"
entries=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | grep -c 'DisplayName.*Vorra Kelm' || true)
[ "$entries" = 1 ] || fail "$entries entries for Vorra Kelm in the installed programs"
for retired in "$program/Presets/Retired.kelmstate" "$factory/Retired.vstpreset"; do
    [ ! -e "$retired" ] || fail "the upgrade left the earlier build's $retired"
done
[ "$(cat "$program/Presets/Mine.kelmstate")" = mine ] || fail "the upgrade touched the user's preset"
[ "$(cat "$settings")" = mine ] || fail "the upgrade touched the settings"

echo "== used where it is installed"
bash "$here/vst3_in_a_windows_host.sh" "$tool" "$host" --installed || fail "the installed VST3 in the host"
bash "$here/app_opens_its_window.sh" "$shortcut" || fail "the application from its Start-menu entry"
wineserver -w
sox -R -n -r 48000 -c 2 "$work/input.wav" synth 2 pluck A3 pluck E4 vol 0.5
"$native" --quiet --tail 1 --state "$stage/Presets/State files/Cathedral.kelmstate" "$work/input.wav" "$work/native.wav"
(cd "$work" && wine "C:\\Program Files\\Vorra\\Vorra Kelm\\vorra-kelm-render.exe" --quiet --tail 1 \
    --state "C:\\Program Files\\Vorra\\Vorra Kelm\\Presets\\Cathedral.kelmstate" input.wav installed.wav) \
    || fail "the installed renderer failed"
cmp -s "$work/native.wav" "$work/installed.wav" || fail "the installed renderer's output differs from the native renderer's"

echo "== a component left out"
silently "$installer" /NOPRESETS
check_files 'Presets/*' 0 "left out"
check_files 'Vorra Kelm.vst3' 1 "kept"
silently "$installer"
check_files 'Presets/*' 0 "left out in the upgrade after"
[ "$(registered 'HKLM\Software\Vorra\Vorra Kelm' Presets)" = 0x0 ] || fail "the choice to leave the presets out is not recorded"

echo "== uninstalled"
silently "$program/Uninstall Vorra Kelm.exe"
check_files '*' 0 "uninstalled"
[ ! -e "$shortcut" ] || fail "the Start-menu entry is still there"
# Of the product only the user's preset (in the folders it keeps) and the settings remain.
left=$(cd "$c" && find . -ipath '*vorra*' | LC_ALL=C sort | tr '\n' ' ')
users_dir=./users/$(id -un)/AppData/Roaming
expected="./Program Files/Vorra ./Program Files/Vorra/Vorra Kelm ./Program Files/Vorra/Vorra Kelm/Presets ./Program Files/Vorra/Vorra Kelm/Presets/Mine.kelmstate $users_dir/Vorra Kelm.settings "
[ "$left" = "$expected" ] || fail "left behind: $left (expected $expected)"
wine reg query 'HKLM\Software\Vorra' >/dev/null 2>&1 && fail "HKLM\\Software\\Vorra is still there"
wine reg query "$uninstall_key" >/dev/null 2>&1 && fail "the entry in the installed programs is still there"

[ "$failed" -eq 0 ] && echo PASS
exit "$failed"
