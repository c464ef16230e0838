#!/usr/bin/env bash
# The recipes of docs/cluster.md on the example stations: a job array
# simulated task by task (scripts/array-task, chunks of 3) with its
# summaries merged (scripts/merge-summaries), and GNU parallel with one
# process per station, both against a serial run: same files, same bytes
# (the report's date line aside), same summary.
set -euo pipefail
src="$1"; build="$2"
work="$(mktemp -d "$build/cluster-test.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
: > list.txt
for k in 1 2; do
  for ex in plain historical zeroflow regional; do
    cp "$src/examples/$ex/$ex.txt" .
    sed "1s/.*/STATION  Study copy $k of $ex/" "$src/examples/$ex/$ex.spc" > "$ex-$k.spc"
    echo "$ex-$k.spc" >> list.txt
  done
done
undated() { sed -E 's/^ {34}[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4} {6}$/<date>/' "$1"; }
same_dirs() {  # same_dirs A B: the same output files with the same contents
  local a="$1" b="$2" f
  diff <(cd "$a" && ls *.out *.csv | sort) <(cd "$b" && ls *.out *.csv | sort)
  for f in $(cd "$a" && ls *.out *.csv); do
    diff <(undated "$a/$f") <(undated "$b/$f") > /dev/null || { echo "differs: $f"; exit 1; }
  done
}

# Serial reference.
cp list.txt serial.cmd
"$build/morvelan" --keep-going --jobs 1 --out-dir serial --summary serial.tsv serial.cmd > /dev/null 2>&1

# Job array: 8 stations in chunks of 3 are tasks 1..3.
for t in 1 2 3; do
  TASK_ID=$t MORVELAN="$build/morvelan" bash "$src/scripts/array-task" list.txt array 3 2> /dev/null
done
bash "$src/scripts/merge-summaries" merged.tsv array/summary-1.tsv array/summary-2.tsv array/summary-3.tsv
cmp serial.tsv merged.tsv
same_dirs serial array
echo "job array: 3 tasks, $(($(wc -l < merged.tsv) - 1)) stations, summary and files identical"

# GNU parallel: one process per station into one directory.
if command -v parallel > /dev/null; then
  parallel --will-cite -j 4 "$build/morvelan" --out-dir gnu {} :::: list.txt > /dev/null 2>&1
  same_dirs serial gnu
  echo "GNU parallel: files identical"
else
  echo "GNU parallel not installed: that recipe is not checked here"
fi
