# Warnings are errors in the project's own sources and never in the framework's: the
# JUCE modules compiled into the shared code (and into the VST3 hosts' library) keep theirs
# as warnings, so a newer compiler cannot stop the build from inside the framework.
# Called once, after every target exists; it marks each source of ours, in every
# target, with -Werror. Framework sources live outside the project, and the build
# folder's generated sources (the adapted LV2 wrapper) are the framework's too.

function(vorra_targets_below dir out)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        vorra_targets_below(${subdir} below)
        list(APPEND targets ${below})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(vorra_own_warnings_as_errors)
    vorra_targets_below(${PROJECT_SOURCE_DIR} targets)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
            continue()
        endif()
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        foreach(source ${sources})
            if(source MATCHES "^\\$<")
                continue()
            endif()
            get_filename_component(path ${source} ABSOLUTE BASE_DIR ${source_dir})
            string(FIND "${path}/" "${PROJECT_SOURCE_DIR}/" in_project)
            string(FIND "${path}/" "${PROJECT_BINARY_DIR}/" in_build)
            if(NOT in_project EQUAL 0 OR in_build EQUAL 0 OR NOT path MATCHES "\\.(c|cpp)$")
                continue()
            endif()
            get_property(options SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
            if(NOT "-Werror" IN_LIST options)
                set_property(SOURCE ${path} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
            endif()
        endforeach()
    endforeach()
endfunction()
