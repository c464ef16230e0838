# Shared set-up of scripts/run and scripts/test: install the Debian packages
# that are missing (only when running as root), then configure and build.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${MORVELAN_BUILD_DIR:-$top/build}"

needed="cmake g++ make pkg-config libgsl-dev libboost-dev libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libcurl4-openssl-dev libcairo2-dev fonts-dejavu-core parallel python3 python3-jsonschema python3-dev pybind11-dev python3-numpy python3-pytest python3-scipy chromium python3-websocket"
missing=""
for p in $needed; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" = "0" ]; then
    echo "Installing:$missing" >&2
    apt-get update -qq >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >&2
  else
    echo "Missing packages:$missing (run as root, or install them with apt-get)" >&2
    exit 1
  fi
fi

jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" ${build_targets:+--target $build_targets} >&2
