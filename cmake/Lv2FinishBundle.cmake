# cmake -D BUNDLE=<dir.lv2> -D TTL=<file.ttl> -D URI=<plugin uri> -P Lv2FinishBundle.cmake
# Runs after the framework's helper has written the bundle's metadata (on every link):
# copies TTL into the bundle and points the plug-in's manifest entry at it, once, and
# mends the two statements of the generated ui.ttl that the LV2 schemas refuse.
get_filename_component(name "${TTL}" NAME)
file(COPY "${TTL}" DESTINATION "${BUNDLE}")
file(READ "${BUNDLE}/manifest.ttl" manifest)
string(FIND "${manifest}" "<${name}>" found)
if(found EQUAL -1)
    file(APPEND "${BUNDLE}/manifest.ttl"
        "<${URI}>\n\trdfs:seeAlso <${name}> .\n\n")
endif()

# The UI lists ui:noUserResize, a feature, as extension data, and opts:interface,
# extension data, as a feature it can use. Both lists keep the rest. Each replacement
# must find its text, or the mended text, so that a framework update stops the build
# instead of leaving the statements as they were.
set(ui "${BUNDLE}/ui.ttl")
file(READ "${ui}" text)
function(mend_list list_name from to)
    string(FIND "${text}" "${from}" at)
    string(FIND "${text}" "${to}" mended)
    if(at EQUAL -1 AND mended EQUAL -1)
        message(FATAL_ERROR "${ui}: the framework's lv2:${list_name} list has changed; check the mend in ${CMAKE_CURRENT_LIST_FILE}")
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    set(text "${text}" PARENT_SCOPE)
endfunction()
mend_list(extensionData
    "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;"
    "\t\topts:interface ,\n\t\tui:resize ;")
mend_list(optionalFeature
    "\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;"
    "\t\tui:noUserResize ,\n\t\topts:options ;")
file(WRITE "${ui}" "${text}")
