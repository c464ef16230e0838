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

# The modules: the installed programs and the Python extension link none
# of the drawing or download libraries (they are in libmorvelan-cairo.so
# and libmorvelan-curl.so, installed in the library directory). The
# installed program finds the plot module when it draws; the installed
# Python package and a program built against the package find it too.
# Their plots are the build tree's, byte for byte.
for m in libmorvelan-cairo.so libmorvelan-curl.so; do
  [ -f "$work/prefix/lib/$m" ] || { echo "$m is not installed in $work/prefix/lib"; exit 1; }
done
for f in "$work/prefix/bin/morvelan" "$work/prefix/bin/morvelan-import" $(find "$work/prefix" -name '_morvelan*.so'); do
  if ldd "$f" | grep -E 'cairo|pixman|fontconfig|freetype|libpng|libcurl|libssl'; then
    echo "$f links drawing or download libraries"
    exit 1
  fi
done
mkdir "$work/built" "$work/installed"
cp plain.spc plain.txt "$work/built/"
cp plain.spc plain.txt "$work/installed/"
(cd "$work/built" && "$build/morvelan" --plot svg,png,pdf plain.spc > /dev/null 2>&1)
(cd "$work/installed" && "$work/prefix/bin/morvelan" --plot svg,png,pdf plain.spc > /dev/null 2>&1)
for f in svg png pdf; do cmp "$work/built/plain.$f" "$work/installed/plain.$f"; done
python_package="$(find "$work/prefix" -name '_morvelan*.so' -printf '%h\n' | head -1)"
if [ -n "$python_package" ] && command -v python3 > /dev/null; then
  (cd "$work" && PYTHONPATH="$(dirname "$python_package")" python3 -c '
import sys, morvelan
morvelan.analyse(morvelan.read_station("plain.spc")).plot("python.png")
assert morvelan.__file__.startswith(sys.argv[1]), morvelan.__file__
' "$work/prefix")
  cmp "$work/built/plain.png" "$work/python.png"
fi
mkdir "$work/plot-src"
cat > "$work/plot-src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(morvelan_plot_example LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(morvelan CONFIG REQUIRED)
add_executable(plot plot.cpp)
target_link_libraries(plot PRIVATE morvelan::morvelan)
CMAKE
cat > "$work/plot-src/plot.cpp" <<'CPP'
#include <iostream>
#include <morvelan/morvelan.h>
int main(int, char** argv) {
  try {
    std::cout << morvelan::plot_bytes(morvelan::analyse_station(morvelan::read_station(argv[1])), "pdf");
  } catch (const morvelan::Error& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
CPP
cmake -S "$work/plot-src" -B "$work/plot" -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_BUILD_TYPE=Release > "$work/configure-plot.log"
cmake --build "$work/plot" > "$work/build-plot.log"
"$work/plot/plot" plain.spc > "$work/api.pdf"
cmp "$work/built/plain.pdf" "$work/api.pdf"
echo "plots: the installed program, the Python package and the API draw the build tree's bytes"
