#!/bin/sh
# Benchmark of vordex-pack (not a test): compressed sizes on the contents of
# the shared fixtures against the sizes the original encoders reached and
# against zip -9 (deflate, for scale), and the throughput on text, one large
# file and many small ones.
#
#   bench/pack/pack_bench.sh BUILD_DIR [TEXT_FILE]
#
# Without TEXT_FILE, 20 MB of text are made from the C headers of this system.
# The small files are 800 pieces of 5 KB of the same text. Every figure is
# the default setting; "1 thread" repeats the small files with -T 1.
set -eu
build=${1:?usage: pack_bench.sh BUILD_DIR [TEXT_FILE]}
pack="$build/vordex-pack"
here=$(cd "$(dirname "$0")" && pwd)
fixtures="$here/../../../shared/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size_of() { unzip -v "$1" "$2" | awk 'NR==4 {print $3}'; }
method_of() { unzip -v "$1" "$2" | awk 'NR==4 {print $2}'; }
percent() { awk "BEGIN{printf \"%.1f%%\", 100*$1/$2}"; }

printf '%-12s %7s %-8s %8s %8s %7s %8s %7s %7s\n' entry size method original implode "" shrink "" "zip -9"
for archive in "$fixtures"/*.zip "$fixtures"/*.ZIP; do
  mkdir -p "$work/in"
  unzip -qo "$archive" -d "$work/in"
  for name in $(unzip -Z1 "$archive"); do
    original=$(size_of "$archive" "$name")
    method=$(method_of "$archive" "$name")
    "$pack" -q -m implode -o "$work/i.exe" "$work/in/$name"
    "$pack" -q -m shrink -o "$work/s.exe" "$work/in/$name"
    (cd "$work/in" && zip -q -9 "$work/d.zip" "$name")
    key=$(printf '%s' "$work/in/$name" | sed 's|^/||')
    imploded=$(size_of "$work/i.exe" "$key")
    shrunk=$(size_of "$work/s.exe" "$key")
    deflated=$(size_of "$work/d.zip" "$name")
    printf '%-12s %7s %-8s %8s %8s %7s %8s %7s %7s\n' "$name" "$(wc -c <"$work/in/$name")" "$method" \
      "$original" "$imploded" "$(percent "$imploded" "$original")" \
      "$shrunk" "$(percent "$shrunk" "$original")" "$deflated"
    rm -f "$work/i.exe" "$work/s.exe" "$work/d.zip"
  done
  rm -rf "$work/in"
done
echo "(percentages of the original's size; its method is the one to beat: imploded entries with"
echo " implode, shrunk ones with shrink)"
echo

text=${2:-}
if [ -z "$text" ]; then
  text="$work/text"
  find /usr/include -name '*.h' -type f | sort | xargs cat 2>/dev/null | head -c 20000000 >"$text" || true
fi
mkdir -p "$work/small"
head -c 4096000 "$text" | split -b 5120 -a 3 -d - "$work/small/f"

# Wall time of a run, best of three: the figure is the program's, not the
# machine's other work.
timed() {
  best=
  for run in 1 2 3; do
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    best=$(awk "BEGIN{t=$end-$start; b=\"$best\"; print (b == \"\" || t < b) ? t : b}")
  done
  echo "$best"
}
report() {  # label bytes seconds output
  awk "BEGIN{printf \"%-34s %9d bytes in %5.2f s: %6.1f MB/s, file %d bytes\n\", \"$1\", $2, $3, $2/1e6/$3, $4}"
}

bytes=$(wc -c <"$text")
for method in implode best shrink; do
  t=$(timed "$pack" -q -m "$method" -o "$work/t.exe" "$text")
  report "-m $method, one file of text" "$bytes" "$t" "$(wc -c <"$work/t.exe")"
done
small=$(cat "$work/small"/* | wc -c)
for method in implode best; do
  t=$(timed "$pack" -q -m "$method" -o "$work/t.exe" -r "$work/small")
  report "-m $method, 800 files of 5 KB" "$small" "$t" "$(wc -c <"$work/t.exe")"
  t=$(timed "$pack" -q -T 1 -m "$method" -o "$work/t.exe" -r "$work/small")
  report "-m $method, 800 files, 1 thread" "$small" "$t" "$(wc -c <"$work/t.exe")"
done
t=$(timed zip -q -9 -j "$work/t.zip" "$text")
report "zip -9, one file of text" "$bytes" "$t" "$(wc -c <"$work/t.zip")"
rm -f "$work/t.zip"
