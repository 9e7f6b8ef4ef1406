# Helpers for compiling an adapted copy of a framework source file: the framework's own
# text with a few exact snippets replaced. A snippet that is not there stops the
# configuration, so a JUCE update that moves one cannot silently drop the change.
# docs/framework-adaptations.md lists the adaptations and what to do on an update.
set(VORRA_ADAPTATIONS_DIR "${CMAKE_CURRENT_LIST_DIR}/adaptations")

# Replaces the snippet FROM with TO in the text held by TEXT_VAR (read from FILE).
function(vorra_replace_framework_snippet text_var file from to)
    string(FIND "${${text_var}}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${file} no longer holds \"${from}\": check what this build changes there")
    endif()
    string(REPLACE "${from}" "${to}" text "${${text_var}}")
    set(${text_var} "${text}" PARENT_SCOPE)
endfunction()

# The same with the replacement's text read from cmake/adaptations/TO_FILE: the C++ an
# adaptation puts in lives in files of its own, where editors see it as C++.
function(vorra_replace_framework_snippet_with_file text_var file from to_file)
    set(path "${VORRA_ADAPTATIONS_DIR}/${to_file}")
    file(READ "${path}" to)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
    vorra_replace_framework_snippet(${text_var} "${file}" "${from}" "${to}")
    set(${text_var} "${${text_var}}" PARENT_SCOPE)
endfunction()

# Says at configure time which adaptation was applied to which framework file.
function(vorra_report_adaptation name file)
    file(RELATIVE_PATH shown "${JUCE_MODULES_DIR}" "${file}")
    message(STATUS "Framework adaptation: ${name} (JUCE ${JUCE_VERSION}, ${shown})")
endfunction()

# Writes TEXT to ADAPTED (touched only when it changes, so nothing rebuilds needlessly)
# and configures again whenever ORIGINAL changes.
function(vorra_write_adapted_source adapted text original)
    file(WRITE "${adapted}.new" "${text}")
    configure_file("${adapted}.new" "${adapted}" COPYONLY)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}")
endfunction()

# Compiles MODULE (a framework module's folder) into SHARED_TARGET through an adapted
# copy of its unity file that includes the adapted copies written to OUT_DIR, by name,
# of the files listed (paths inside the module), and otherwise the module's own files.
function(vorra_compile_adapted_module shared_target module_dir out_dir)
    get_filename_component(module "${module_dir}" NAME)
    set(unity "${module_dir}/${module}.cpp")
    file(READ "${unity}" source)
    foreach(included ${ARGN})
        get_filename_component(name "${included}" NAME)
        vorra_replace_framework_snippet(source "${unity}" "#include \"${included}\"" "#include \"${out_dir}/${name}\"")
    endforeach()
    vorra_write_adapted_source("${out_dir}/${module}.cpp" "${source}" "${unity}")

    # The module's other files are included relative to its folder, as from the original.
    set_source_files_properties("${out_dir}/${module}.cpp" PROPERTIES INCLUDE_DIRECTORIES "${module_dir}")
    set_source_files_properties("${unity}" PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${shared_target} PRIVATE "${out_dir}/${module}.cpp")
endfunction()
