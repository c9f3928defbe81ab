#!/usr/bin/env bash
# Coverage of src/ by a fuzz corpus: builds the replay programs of every fuzz
# target with clang's source-based coverage in build-cov/, replays
# CORPUS/<target> through each (CORPUS: the committed corpus unless given) and
# prints llvm-cov's report for src/ over them all. JOBS: the build's parallel
# jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/../.."
corpus=$(realpath "${1:-tests/fuzz/corpus}")
targets=(wire records capture settings mqtt_json viewer)
CC=clang CXX=clang++ cmake -S . -B build-cov -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" > /dev/null
replays=()
for target in "${targets[@]}"; do replays+=("fuzz_${target}_replay"); done
cmake --build build-cov -j "${JOBS:-$(nproc)}" --target "${replays[@]}" > /dev/null
rm -f build-cov/*.profraw
objects=()
for target in "${targets[@]}"; do
  LLVM_PROFILE_FILE="$PWD/build-cov/$target.profraw" \
    "build-cov/tests/fuzz/fuzz_${target}_replay" "$corpus/$target"
  objects+=(${objects:+-object} "build-cov/tests/fuzz/fuzz_${target}_replay")
done
llvm-profdata merge -o build-cov/fuzz.profdata build-cov/*.profraw
llvm-cov report "${objects[@]}" -instr-profile=build-cov/fuzz.profdata "$PWD/src"
