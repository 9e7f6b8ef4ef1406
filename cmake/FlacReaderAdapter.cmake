# The framework's FLAC reader (JUCE 7.0.5) scales each decoded sample to 32 bits with a
# left shift of the signed value, which C++17 leaves undefined for a negative sample:
# every FLAC file with a negative sample in it trips UndefinedBehaviorSanitizer in the
# sanitizer build and the fuzzer. The shared code compiles an adapted copy of the reader
# that shifts the sample's bits as unsigned, which gives the same bits without relying
# on the compiler.
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkSourceAdapter.cmake)

function(vorra_adapt_flac_reader shared_target)
    set(module_dir "${JUCE_MODULES_DIR}/juce_audio_formats")
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/flac-reader")

    set(reader "${module_dir}/codecs/juce_FlacAudioFormat.cpp")
    file(READ "${reader}" source)
    vorra_replace_framework_snippet(source "${reader}"
        "dest[j] = src[j] << bitsToShift;"
        "dest[j] = (int) ((uint32) src[j] << bitsToShift);")
    vorra_report_adaptation("FLAC reader shifts samples as unsigned" "${reader}")
    vorra_write_adapted_source("${out_dir}/juce_FlacAudioFormat.cpp" "${source}" "${reader}")

    vorra_compile_adapted_module(${shared_target} "${module_dir}" "${out_dir}" codecs/juce_FlacAudioFormat.cpp)
endfunction()
