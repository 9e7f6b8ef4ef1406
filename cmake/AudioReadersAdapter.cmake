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
#   thousands would take hours. The adapted reader stops at the chunk's end. Its
#   sample reading took a frame as wide as a header says (65535 bits a sample, say)
#   and, with no whole frame fitting its buffer, looped for ever; such a read now
#   fails; and an instrument chunk whose length runs past the file (gigabytes,
#   allocated at once) is skipped, and a category chunk's last tag is not read past
#   the chunk's end. A whole file reads exactly as before;
# - the WAV reader names the channels of a file that claims more than its channel mask
#   holds discrete channel types 128, 129 and on, past 255, where no channel type
#   exists (undefined in C++, and reported by the sanitizer build); it stops at 255.
#   And a metadata chunk (after the format and the sound) whose length runs past the
#   file, which the reader allocated whole and walked entry by entry (a few bytes could
#   take minutes), ends the reading of chunks.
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
    vorra_replace_framework_snippet(source "${aiff}"
        "                if (isValidTag (data))"
        "                if (dataEnd - data >= 3 && isValidTag (data))")
    vorra_replace_framework_snippet(source "${aiff}"
        "else if (type == chunkName (\"INST\"))"
        "else if (type == chunkName (\"INST\") && (int64) length <= input->getNumBytesRemaining())")
    vorra_replace_framework_snippet(source "${aiff}"
        "            const int numThisTime = jmin (tempBufSize / bytesPerFrame, numSamples);"
        "            if (bytesPerFrame <= 0 || bytesPerFrame > tempBufSize)\n                return false; // no sample format has such frames\n\n            const int numThisTime = jmin (tempBufSize / bytesPerFrame, numSamples);")
    vorra_report_adaptation("AIFF reader stops at a marker chunk's end and on frames it cannot hold" "${aiff}")
    vorra_write_adapted_source("${out_dir}/juce_AiffAudioFormat.cpp" "${source}" "${aiff}")

    set(wav "${module_dir}/codecs/juce_WavAudioFormat.cpp")
    file(READ "${wav}" source)
    vorra_replace_framework_snippet(source "${wav}"
        "                while (wavFileChannelLayout.size() < static_cast<int> (totalNumChannels))"
        "                while (wavFileChannelLayout.size() < static_cast<int> (totalNumChannels) && discreteSpeaker < 256)")
    vorra_replace_framework_snippet(source "${wav}"
        "                else if (chunkType == chunkName (\"bext\"))"
        "                else if (input->getPosition() + (int64) length > input->getTotalLength())\n                {\n                    break; // metadata running past the end of the file: none to read\n                }\n                else if (chunkType == chunkName (\"bext\"))")
    vorra_report_adaptation("WAV reader names no channel past the last channel type and reads no metadata chunk past the file" "${wav}")
    vorra_write_adapted_source("${out_dir}/juce_WavAudioFormat.cpp" "${source}" "${wav}")

    vorra_compile_adapted_module(${shared_target} "${module_dir}" "${out_dir}"
                                 codecs/juce_FlacAudioFormat.cpp codecs/juce_AiffAudioFormat.cpp codecs/juce_WavAudioFormat.cpp)
endfunction()
