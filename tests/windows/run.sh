#!/usr/bin/env bash
# Builds the Windows program with mingw-w64 and runs its cases under Wine against
# a Linux build of the same sources. Installs the tools first where they are missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The Open dialog shows on a display of the cases' own, which xdotool answers.
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null || [[ ! -x /usr/lib/wine/wine64 ]] ||
    ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y mingw-w64 wine64 xvfb xdotool
fi

cmake --preset windows
cmake --build --preset windows --parallel 4

check=build/windows-check
cmake -S . -B "$check" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDUMP2OBJ_TESTS=OFF \
    -DDUMP2OBJ_WINDOWS_EXE="$PWD/build/windows/dump2obj.exe"
cmake --build "$check" --parallel 4
ctest --test-dir "$check" --output-on-failure
