#!/usr/bin/env bash
# Runs the program on an emulated x86-64 processor without SSSE3, where it must take its plain
# loops (src/util/vector_instructions.h), and holds everything it does there to a native run:
# standard output and error, exit status and every file, byte for byte.
# Usage: tests/old_processor_check.sh PATH-TO-dump2obj
set -euo pipefail
program=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# QEMU's basic 64-bit model has SSE3 but not SSSE3.
emulated=(qemu-x86_64 -cpu qemu64)

# The emulated processor must refuse an SSSE3 instruction, or the check would prove nothing.
cat > "$scratch/probe.cpp" <<'PROBE'
#include <immintrin.h>
[[gnu::target("ssse3")]] int shuffled(int x) {
    const __m128i v = _mm_set1_epi8(static_cast<char>(x));
    return _mm_cvtsi128_si32(_mm_shuffle_epi8(v, v));
}
int main(int argc, char**) { return shuffled(argc) == 0; }
PROBE
g++ -O2 -o "$scratch/probe" "$scratch/probe.cpp"
# A shell of its own reports the probe's end by signal, to nowhere.
if bash -c '"$@"; exit $?' probe "${emulated[@]}" "$scratch/probe" 2> /dev/null; then
    echo "the emulated processor runs SSSE3 instructions: nothing to check"
    exit 1
fi

mkdir "$scratch/inputs"
cp "$source_dir"/examples/*.txt "$scratch/inputs/"
bash "$source_dir/tests/number_forms.sh" > "$scratch/inputs/forms.txt"
# Many blocks of entries as a converter usually meets them.
awk 'BEGIN { srand(7); for (b = 0; b < 2000; ++b) { print "Part." b % 13, 8;
       for (i = 0; i < 8; ++i) printf "%.6f %.6f %.6f %.6f %.6f\n", 200 * rand() - 100,
           200 * rand() - 100, 200 * rand() - 100, rand(), rand() } }' > "$scratch/inputs/blocks.txt"

status=0
for way in native emulated; do
    mkdir "$scratch/$way"
    cp "$scratch"/inputs/*.txt "$scratch/$way/"
    (
        cd "$scratch/$way"
        run=("$program")
        [[ $way == emulated ]] && run=("${emulated[@]}" "$program")
        code=0
        "${run[@]}" *.txt > stdout.log 2> stderr.log || code=$?
        echo "$code" > status.log
    )
done
if ! diff -r "$scratch/native" "$scratch/emulated"; then
    echo "without SSSE3 the program does not do what it does with it"
    status=1
fi
((status == 0)) && echo "without SSSE3 the program gives the same files and texts"
exit "$status"
