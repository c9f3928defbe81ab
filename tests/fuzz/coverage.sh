#!/usr/bin/env bash
# Coverage of src/ by a fuzz corpus: builds the two replay programs with
# clang's source-based coverage in build-cov/, replays CORPUS/wire and
# CORPUS/records through them (CORPUS: the committed corpus unless given) and
# prints llvm-cov's report for src/.
set -euo pipefail
cd "$(dirname "$0")/../.."
corpus=$(realpath "${1:-tests/fuzz/corpus}")
CC=clang CXX=clang++ cmake -S . -B build-cov -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" > /dev/null
cmake --build build-cov -j "$(nproc)" --target fuzz_wire_replay fuzz_records_replay > /dev/null
rm -f build-cov/*.profraw
for target in wire records; do
  LLVM_PROFILE_FILE="$PWD/build-cov/$target.profraw" \
    "build-cov/tests/fuzz/fuzz_${target}_replay" "$corpus/$target"
done
llvm-profdata merge -o build-cov/fuzz.profdata build-cov/wire.profraw build-cov/records.profraw
llvm-cov report build-cov/tests/fuzz/fuzz_wire_replay -object build-cov/tests/fuzz/fuzz_records_replay \
  -instr-profile=build-cov/fuzz.profdata "$PWD/src"
