#!/usr/bin/env bash
# Runs the CTest suite of a build folder as `make test` does; more arguments go to ctest.
#
# One test more than there are cores, of which only half as many "heavy" slots as cores (at least two)
# at once: a browser test takes one, the short soak and crash runs (fifty clients on one server) two. A
# browser test mostly waits for its page, at every step, and runs longest when pages compete; the soak's
# clients time out when their server starves. The GoogleTest shards keep the cores busy meanwhile. The tests' temporary
# folders (their SQLite databases, the browser tests' start folders) go to a memory-backed folder when it
# has room: every commit of the SQLite tests syncs its file, which on a disk costs more than the test.
# VW_TEST_JOBS and VW_TEST_HEAVY set the numbers, VW_TEST_TMPDIR the folder.
set -euo pipefail
build=${1:?usage: run_tests.sh BUILD_FOLDER [ctest arguments]}
shift

cores=$(nproc 2>/dev/null || echo 2)
jobs=${VW_TEST_JOBS:-$((cores + 1))}
heavy=${VW_TEST_HEAVY:-$((cores / 2 > 2 ? cores / 2 : 2))}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [[ -n ${VW_TEST_TMPDIR:-} ]]; then
    export TMPDIR=$VW_TEST_TMPDIR
elif [[ -d /dev/shm && -w /dev/shm ]] && (($(df -Pk /dev/shm | awk 'NR == 2 { print $4 }') > 4 * 1024 * 1024)); then
    shm=$(mktemp -d /dev/shm/vw-tests.XXXXXX)
    trap 'rm -rf "$scratch" "$shm"' EXIT
    export TMPDIR=$shm
fi

cat >"$scratch/resources.json" <<EOF
{"version": {"major": 1, "minor": 0}, "local": [{"heavy": [{"id": "slots", "slots": $heavy}]}]}
EOF
ctest --test-dir "$build" --output-on-failure -j "$jobs" --resource-spec-file "$scratch/resources.json" "$@"
