#!/bin/sh
# Builds the browser page into build-web/ and serves it on this machine only:
#   ./scripts/web.sh [PORT]        (8000 unless given)
# then open the address it prints. The page needs no server code; any static server does.
set -eu
cd "$(dirname "$0")/.."
./scripts/web-build.sh
port=${1:-8000}
echo "Vorra Kelm in a browser: http://127.0.0.1:$port/"
exec python3 -m http.server --bind 127.0.0.1 --directory build-web "$port"
