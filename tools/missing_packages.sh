#!/bin/sh
# Prints those of the Debian packages named in the arguments that are not
# installed, each after a blank; nothing when all are.
for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || printf ' %s' "$p"
done
