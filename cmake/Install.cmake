# `cmake --install build --prefix P` puts everything where Linux audio software lives:
# the commands in bin/, the plug-in bundles where hosts look for them, the menu entry,
# its icon, the manual pages and the documents. scripts/package.sh makes the .deb from it.
include(GNUInstallDirs)

# Hosts search <prefix>/lib/lv2 and <prefix>/lib/vst3, never the multiarch libdir.
set(VORRA_INSTALL_LV2DIR lib/lv2 CACHE STRING "LV2 bundle directory, relative to the prefix")
set(VORRA_INSTALL_VST3DIR lib/vst3 CACHE STRING "VST3 bundle directory, relative to the prefix")
set(VORRA_PACKAGE_NAME vorra-kelm)

install(PROGRAMS $<TARGET_FILE:VorraKelm_Standalone>
    DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME vorra-kelm)
install(TARGETS vorra-kelm-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The bundles as built, named as the product ("Vorra Kelm.lv2", "Vorra Kelm.vst3"): a
# VST3 bundle must carry its binary's name.
install(DIRECTORY $<GENEX_EVAL:$<TARGET_PROPERTY:VorraKelm_LV2,JUCE_PLUGIN_ARTEFACT_FILE>>
    DESTINATION ${VORRA_INSTALL_LV2DIR} USE_SOURCE_PERMISSIONS)
install(DIRECTORY $<GENEX_EVAL:$<TARGET_PROPERTY:VorraKelm_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>
    DESTINATION ${VORRA_INSTALL_VST3DIR} USE_SOURCE_PERMISSIONS)

set(VORRA_DATA_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VORRA_GENERATED_DATA_DIR ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${VORRA_GENERATED_DATA_DIR})

install(FILES ${VORRA_DATA_DIR}/vorra-kelm.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# The icon: the drawing itself, and the sizes menus and docks ask for, rendered from it.
set(VORRA_ICON ${VORRA_DATA_DIR}/vorra-kelm.svg)
install(FILES ${VORRA_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(VORRA_RSVG_CONVERT rsvg-convert)
if(VORRA_RSVG_CONVERT)
    set(pngs)
    foreach(size 16 24 32 48 64 128 256)
        set(png ${VORRA_GENERATED_DATA_DIR}/icons/${size}x${size}/vorra-kelm.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${VORRA_GENERATED_DATA_DIR}/icons/${size}x${size}
            COMMAND ${VORRA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${VORRA_ICON}
            DEPENDS ${VORRA_ICON} VERBATIM)
        install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
        list(APPEND pngs ${png})
    endforeach()
    add_custom_target(vorra_icons ALL DEPENDS ${pngs})
else()
    message(WARNING "rsvg-convert (librsvg2-bin) not found: only the scalable icon is installed")
endif()

# Manual pages, compressed as Debian wants them. The renderer's page is made from its
# own --help, so it lists exactly the options the built command takes.
find_program(VORRA_HELP2MAN help2man)
find_program(VORRA_GZIP gzip REQUIRED)
set(VORRA_APP_MAN ${VORRA_GENERATED_DATA_DIR}/vorra-kelm.1.gz)
add_custom_command(OUTPUT ${VORRA_APP_MAN}
    COMMAND ${VORRA_GZIP} -9nc ${VORRA_DATA_DIR}/vorra-kelm.1 > ${VORRA_APP_MAN}
    DEPENDS ${VORRA_DATA_DIR}/vorra-kelm.1)
set(VORRA_MAN_PAGES ${VORRA_APP_MAN})
# A cross build's renderer answers --help through its emulator, from a wrapper of the
# same name (help2man takes the program's name from its path).
set(VORRA_RENDER_FOR_HELP $<TARGET_FILE:vorra-kelm-render>)
if(CMAKE_CROSSCOMPILING)
    string(JOIN " " emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    set(VORRA_RENDER_FOR_HELP ${VORRA_GENERATED_DATA_DIR}/emulated/vorra-kelm-render)
    file(GENERATE OUTPUT ${VORRA_RENDER_FOR_HELP}
        CONTENT "#!/bin/sh\nexec ${emulator} '$<TARGET_FILE:vorra-kelm-render>' \"$@\"\n"
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
if(VORRA_HELP2MAN)
    set(render_man ${VORRA_GENERATED_DATA_DIR}/vorra-kelm-render.1)
    add_custom_command(OUTPUT ${render_man}.gz
        COMMAND ${VORRA_HELP2MAN} --no-info --no-discard-stderr
            --version-string=${PROJECT_VERSION}
            "--name=render audio files through the Vorra Kelm effect"
            --include=${VORRA_DATA_DIR}/vorra-kelm-render.h2m
            --output=${render_man} ${VORRA_RENDER_FOR_HELP}
        COMMAND ${VORRA_GZIP} -9nf ${render_man}
        DEPENDS vorra-kelm-render ${VORRA_DATA_DIR}/vorra-kelm-render.h2m VERBATIM)
    list(APPEND VORRA_MAN_PAGES ${render_man}.gz)
else()
    message(WARNING "help2man not found: vorra-kelm-render gets no manual page")
endif()
add_custom_target(vorra_man_pages ALL DEPENDS ${VORRA_MAN_PAGES})
install(FILES ${VORRA_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Documents: the README, the licence with the copyright of everything the binaries hold
# (Debian's copyright format), and the change log.
set(VORRA_CHANGELOG ${VORRA_GENERATED_DATA_DIR}/changelog.gz)
add_custom_command(OUTPUT ${VORRA_CHANGELOG}
    COMMAND ${VORRA_GZIP} -9nc ${VORRA_DATA_DIR}/changelog > ${VORRA_CHANGELOG}
    DEPENDS ${VORRA_DATA_DIR}/changelog)
add_custom_target(vorra_changelog ALL DEPENDS ${VORRA_CHANGELOG})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${VORRA_DATA_DIR}/copyright ${VORRA_CHANGELOG}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${VORRA_PACKAGE_NAME})

# The package's control file, with the version in one place (the project's).
configure_file(${VORRA_DATA_DIR}/control.in ${VORRA_GENERATED_DATA_DIR}/control @ONLY)
