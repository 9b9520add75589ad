#!/usr/bin/env bash
# Builds the fuzz targets with clang (build/fuzz): only the target "fuzz_targets" and the sources
# it needs, never the whole tree. Without clang or its libFuzzer it says so and succeeds, so that
# `make test` goes on.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${VW_FUZZ_BUILD:-build/fuzz}
JOBS=${VW_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
    echo "build_fuzz: clang is not installed; the fuzz targets are not built" >&2
    exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe/p.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/p.cpp" -o "$probe/p" >/dev/null 2>&1; then
    echo "build_fuzz: clang has no libFuzzer here; the fuzz targets are not built" >&2
    exit 0
fi

generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
    CC=clang CXX=clang++ cmake -S . -B "$BUILD" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DVW_FUZZ=ON -DVW_TESTS=OFF -DVW_BENCH=OFF >/dev/null
fi
cmake --build "$BUILD" --target fuzz_targets -j "$JOBS"
