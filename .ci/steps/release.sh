#!/usr/bin/env bash
# The Release build a user or a benchmark run makes: it must build without a warning and pass the
# whole suite with full optimisation.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=build-release CMAKE_ARGS="-DCMAKE_BUILD_TYPE=Release -DZINDREL_WERROR=ON" scripts/test
