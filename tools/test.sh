#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test under Wine.
# Extra arguments go to ctest (for example -R foundation_core).
set -euo pipefail
ROOT_DIR="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT_DIR/tools/setup.sh"
source "$ROOT_DIR/tools/build.sh"
source "$ROOT_DIR/tools/wine-session.sh"
orvik2_session_start
cd "$BUILD_DIR"
ctest --output-on-failure -j "$JOBS" "$@"
