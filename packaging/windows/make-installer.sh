#!/bin/sh
# Builds the Windows installer from a staged build (the zip's folder):
#   make-installer.sh STAGE VERSION OUT.exe
# The same stage gives the same installer bytes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
stage=$(cd "$1" && pwd) version=$2 out=$3
lists=$(mktemp /tmp/vorra-installer.XXXXXX.nsh)
trap 'rm -f "$lists"' EXIT
python3 "$here/installer_files.py" "$stage" "$lists"
makensis -V2 -NOCD -DVERSION="$version" -DSTAGE="$stage" -DFILES="$lists" -DOUTFILE="$out" "$here/installer.nsi"
