#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds examples/api against the
# installed package with find_package(morvelan), runs it on an example
# station and compares its line with the 0.01 row of the program's report.
set -euo pipefail
src="$1"
build="$2"
work="$(mktemp -d "$build/install-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
test -f "$work/prefix/include/morvelan/morvelan.h"
test -x "$work/prefix/bin/morvelan"
cmake -S "$src/examples/api" -B "$work/api" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=Release > "$work/configure.log"
cmake --build "$work/api" > "$work/build.log"
cp "$src/examples/plain/plain.spc" "$src/examples/plain/plain.txt" "$work/"
cd "$work"
line="$("$work/api/q100" plain.spc)"
"$work/prefix/bin/morvelan" plain.spc > /dev/null 2>&1
row="$(grep '^EMA-Q 0.0100' plain.out)"
echo "q100:   $line"
echo "report: $row"
# Estimate: column 13-25 of the row; limits: 52-64 and 65-77.
want="AEP 0.0100  estimate ${row:12:13}  95% limits ${row:51:13} ${row:64:13}"
[ "$line" = "$want" ] || { echo "mismatch: want '$want'"; exit 1; }
