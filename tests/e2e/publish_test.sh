#!/bin/bash
# Published outputs under faults, whole programs:
#   publish_test.sh SOURCE_DIR BINARY_DIR SCENARIO
# SCENARIO is one of
#   signals       a --jobs 4 batch ended by SIGINT, SIGTERM and SIGKILL at
#                 several moments: every final file equals the one of a
#                 complete run, and SIGINT/SIGTERM leave no temporary
#   concurrent    eight processes write stations of the same stems into one
#                 folder: every number holds one station's .out, .csv, .json
#   summary       the summary on a read-only and on a full tmpfs, an existing
#                 and a missing folder: the reason on standard error, never a
#                 cut file under the summary's name
#   import-faults morvelan-import on a FIFO, /dev/zero, a line without end, a
#                 read error, a byte-order mark, a file-size limit, a
#                 read-only and a full tmpfs, and with a umask
#   import-signals SIGINT and SIGTERM during a large import: nothing placed,
#                 or every file with SITES.cmd; never a temporary
#   command-file  a command file whose read fails ends the run with the cause
# Mounting a tmpfs needs root (CAP_SYS_ADMIN): without it those cases are
# skipped with a message (the file-size limit covers the same write path).
set -u
src=$(realpath "$1") bin=$(realpath "$2") scenario=$3
morvelan=$bin/morvelan importer=$bin/morvelan-import
work=$(mktemp -d)
mounts=()
cleanup() {
  for m in "${mounts[@]}"; do umount "$m" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect_in() {  # expect_in FILE TEXT WHAT
  grep -qF -- "$2" "$1" || fail "$3: '$2' not in $(basename "$1"): $(head -c 600 "$1")"
}
# compare_with REF_DIR DIR: prints the number of final .out, .csv and .json
# files of DIR, then the names of those that differ from REF_DIR's (the
# report's date line aside).
compare_with() {
  python3 - "$1" "$2" <<'EOF'
import os, re, sys
ref, run = sys.argv[1:]
date = re.compile(rb"^ *[A-Z][a-z][a-z] [A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] [0-9]{4} *$")
def text(p):
    with open(p, "rb") as f:
        lines = f.read().split(b"\n")
    return [l for l in lines if not date.match(l)] if p.endswith(".out") else lines
names = [n for n in os.listdir(run) if n.endswith((".out", ".csv", ".json")) and not n.startswith(".")]
print(len(names))
for n in names:
    if not os.path.exists(os.path.join(ref, n)) or text(os.path.join(ref, n)) != text(os.path.join(run, n)):
        print(n)
EOF
}
temporaries() { find "$1" -name '.*.part' | wc -l; }
# mount_tmpfs DIR OPTIONS: true when mounted.
mount_tmpfs() {
  mkdir -p "$1"
  [ "$(id -u)" = 0 ] && mount -t tmpfs -o "$2" tmpfs "$1" 2>/dev/null || return 1
  mounts+=("$1")
}

scenario_signals() {
  python3 "$src/bench/make_workload.py" "$work/base" 300 >/dev/null
  for f in "$work"/base/*.spc; do grep -q '^CSV' "$f" || echo "CSV YES" >>"$f"; done
  cp -r "$work/base" "$work/ref"
  (cd "$work/ref" && "$morvelan" --jobs 4 --json batch.cmd >/dev/null 2>&1)
  local complete
  complete=$(ls "$work/ref" | grep -cE '\.(out|csv|json)$')
  [ "$complete" -eq 900 ] || fail "the complete run wrote $complete files, not 900"
  local interrupted=0
  for sig in INT TERM KILL; do
    for moment in 0.05 0.25 0.6; do
      local d=$work/run-$sig-$moment
      cp -r "$work/base" "$d"
      (cd "$d" && exec "$morvelan" --jobs 4 --json --summary summary.tsv batch.cmd >/dev/null 2>&1) &
      local pid=$!
      sleep "$moment"
      kill -s "$sig" "$pid" 2>/dev/null
      wait "$pid"
      local status=$?
      local result n
      result=$(compare_with "$work/ref" "$d")
      n=$(echo "$result" | head -1)
      [ "$(echo "$result" | wc -l)" -eq 1 ] ||
        fail "SIG$sig at $moment s: final files that differ from the complete run: $(echo "$result" | tail -n +2 | head -5)"
      [ "$n" -lt "$complete" ] && interrupted=$((interrupted + 1))
      echo "SIG$sig at $moment s: $n of $complete files, exit status $status"
      if [ "$sig" != KILL ]; then
        [ "$(temporaries "$d")" -eq 0 ] || fail "SIG$sig at $moment s left temporaries: $(find "$d" -name '.*.part' | head -3)"
        if [ "$n" -lt "$complete" ]; then
          local want=$((128 + $(kill -l "$sig")))
          [ "$status" -eq "$want" ] || fail "SIGINT at $moment s: exit status $status, not $want"
        fi
      fi
      # The summary is published at the end only: never under its name here
      # unless the run completed.
      [ ! -e "$d/summary.tsv" ] || [ "$n" -eq "$complete" ] || fail "SIGINT at $moment s: a summary of a cut run"
    done
  done
  [ "$interrupted" -ge 6 ] || fail "only $interrupted of the nine runs were cut before the end (the test shows nothing)"
}

scenario_concurrent() {
  # Process p's stations: stems a, b, c; the station name says whose it is,
  # and every process has its own flows.
  for p in 1 2 3 4 5 6 7 8; do
    mkdir -p "$work/in$p"
    : >"$work/in$p/batch.cmd"
    for s in a b c; do
      awk -v p=$p '/^Q /{ $3 = $3 * (1 + p / 100) } { print }' "$src/examples/plain/plain.txt" >"$work/in$p/$s.txt"
      sed -e "s/^STATION.*/STATION proc $p stem $s/" -e "s/^I .*/I $s.txt/" "$src/examples/plain/plain.spc" >"$work/in$p/$s.spc"
      grep -q '^CSV' "$work/in$p/$s.spc" || echo "CSV YES" >>"$work/in$p/$s.spc"
      echo "$s.spc" >>"$work/in$p/batch.cmd"
    done
  done
  for p in 1 2 3 4 5 6 7 8; do
    (cd "$work/in$p" && exec "$morvelan" --json --out-dir "$work/out" batch.cmd >/dev/null 2>"$work/err$p") &
  done
  wait
  for s in a b c; do
    local owners=""
    for k in "" 1 2 3 4 5 6 7; do
      local who=""
      for ext in out csv json; do
        local f=$work/out/$s$k.$ext
        if [ ! -e "$f" ]; then
          fail "$s$k.$ext missing"
          continue
        fi
        local w
        w=$(grep -o "proc [0-9] stem $s" "$f" | sort -u)
        [ "$(echo "$w" | wc -l)" -eq 1 ] || fail "$s$k.$ext names several stations: $w"
        [ -z "$who" ] && who=$w
        [ "$w" = "$who" ] || fail "$s$k.$ext is of '$w', $s$k.out of '$who'"
      done
      owners="$owners$who;"
    done
    [ "$(echo "$owners" | tr ';' '\n' | grep -c .)" -eq 8 ] || fail "stem $s: not eight sets: $owners"
    [ "$(echo "$owners" | tr ';' '\n' | sort -u | grep -c .)" -eq 8 ] || fail "stem $s: a process twice: $owners"
    [ ! -e "$work/out/${s}8.out" ] || fail "stem $s: a ninth set"
  done
  [ "$(temporaries "$work/out")" -eq 0 ] || fail "temporaries left"
}

scenario_summary() {
  mkdir -p "$work/st"
  cp "$src"/examples/plain/plain.* "$src"/examples/historical/historical.* "$work/st/"
  printf 'plain.spc\nhistorical.spc\n' >"$work/st/two.cmd"
  local run="$morvelan --out-dir $work/st/out two.cmd"
  # An existing summary and a missing folder: named with the reason.
  echo "old" >"$work/st/old.tsv"
  (cd "$work/st" && $run --summary "$work/st/old.tsv" >console.txt 2>err.txt)
  [ $? -eq 1 ] || fail "existing summary: status not 1"
  expect_in "$work/st/err.txt" "cannot create the summary file $work/st/old.tsv: it exists already" "existing summary"
  [ "$(cat "$work/st/old.tsv")" = old ] || fail "existing summary replaced"
  (cd "$work/st" && $run --summary "$work/st/none/s.tsv" >console.txt 2>err.txt)
  expect_in "$work/st/err.txt" "cannot create the summary file $work/st/none/s.tsv: No such file or directory" "missing folder"
  expect_in "$work/st/console.txt" "Cannot create the summary file $work/st/none/s.tsv: No such file or directory" "missing folder"
  # A complete run: the header and one whole line per station.
  (cd "$work/st" && rm -rf out && $run --summary "$work/st/sum.tsv" >/dev/null 2>&1) || fail "summary run failed"
  [ "$(wc -l <"$work/st/sum.tsv")" -eq 3 ] || fail "summary of a complete run: $(wc -l <"$work/st/sum.tsv") lines"
  if mount_tmpfs "$work/ro" "ro,size=64k"; then
    (cd "$work/st" && rm -rf out && $run --summary "$work/ro/s.tsv" >console.txt 2>err.txt)
    [ $? -eq 1 ] || fail "read-only summary: status not 1"
    expect_in "$work/st/err.txt" "cannot create the summary file $work/ro/s.tsv: Read-only file system" "read-only"
  else
    echo "skipped: read-only tmpfs (mounting needs root)"
  fi
  if mount_tmpfs "$work/full" "size=8k"; then
    # Room for the header (2 KB), not for a station's line as well.
    head -c 5000 /dev/zero >"$work/full/filler"
    (cd "$work/st" && rm -rf out && $run --summary "$work/full/s.tsv" >console.txt 2>err.txt)
    [ $? -eq 1 ] || fail "full summary: status not 1"
    expect_in "$work/st/err.txt" "error writing the summary file $work/full/s.tsv: No space left on device" "full"
    [ ! -e "$work/full/s.tsv" ] || fail "a summary on a full disk appeared: $(wc -c <"$work/full/s.tsv") bytes"
    [ "$(temporaries "$work/full")" -eq 0 ] || fail "full summary: temporary left"
    # The stations' own files are written all the same.
    [ -e "$work/st/out/plain.out" ] && [ -e "$work/st/out/historical.out" ] || fail "full summary: reports missing"
  else
    echo "skipped: full tmpfs (mounting needs root)"
  fi
}

import_dir_is_empty() {  # import_dir_is_empty DIR WHAT
  [ ! -d "$1" ] || [ -z "$(ls -A "$1")" ] || fail "$2: files left in the output folder: $(ls -A "$1" | head -5 | tr '\n' ' ')"
}

scenario_import_faults() {
  local d=$work/imp rdb=$src/tests/nwis/data/03335500_wabash_lafayette_in.rdb
  mkdir -p "$d"
  cd "$d" || return
  # Inputs that are not a regular file are refused at once, never read.
  mkfifo fifo.rdb
  ln -s /dev/zero zero.rdb
  head -c 200000 /dev/zero | tr '\0' 'x' >long.rdb
  ln -s /proc/self/mem mem.rdb
  local cases=(
    "fifo.rdb|fifo.rdb: is a FIFO (named pipe), not a regular file"
    "zero.rdb|zero.rdb: is a character device, not a regular file"
    "long.rdb|long.rdb:1: the line is longer than 65536 bytes"
    "mem.rdb|mem.rdb:1: read error: Input/output error"
    ".|.: is a directory, not a regular file"
  )
  for c in "${cases[@]}"; do
    local input=${c%%|*} message=${c#*|}
    timeout 20 "$importer" --out-dir out "$input" >stdout.txt 2>stderr.txt
    local status=$?
    [ "$status" -eq 1 ] || fail "$input: status $status (124: it waited)"
    expect_in stderr.txt "morvelan-import: error: $message" "$input"
    import_dir_is_empty out "$input"
  done
  # A byte-order mark: the same import as without it.
  mkdir with-bom
  { printf '\xef\xbb\xbf'; cat "$rdb"; } >"with-bom/$(basename "$rdb")"
  "$importer" --out-dir plain "$rdb" >/dev/null 2>&1 || fail "plain import failed"
  "$importer" --out-dir bom "with-bom/$(basename "$rdb")" >/dev/null 2>&1 || fail "import with a byte-order mark failed"
  diff -r plain bom >/dev/null || fail "a byte-order mark changes the import"
  # The umask's modes.
  (umask 027 && "$importer" --out-dir masked "$rdb" >/dev/null 2>&1)
  for f in masked/*; do
    [ "$(stat -c %a "$f")" = 640 ] || fail "umask 027: $(basename "$f") has mode $(stat -c %a "$f")"
  done
  # A file-size limit below the data file (about 10 KB): nothing placed, no
  # temporary.
  (ulimit -f 4 && exec "$importer" --out-dir limited "$rdb" >stdout.txt 2>stderr.txt)
  [ $? -eq 1 ] || fail "ulimit -f: status not 1"
  expect_in stderr.txt "File too large" "ulimit -f"
  import_dir_is_empty limited "ulimit -f"
  for c in "ro|ro,size=64k|Read-only file system" "full|size=8k|No space left on device"; do
    local where=${c%%|*} rest=${c#*|}
    local options=${rest%%|*} reason=${rest#*|}
    if mount_tmpfs "$d/$where" "$options"; then
      "$importer" --out-dir "$where" "$rdb" >stdout.txt 2>stderr.txt
      [ $? -eq 1 ] || fail "$where tmpfs: status not 1"
      expect_in stderr.txt "$reason" "$where tmpfs import"
      import_dir_is_empty "$where" "$where tmpfs import"
    else
      echo "skipped: $where tmpfs (mounting needs root)"
    fi
  done
  cd / || return
}

scenario_import_signals() {
  # 3000 sites of 30 peaks each (about 8 MB): reading and writing take a
  # good part of a second.
  python3 - "$work/big.rdb" <<'EOF'
import sys
cols = ["agency_cd", "site_no", "peak_dt", "peak_tm", "peak_va", "peak_cd", "gage_ht", "gage_ht_cd",
        "year_last_pk", "ag_dt", "ag_tm", "ag_gage_ht", "ag_gage_ht_cd"]
with open(sys.argv[1], "w") as f:
    f.write("#\n# Sites in this file include:\n")
    for s in range(3000):
        f.write(f"#  USGS {10000000 + s} SYNTHETIC CREEK {s}\n")
    f.write("#\n" + "\t".join(cols) + "\n" + "\t".join(["5s", "15s", "10d", "6s", "8s", "33s", "8s", "27s", "4s",
                                                          "10d", "6s", "8s", "27s"]) + "\n")
    for s in range(3000):
        for y in range(1990, 2020):
            f.write(f"USGS\t{10000000 + s}\t{y}-03-15\t\t{1000 + (s * 7919 + y * 104729) % 5000}\t\t\t\t\t\t\t\t\n")
EOF
  local complete=6001 cut=0 whole=0
  for sig in INT TERM; do
    for moment in 0.02 0.1 0.2 0.3 0.5 0.8; do
      local d=$work/imp-$sig-$moment
      "$importer" --out-dir "$d" "$work/big.rdb" >/dev/null 2>&1 &
      local pid=$!
      sleep "$moment"
      kill -s "$sig" "$pid" 2>/dev/null
      wait "$pid"
      local n=0
      [ -d "$d" ] && n=$(ls -A "$d" | grep -vc '\.part$')
      [ "$(temporaries "$d" 2>/dev/null || echo 0)" -eq 0 ] 2>/dev/null || fail "SIG$sig at $moment s: temporaries left"
      if [ "$n" -eq 0 ]; then
        cut=$((cut + 1))
      elif [ "$n" -eq "$complete" ] && [ -e "$d/SITES.cmd" ] && [ "$(wc -l <"$d/SITES.cmd")" -eq 3000 ]; then
        whole=$((whole + 1))
      else
        fail "SIG$sig at $moment s: $n files placed (neither none nor all $complete with SITES.cmd)"
      fi
    done
  done
  echo "import-signals: $cut runs left nothing, $whole left every file"
  [ "$cut" -ge 2 ] || fail "no import was interrupted (the test shows nothing)"
}

scenario_command_file() {
  local d=$work/cmd
  mkdir -p "$d"
  ln -s /proc/self/mem "$d/bad.cmd"
  (cd "$d" && "$morvelan" bad.cmd >console.txt 2>err.txt </dev/null)
  [ $? -eq 1 ] || fail "a command file whose read fails: status not 1"
  expect_in "$d/console.txt" " Error reading command file bad.cmd, line 1: Input/output error" "command file"
}

case $scenario in
  signals) scenario_signals ;;
  concurrent) scenario_concurrent ;;
  summary) scenario_summary ;;
  import-faults) scenario_import_faults ;;
  import-signals) scenario_import_signals ;;
  command-file) scenario_command_file ;;
  *) echo "unknown scenario $scenario"; exit 2 ;;
esac
[ "$failures" -eq 0 ] && echo "$scenario: ok" && exit 0
echo "$scenario: $failures failures"
exit 1
