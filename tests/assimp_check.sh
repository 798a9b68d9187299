#!/usr/bin/env bash
# Loads converted dumps that hold short and empty blocks, and the shipped
# examples, with assimp's validating importer: any validation error fails.
# Usage: tests/assimp_check.sh PATH-TO-dump2obj
set -euo pipefail
program=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cp "$source_dir"/examples/*.txt "$scratch"/
# Objects of lines or points alone, next to each other and after faces; empty blocks among them.
printf 'P 2 0 0 0 0 0 1 0 0 1 0\nQ 2 0 0 1 0 0 1 0 1 1 0\n' > "$scratch/lines.txt"
printf 'A 1 0 0 0 0 0\nB 0\nA 0\nB 1 1 1 1 1 1\n' > "$scratch/points.txt"
printf 'F 3 0 0 0 0 0 1 0 0 1 0 0 1 0 0 1\nF 2 0 0 0 0 0 1 1 1 1 1\nF 0\nF 1 2 2 2 0 0\nE 0\nF 4 0 0 0 0 0 1 0 0 1 0 1 1 0 1 1 0 1 0 0 1\n' \
    > "$scratch/mixed.txt"
# A block cut before its first complete entry, then one cut after it.
printf 'F 3 0 0 0 0 0 1 0 0 1 0 0 1 0 0 1\nC 3 1 2' > "$scratch/cut0.txt"
printf 'F 3 0 0 0 0 0 1 0 0 1 0 0 1 0 0 1\nC 3 1 2 3 4 5 6 7' > "$scratch/cut1.txt"

cd "$scratch"
status=0
for dump in *.txt; do
    "$program" "$dump" > /dev/null 2>&1 || true
    obj="${dump//./_}.obj"
    if ! assimp info "$obj" > "$obj.log" 2>&1 || grep -q "ERROR" "$obj.log"; then
        echo "assimp rejects the output of $dump:"
        grep -m5 "ERROR" "$obj.log" || tail -5 "$obj.log"
        status=1
    fi
done
((status == 0)) && echo "assimp loads every converted dump"
exit "$status"
