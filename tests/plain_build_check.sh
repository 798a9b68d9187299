#!/usr/bin/env bash
# Holds the program built without vector paths (DUMP2OBJ_VECTOR_PATHS=OFF) to the program built
# with them: no SSSE3 instruction in the first, and on W1, W1 with glued numbers, an odd but
# valid dump, the odd forms of tests/old_processor_check.sh and the examples the same standard
# output and error, exit status and files, byte for byte.
# Usage: tests/plain_build_check.sh PLAIN-dump2obj VECTOR-dump2obj
set -euo pipefail
plain=$(realpath "$1")
vectors=$(realpath "$2")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# SSSE3's shuffle is the instruction every vector path uses.
shuffles() { objdump -d --no-show-raw-insn "$1" | grep -c pshufb || true; }
if (($(shuffles "$plain") > 0)); then
    echo "the program built without vector paths holds SSSE3 instructions"
    exit 1
fi
if (($(shuffles "$vectors") == 0)); then
    echo "the program built with vector paths holds none: nothing to compare"
    exit 1
fi

for generator in generate_dump generate_odd_dump; do
    g++ -O2 -std=c++20 -o "$scratch/$generator" "$source_dir/bench/$generator.cpp"
done
mkdir "$scratch/inputs"
"$scratch/generate_dump" "$scratch/inputs/w1.txt" 2000000 8 100
"$scratch/generate_dump" "$scratch/inputs/w1_glued.txt" 2000000 8 100 1000
"$scratch/generate_odd_dump" "$scratch/inputs/odd.txt" 30000000
cp "$source_dir"/examples/*.txt "$scratch/inputs/"
bash "$source_dir/tests/number_forms.sh" > "$scratch/inputs/forms.txt"

for way in plain vectors; do
    mkdir "$scratch/$way"
    cp "$scratch"/inputs/*.txt "$scratch/$way/"
    (
        cd "$scratch/$way"
        code=0
        "${!way}" *.txt > stdout.log 2> stderr.log || code=$?
        echo "$code" > status.log
        rm ./*.txt
    )
done
if ! diff -r "$scratch/plain" "$scratch/vectors" > "$scratch/difference"; then
    head -c 2000 "$scratch/difference"
    echo "built without vector paths the program does not do what it does with them"
    exit 1
fi
echo "built without vector paths the program gives the same files and texts"
