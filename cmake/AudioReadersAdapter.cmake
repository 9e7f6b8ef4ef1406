# Two of the framework's audio readers (JUCE 7.0.5) are compiled adapted, for the files
# the renderer is handed:
# - the FLAC reader scales each decoded sample to 32 bits with a left shift of the
#   signed value, which C++17 leaves undefined for a negative sample: every FLAC file
#   with a negative sample in it tripped UndefinedBehaviorSanitizer in the sanitizer
#   build and the fuzzer. The adapted reader shifts the sample's bits as unsigned,
#   which gives the same bits without relying on the compiler;
# - the AIFF reader takes a marker or comment chunk's count of entries (up to 65535) on
#   trust and builds four metadata strings for each, reading on past the chunk and the
#   file: a 154-byte file of a few such chunks took seconds to open, and a file of
#   thousands would take hours. The adapted reader stops at the chunk's end. A whole
#   file reads exactly as before.
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkSourceAdapter.cmake)

function(vorra_adapt_audio_readers shared_target)
    set(module_dir "${JUCE_MODULES_DIR}/juce_audio_formats")
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/audio-readers")

    set(flac "${module_dir}/codecs/juce_FlacAudioFormat.cpp")
    file(READ "${flac}" source)
    vorra_replace_framework_snippet(source "${flac}"
        "dest[j] = src[j] << bitsToShift;"
        "dest[j] = (int) ((uint32) src[j] << bitsToShift);")
    vorra_report_adaptation("FLAC reader shifts samples as unsigned" "${flac}")
    vorra_write_adapted_source("${out_dir}/juce_FlacAudioFormat.cpp" "${source}" "${flac}")

    set(aiff "${module_dir}/codecs/juce_AiffAudioFormat.cpp")
    file(READ "${aiff}" source)
    foreach(count numCues numNotes)
        vorra_replace_framework_snippet(source "${aiff}"
            "for (uint16 i = 0; i < ${count}; ++i)"
            "for (uint16 i = 0; i < ${count} && input->getPosition() < chunkEnd && ! input->isExhausted(); ++i)")
    endforeach()
    vorra_report_adaptation("AIFF reader stops at a marker chunk's end" "${aiff}")
    vorra_write_adapted_source("${out_dir}/juce_AiffAudioFormat.cpp" "${source}" "${aiff}")

    vorra_compile_adapted_module(${shared_target} "${module_dir}" "${out_dir}"
                                 codecs/juce_FlacAudioFormat.cpp codecs/juce_AiffAudioFormat.cpp)
endfunction()
