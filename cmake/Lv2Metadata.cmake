# Finishes the LV2 bundle after each link of VorraKelm_LV2: adds plugin/lv2/about.ttl and
# mends the generated UI statements (cmake/Lv2FinishBundle.cmake). The
# framework's helper rewrites manifest.ttl on every link, just before this step runs;
# the step only appends its reference when the manifest does not hold it already.
set(VORRA_LV2_ABOUT ${PROJECT_SOURCE_DIR}/plugin/lv2/about.ttl)
add_custom_command(TARGET VorraKelm_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND}
        -D "BUNDLE=$<TARGET_FILE_DIR:VorraKelm_LV2>"
        -D "TTL=${VORRA_LV2_ABOUT}"
        -D "URI=https://vorra.audio/plugins/kelm"
        -P ${PROJECT_SOURCE_DIR}/cmake/Lv2FinishBundle.cmake
    VERBATIM)
# An edit of the file relinks the bundle, so the step runs again.
set_property(TARGET VorraKelm_LV2 APPEND PROPERTY LINK_DEPENDS ${VORRA_LV2_ABOUT})

# The factory presets (presets/), into the bundle after the step above. Here rather than
# in a target of its own: a build of the plug-in alone (a benchmark's, say) would leave
# the rewritten manifest without them.
add_custom_command(TARGET VorraKelm_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND}
        -D "PRESET_DIR=${VORRA_PRESET_DIR}/lv2"
        -D "BUNDLE=$<TARGET_FILE_DIR:VorraKelm_LV2>"
        -P ${PROJECT_SOURCE_DIR}/presets/AddPresetsToBundle.cmake
    VERBATIM)
