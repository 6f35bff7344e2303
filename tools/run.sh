#!/usr/bin/env bash
# Installs what building and running need and is missing, builds Pulsoro
# and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh run
cmake --preset default >/dev/null
cmake --build --preset default --target pulsoro
exec build/bin/pulsoro "$@"
