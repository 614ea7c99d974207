#!/usr/bin/env bash
# The web edition: built for WebAssembly and played for a whole round in headless Chromium,
# served by the ranking service. SDL2 and the rest built for WebAssembly are kept on the machine
# between runs (ZINDREL_WEB_CACHE), so that a run builds only the game; each part is bounded.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ -z "${ZINDREL_WEB_CACHE:-}" ]; then
  if mkdir -p /var/cache/zindrel-web 2>/dev/null && [ -w /var/cache/zindrel-web ]; then
    export ZINDREL_WEB_CACHE=/var/cache/zindrel-web
  else
    export ZINDREL_WEB_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/zindrel-web
  fi
fi
CMAKE_ARGS="-DZINDREL_WERROR=ON" timeout 2400 scripts/build-web
timeout 900 ctest --test-dir build-web --output-on-failure
