#!/usr/bin/env bash
# Runs every benchmark program in the given folder. Each program also writes its results as JSON;
# a benchmark that reported an error (skipped with one, or counted round trips that went wrong in its
# "errors" counter) is named at the end, and the script then fails: no error goes unseen among the
# figures. Every program runs, whatever an earlier one reported. Arguments after the folder go to
# every program (--benchmark_filter=FrontDesk, say).
set -uo pipefail
dir=${1:?benchmark folder}
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
for b in "$dir"/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo "== $name"
  if ! "$b" --benchmark_counters_tabular=true --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@"; then
    echo "$name: the program failed" >&2
    failed=1
  fi
done
python3 - "$out" <<'EOF' || failed=1
import json, pathlib, sys
bad = []
for f in sorted(pathlib.Path(sys.argv[1]).glob('*.json')):
    text = f.read_text()
    if not text.strip():
        continue  # a filter that matched none of the program's benchmarks
    try:
        runs = json.loads(text).get('benchmarks', [])
    except ValueError as e:
        bad.append(f'{f.stem}: its results cannot be read ({e})')
        continue
    for r in runs:
        if r.get('error_occurred'):
            bad.append(f"{f.stem} {r.get('name')}: {r.get('error_message', 'error')}")
        elif r.get('errors', 0) > 0:
            bad.append(f"{f.stem} {r.get('name')}: {int(r['errors'])} errors")
if bad:
    print('Benchmarks with errors:', file=sys.stderr)
    for line in bad:
        print('  ' + line, file=sys.stderr)
    sys.exit(1)
EOF
exit $failed
