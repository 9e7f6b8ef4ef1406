#!/bin/sh
# Writes the source of the build at hand, the corresponding source a binary package's
# notices name, as a tar.gz whose files sit in a folder named like it:
#   source-archive.sh OUT.tar.gz
# and prints the commit it holds. What is built is the working tree, so uncommitted
# changes to tracked files go in as well, and the commit is then printed with
# "+changes". A clean tree gives the same bytes each time (the files get the commit's time).
set -eu
cd "$(dirname "$0")/.."
out=$1
prefix=$(basename "$out" .tar.gz)/
commit=$(git rev-parse HEAD)
tree=$(git stash create)
if [ -n "$tree" ]; then
    commit="$commit+changes"
else
    tree=HEAD
fi
git archive --format=tar --prefix="$prefix" "$tree" | gzip -n9 > "$out"
echo "$commit"
