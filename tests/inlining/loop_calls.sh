# Every stage is inlined into each build of the sample loop, so that all of it is
# compiled for that build's instruction set: an out-of-line copy of a function that
# takes or returns an eight-lane vector, built for the plain instruction set and called
# from an AVX build, takes the vector from the wrong place (FloatVectors.h). This
# disassembles the object holding the four builds and fails on any call they make
# outside a short list, naming the caller and the callee.
#   loop_calls.sh SampleLoop.cpp.o
set -eu
object=$1
# The library's sines and cosines (for arguments of 16 and beyond) and fused
# multiply-adds, the memory copies, the sanitizers' hooks, and the standard library's
# templates (the random generator, searches over floats) where no vector type is in
# their signature.
allowed='^(sinf|cosf|fmaf|fma|memcpy|memset|memmove|__cpu_indicator_init|__clang_call_terminate|__asan_.*|__ubsan_.*|__sanitizer_.*|__tsan_.*)$'
standard='^_ZN?K?St'

calls=$(objdump -dr --no-show-raw-insn "$object" | awk '
    /^[0-9a-f]+ <.*>:$/ { fn = $2 }
    /R_X86_64_(PLT32|PC32)/ && previous ~ /(call|jmp)/ && fn ~ /render(Baseline|Avx|Avx2|Avx512)/ {
        target = $NF; sub(/[-+]0x[0-9a-f]+$/, "", target)
        if (target !~ /^\.text/) print fn, target
    }
    { previous = $0 }' | sort -u)
[ -n "$calls" ] || { echo "FAIL: no calls found in the sample loop's builds: has the object moved?"; exit 1; }

bad=$(echo "$calls" | while read -r caller callee; do
    if echo "$callee" | grep -Eq "$allowed"; then continue; fi
    if echo "$callee" | grep -Eq "$standard" && ! echo "$callee" | c++filt | grep -q '__vector'; then continue; fi
    echo "$caller $callee"
done)
if [ -n "$bad" ]; then
    echo "$bad" | while read -r caller callee; do
        echo "FAIL: $(echo "$caller" | tr -d '<>:' | c++filt | sed 's/(.*//') calls $(echo "$callee" | c++filt) out of line"
    done
    exit 1
fi
echo "calls out of the builds: $(echo "$calls" | awk '{print $2}' | sort -u | c++filt | sed 's/(.*//' | tr '\n' ' ')"
echo PASS
