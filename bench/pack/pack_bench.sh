#!/bin/sh
# Benchmark of vordex-pack (not a test): compressed sizes on the contents of
# the shared fixtures against the sizes the original encoders reached and
# against zip -9 (deflate, for scale), and the -m implode throughput on text.
#
#   bench/pack/pack_bench.sh BUILD_DIR [TEXT_FILE]
#
# Without TEXT_FILE, 20 MB of text are made from the C headers of this system.
set -eu
build=${1:?usage: pack_bench.sh BUILD_DIR [TEXT_FILE]}
pack="$build/vordex-pack"
here=$(cd "$(dirname "$0")" && pwd)
fixtures="$here/../../../shared/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

size_of() { unzip -v "$1" "$2" | awk 'NR==4 {print $3}'; }

printf '%-12s %8s %9s %9s %9s %9s %9s %9s\n' entry size original implode "(ratio)" shrink "(ratio)" "zip -9"
for archive in "$fixtures"/*.zip "$fixtures"/*.ZIP; do
  mkdir -p "$work/in"
  unzip -qo "$archive" -d "$work/in"
  for name in $(unzip -Z1 "$archive"); do
    original=$(size_of "$archive" "$name")
    "$pack" -q -m implode -o "$work/i.exe" "$work/in/$name"
    "$pack" -q -m shrink -o "$work/s.exe" "$work/in/$name"
    (cd "$work/in" && zip -q -9 "$work/d.zip" "$name")
    key=$(printf '%s' "$work/in/$name" | sed 's|^/||')
    imploded=$(size_of "$work/i.exe" "$key")
    shrunk=$(size_of "$work/s.exe" "$key")
    deflated=$(size_of "$work/d.zip" "$name")
    printf '%-12s %8s %9s %9s %8s%% %9s %8s%% %9s\n' "$name" "$(wc -c <"$work/in/$name")" "$original" \
      "$imploded" "$(awk "BEGIN{printf \"%.1f\", 100*$imploded/$original}")" \
      "$shrunk" "$(awk "BEGIN{printf \"%.1f\", 100*$shrunk/$original}")" "$deflated"
    rm -f "$work/i.exe" "$work/s.exe" "$work/d.zip"
  done
  rm -rf "$work/in"
done

text=${2:-}
if [ -z "$text" ]; then
  text="$work/text"
  find /usr/include -name '*.h' -type f | sort | xargs cat 2>/dev/null | head -c 20000000 >"$text" || true
fi
bytes=$(wc -c <"$text")
for method in implode best shrink; do
  start=$(date +%s.%N)
  "$pack" -q -m "$method" -o "$work/t.exe" "$text"
  end=$(date +%s.%N)
  packed=$(wc -c <"$work/t.exe")
  awk "BEGIN{printf \"-m %-8s %d bytes of text in %.2f s: %.1f MB/s, file %d bytes\n\", \"$method\", $bytes, $end-$start, $bytes/1e6/($end-$start), $packed}"
done
start=$(date +%s.%N)
zip -q -9 -j "$work/t.zip" "$text"
end=$(date +%s.%N)
awk "BEGIN{printf \"zip -9      %d bytes of text in %.2f s: %.1f MB/s, file %d bytes\n\", $bytes, $end-$start, $bytes/1e6/($end-$start), $(wc -c <"$work/t.zip")}"
