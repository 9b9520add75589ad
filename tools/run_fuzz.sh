#!/usr/bin/env bash
# Runs every fuzz target over its corpus: "short" for make test, "long" for make fuzz.
#
#   short  about 10 s per target over tests/fuzz/corpus/<name>/; inputs it finds go to a scratch
#          folder under build/fuzz, never into the tree.
#   long   5 minutes per target (VW_FUZZ_SECONDS overrides, VW_FUZZ_PARALLEL runs that many targets at
#          once), then merges the inputs that reach new code into the tree's corpus.
#   trim   only makes the tree's corpus small again, as long does after its runs.
#
# Exits non-zero when a target crashes, leaks, hangs or breaks one of its checks, naming the input
# that does it. Without a fuzz build (no clang) it says so and succeeds.
set -uo pipefail
cd "$(dirname "$0")/.."

MODE=${1:-short}
BUILD=${VW_FUZZ_BUILD:-build/fuzz}
CORPUS=tests/fuzz/corpus
case "$MODE" in
    short) SECONDS_EACH=${VW_FUZZ_SECONDS:-10} ;;
    long) SECONDS_EACH=${VW_FUZZ_SECONDS:-300} ;;
    trim) SECONDS_EACH=0 ;;
    *)
        echo "usage: $0 short|long|trim" >&2
        exit 2
        ;;
esac
PARALLEL=${VW_FUZZ_PARALLEL:-1}

shopt -s nullglob
targets=("$BUILD"/tests/fuzz/*_fuzz)
if [[ ${#targets[@]} -eq 0 ]]; then
    echo "run_fuzz: no fuzz targets in $BUILD (tools/build_fuzz.sh builds them with clang); skipped" >&2
    exit 0
fi

mkdir -p "$BUILD"
SCRATCH=$(mktemp -d "$BUILD/run.XXXXXX")
SCRATCH=$(cd "$SCRATCH" && pwd)

# One target: its new inputs to the scratch corpus, a crashing input to the scratch artifacts.
run_one() {
    local target=$1 name
    name=$(basename "$target" _fuzz)
    local seeds=$CORPUS/$name found=$SCRATCH/corpus/$name log=$SCRATCH/$name.log
    mkdir -p "$found" "$SCRATCH/artifacts" "$seeds"
    if [[ $MODE == trim ]]; then
        merge_into_tree "$target" "$name" "$found"
        return 0
    fi
    local dict=()
    [[ -f tests/fuzz/$name.dict ]] && dict=(-dict="tests/fuzz/$name.dict")
    # The targets that write files (INI, schema files) sync them; memory-backed files keep that quick.
    local tmp
    tmp=$(mktemp -d /dev/shm/vw_fuzz.XXXXXX 2>/dev/null || mktemp -d "$SCRATCH/tmp.XXXXXX")
    TMPDIR=$tmp UBSAN_OPTIONS=print_stacktrace=1 "$target" "${dict[@]}" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2560 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$SCRATCH/artifacts/$name-" "$found" "$seeds" \
        >"$log" 2>&1
    local rc=$?
    rm -rf "$tmp"
    local runs
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    if [[ $rc -ne 0 ]]; then
        echo "FAILED $name (exit $rc) after ${runs:-?} runs; log: $log"
        grep -E "^(==[0-9]+==ERROR|SUMMARY|fuzz check failed|.*runtime error)" "$log" | head -5 | sed 's/^/    /'
        for a in "$SCRATCH/artifacts/$name-"*; do echo "    reproducer: $a (run: $target $a)"; done
        return 1
    fi
    echo "ok $name: ${runs:-?} runs in ${SECONDS_EACH} s, $(ls "$found" | wc -l) new inputs"
    [[ $MODE == long ]] && merge_into_tree "$target" "$name" "$found"
    return 0
}

# The tree keeps its hand-made seeds (named for what they are) and a small set of found inputs (named
# by their SHA-1): the fewest inputs of at most 2 KB that reach all the code the old set and the new
# finds reach (-set_cover_merge=1).
merge_into_tree() {
    local target=$1 name=$2 found=$3
    local seeds=$CORPUS/$name stage=$SCRATCH/stage/$name merged=$SCRATCH/merged/$name
    mkdir -p "$stage" "$merged"
    find "$seeds" "$found" -maxdepth 1 -type f -size -2049c -exec cp -t "$stage" {} +
    if ! TMPDIR=$SCRATCH "$target" -set_cover_merge=1 "$merged" "$stage" >"$SCRATCH/$name.merge.log" 2>&1; then
        echo "    merge into $seeds failed: $SCRATCH/$name.merge.log"
        return 0
    fi
    local handmade f
    handmade=$(find "$seeds" -regextype posix-extended -maxdepth 1 -type f ! -regex '.*/[0-9a-f]{40}' -exec sha1sum {} + | cut -c1-40)
    find "$seeds" -regextype posix-extended -maxdepth 1 -type f -regex '.*/[0-9a-f]{40}' -delete
    for f in "$merged"/*; do
        grep -qx "$(basename "$f")" <<<"$handmade" || cp "$f" "$seeds/"
    done
    echo "    $name: $(ls "$seeds" | wc -l) inputs in the tree corpus"
}
export -f run_one merge_into_tree
export SCRATCH CORPUS MODE SECONDS_EACH

echo "run_fuzz $MODE: ${#targets[@]} targets, ${SECONDS_EACH} s each, scratch $SCRATCH"
failed=0
printf '%s\n' "${targets[@]}" | xargs -P "$PARALLEL" -I{} bash -c 'run_one "$@"' _ {} || failed=1

if [[ $MODE != short ]]; then
    size=$(du -sk --apparent-size "$CORPUS" | cut -f1)
    echo "corpus: ${size} KB in $CORPUS"
    [[ $size -gt 2048 ]] && echo "run_fuzz: the corpus is above 2 MB; trim it (-merge=1 into an empty folder)" >&2
fi
if [[ $failed -ne 0 ]]; then
    echo "run_fuzz: a fuzz target failed; the reproducers are kept in $SCRATCH/artifacts" >&2
    exit 1
fi
rm -rf "$SCRATCH"
exit 0
