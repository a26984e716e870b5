#!/bin/sh
# Installs the Debian packages listed in scripts/packages.txt that are missing.
# Runs apt-get only when something is missing, through sudo when not root.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
packages=$(grep -v '^#' "$here/packages.txt" | tr '\n' ' ')
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
if [ -n "$missing" ]; then
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends $missing
fi
# The tests check that numbers stay in the C format under a user locale with
# a decimal comma; make sure one exists.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
# Newer 3dm files are read through Node.js and the rhino3dm package pinned in
# platform/quenlar/package-lock.json.
# Debian's nodejs comes without npm (other builds of nodejs bring their own).
if ! command -v npm >/dev/null 2>&1; then
  $sudo apt-get install -y -q --no-install-recommends npm
fi
if [ ! -d "$here/../platform/quenlar/node_modules/rhino3dm" ]; then
  (cd "$here/../platform/quenlar" && npm ci --no-audit --no-fund)
fi
