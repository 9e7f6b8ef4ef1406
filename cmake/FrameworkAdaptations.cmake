# The framework's code as this product adapts and configures it, for a plug-in target
# made by juce_add_plugin. Each adapter replaces the framework's exact text and stops the
# configuration when a framework update moves it.
include(${CMAKE_CURRENT_LIST_DIR}/Lv2ClientAdapter.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Vst3WrapperAdapter.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxWindowAdapter.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/LinuxTimerAdapter.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ParameterStateAdapter.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/XmlParserAdapter.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SettingsReaderAdapter.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/AudioReadersAdapter.cmake)

# What runs while the plug-in is loaded: its clients in the hosts, the window, the
# timers and the parameter state. The bench's floor plug-in (bench/floor) takes these,
# so that it costs what the product's framework costs.
function(vorra_adapt_framework_runtime plugin_target)
    # No web view, no network client, no VST2 to replace, no splash screen, no usage
    # reports.
    target_compile_definitions(${plugin_target} PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0)
    # The LV2 client: activation as in VST3, loading in hosts that offer little, and the
    # parameters as control ports.
    vorra_adapt_lv2_client(${plugin_target})
    # The VST3 wrapper: the message thread at rest, and no program list for one program.
    vorra_adapt_vst3_wrapper(${plugin_target})
    # On Linux the window's frame timer runs only while there is something to paint.
    vorra_adapt_linux_window(${plugin_target})
    # On Linux the timers fire from the message thread's event loop, without a thread of their own.
    vorra_adapt_linux_timers(${plugin_target})
    # The parameter state's flush timer stops at rest instead of firing twice a second.
    vorra_adapt_parameter_state(${plugin_target})
endfunction()

# All of it: the runtime, and the readers of what comes from outside.
function(vorra_adapt_framework plugin_target)
    vorra_adapt_framework_runtime(${plugin_target})
    # The XML parser refuses damaged text instead of reading past it or reading it otherwise.
    vorra_adapt_xml_parser(${plugin_target})
    # The settings file's binary form refuses strings that are not well-formed UTF-8.
    vorra_adapt_settings_reader(${plugin_target})
    # The FLAC reader scales samples without a shift of a negative value, and the AIFF
    # reader takes no more markers than a chunk holds.
    vorra_adapt_audio_readers(${plugin_target})
endfunction()
