#!/bin/sh
# Benchmark of vordex-pack (not a test): compressed sizes on the contents of
# the real-world fixtures (the folder BUILD_DIR was configured with) against
# the sizes the original encoders reached and against zip -9 (deflate, for
# scale); sizes on the shaped samples (bitmaps with long runs and repeating
# rows, a program and a disk image, made by make_shaped_data) against zip -9;
# and the throughput on text, one large file and many small ones.
#
#   bench/pack/pack_bench.sh BUILD_DIR [TEXT_FILE]
#
# Without TEXT_FILE, 20 MB of text are made from the C headers of this system.
# The small files are 800 pieces of 5 KB of the same text. Every figure is
# the default setting; "1 thread" repeats the small files with -T 1.
set -eu
build=${1:?usage: pack_bench.sh BUILD_DIR [TEXT_FILE]}
pack="$build/vordex-pack"
fixtures=$("$(dirname "$0")/../../scripts/fixtures-dir" "$build")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size_of() { unzip -v "$1" "$2" | awk 'NR==4 {print $3}'; }
method_of() { unzip -v "$1" "$2" | awk 'NR==4 {print $2}'; }
percent() { awk "BEGIN{printf \"%.1f%%\", 100*$1/$2}"; }

[ -n "$fixtures" ] ||
  echo "no real-world fixtures (VORDEX_FIXTURES_DIR): no size comparison" >&2
printf '%-12s %7s %-8s %8s %8s %7s %8s %7s %7s\n' entry size method original implode "" shrink "" "zip -9"
# Totals over the entries the original imploded and over those it shrank.
i_ours=0 i_theirs=0 s_ours=0 s_theirs=0
for archive in ${fixtures:+"$fixtures"/*.zip "$fixtures"/*.ZIP}; do
  [ -f "$archive" ] || continue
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
    case $method in
      Implode) i_ours=$((i_ours + imploded)) i_theirs=$((i_theirs + original)) ;;
      Shrunk) s_ours=$((s_ours + shrunk)) s_theirs=$((s_theirs + original)) ;;
    esac
    rm -f "$work/i.exe" "$work/s.exe" "$work/d.zip"
  done
  rm -rf "$work/in"
done
echo "(percentages of the original's size; its method is the one to beat: imploded entries with"
echo " implode, shrunk ones with shrink)"
if [ "$i_theirs" -gt 0 ] && [ "$s_theirs" -gt 0 ]; then
  echo "in total: implode $i_ours of $i_theirs bytes imploded by the original ($(percent "$i_ours" "$i_theirs")),"
  echo "          shrink $s_ours of $s_theirs bytes shrunk by the original ($(percent "$s_ours" "$s_theirs"))"
fi
echo

# The shaped samples, against zip -9; "best" is the default -m best.
mkdir -p "$work/shaped"
if [ -x "$build/tests/support/make_shaped_data" ]; then
  "$build/tests/support/make_shaped_data" "$work/shaped"
else
  echo "no make_shaped_data in $build (built with the tests): no shaped samples" >&2
fi
ratio() { awk "BEGIN{printf \"%.2f\", $1/$2}"; }
printf '%-12s %7s %7s %8s %6s %8s %6s %8s\n' sample size "zip -9" implode "x zip" shrink "x zip" best
for path in "$work/shaped"/*; do
  [ -f "$path" ] || continue
  name=$(basename "$path")
  "$pack" -q -m implode -o "$work/i.exe" "$path"
  "$pack" -q -m shrink -o "$work/s.exe" "$path"
  "$pack" -q -o "$work/b.exe" "$path"
  (cd "$work/shaped" && zip -q -9 "$work/d.zip" "$name")
  key=$(printf '%s' "$path" | sed 's|^/||')
  imploded=$(size_of "$work/i.exe" "$key")
  shrunk=$(size_of "$work/s.exe" "$key")
  deflated=$(size_of "$work/d.zip" "$name")
  printf '%-12s %7s %7s %8s %6s %8s %6s %8s\n' "$name" "$(wc -c <"$path")" "$deflated" \
    "$imploded" "$(ratio "$imploded" "$deflated")" "$shrunk" "$(ratio "$shrunk" "$deflated")" \
    "$(size_of "$work/b.exe" "$key")"
  rm -f "$work/i.exe" "$work/s.exe" "$work/b.exe" "$work/d.zip"
done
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
