# The framework's LV2 client (JUCE 7.0.5, juce_LV2_Client.cpp), compiled as an adapted
# copy into the LV2 target in place of the module's LV2 entry file. The C++ each change
# puts in lives in cmake/adaptations/lv2-client/; every snippet replaced is the
# framework's exact text, so a JUCE update that moves one stops the configuration.
#
# Activation. activate() and deactivate() were empty: the processor was prepared once,
# at instantiation, and kept its delay lines when a host switched the plug-in off and
# on, so the old tail played again over silence. Now deactivate releases the processor
# and activate prepares it again with the sample rate and maximum block length of
# instantiation, as the VST3 wrapper does on setActive.
#
# Hosts that offer little. Instantiation required a URID map, the options feature with
# a 4-byte maximum block length, and bounded block lengths, so hosts that give a sample
# rate and little else (ffmpeg, GStreamer, ecasound) and one that stores the block
# length in 8 bytes (Audacity) could not load it. Now each is taken where offered: the
# plug-in keeps a URID map of its own for hosts without one, reads a block length of
# either integer size, prepares for 8192 frames where it is told nothing, and cuts any
# longer run() into pieces of the prepared length. The Turtle lists the three features
# as optional.
#
# Parameters as control ports. The framework declared parameters only as patch
# properties on its atom port, which hosts that know only control ports cannot show or
# set. Each parameter is now an input control port (symbol: its id; name, range and
# default: the parameter's), numbered right after the audio ports; the properties are
# gone, so hosts that understand both list each parameter once. run() applies a port
# whose value the host changed; the plug-in's own window writes its changes to the
# ports through the UI's write function, so the host's controls and automation follow
# it; a restored state holds until the host moves a port. The atom ports stay (for
# transport position) but are optional, so hosts without atom support can leave them
# unconnected. The enabled port goes: hosts that take control ports by position give
# every port the user does not name 0, which switched the effect off, and hosts bypass
# a plug-in themselves.
#
# The editor's scale. A scale the host passes (ui:scaleFactor, at instantiation or
# through the options interface) wins; where it passes none, the editor is drawn at the
# desktop's scale on Linux (cmake/LinuxWindowAdapter.cmake) instead of at 1.
#
# The message thread. The client includes the adapted plug-in message thread
# (cmake/PluginMessageThreadAdapter.cmake).
#
# Each run, at rest. The client exchanged four atomic flags every run whatever they
# held, each a full barrier, which cost a resting instance more than its effect: the
# parameters' changes to send as patch messages (none is ever recorded, see above, so
# the scan goes), the state-changed message, the restored state, and the offline mode
# (set only when it changes). The flags that remain are read first and exchanged only
# when set, so a flag set from another thread is still taken on the next run.
include(${CMAKE_CURRENT_LIST_DIR}/FrameworkSourceAdapter.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PluginMessageThreadAdapter.cmake)

# Replaces FROM in the client's text (the caller's variable source) with the C++ in
# cmake/adaptations/lv2-client/TO_FILE.
function(vorra_lv2_client_replace from to_file)
    vorra_replace_framework_snippet_with_file(source "${wrapper}" "${from}" lv2-client/${to_file})
    set(source "${source}" PARENT_SCOPE)
endfunction()

function(vorra_adapt_lv2_client plugin_target)
    set(client_dir "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
    set(wrapper "${client_dir}/LV2/juce_LV2_Client.cpp")
    file(READ "${wrapper}" source)

    # Activation.
    foreach(call activate deactivate)
        vorra_lv2_client_replace("    void ${call}() {}\n" ${call}.inc)
    endforeach()

    # The message thread, and what the changes below use of the standard library.
    vorra_adapted_plugin_message_thread(message_thread)
    vorra_replace_framework_snippet(source "${wrapper}"
        "#include <juce_audio_plugin_client/utility/juce_LinuxMessageThread.h>\n"
        "#include \"${message_thread}\"\n#include \"${VORRA_ADAPTATIONS_DIR}/desktop-scale/desktop-scale.h\"\n#include <charconv>\n#include <map>\n#include <mutex>\n")
    # The desktop's scale where the host passes none.
    vorra_lv2_client_replace([=[
        return scaleFactor.hasValue() ? *scaleFactor : 1.0f;
]=] ui-scale-from-the-desktop.inc)

    # Hosts that offer little.
    vorra_lv2_client_replace([=[
class ParameterStorage : private AudioProcessorListener
{
]=] host-features.inc)
    vorra_lv2_client_replace([=[
            const auto* mapFeature = findMatchingFeatureData<const LV2_URID_Map*> (features, LV2_URID__map);

            if (mapFeature == nullptr)
            {
                // The host doesn't provide the 'urid map' feature
                jassertfalse;
                return nullptr;
            }

            const auto boundedBlockLength = hasFeature (features, LV2_BUF_SIZE__boundedBlockLength);

            if (! boundedBlockLength)
            {
                // The host doesn't provide the 'bounded block length' feature
                jassertfalse;
                return nullptr;
            }

            const auto* options = findMatchingFeatureData<const LV2_Options_Option*> (features, LV2_OPTIONS__options);

            if (options == nullptr)
            {
                // The host doesn't provide the 'options' feature
                jassertfalse;
                return nullptr;
            }

            const lv2_shared::NumericAtomParser parser { *mapFeature };
            const auto blockLengthUrid = mapFeature->map (mapFeature->handle, LV2_BUF_SIZE__maxBlockLength);
            const auto blockSize = parser.parseNumericOption<int64_t> (findMatchingOption (options, blockLengthUrid));

            if (! blockSize.hasValue())
            {
                // The host doesn't specify a maximum block size
                jassertfalse;
                return nullptr;
            }

            return new LV2PluginInstance { sampleRate, *blockSize, pathToBundle, *mapFeature };
]=] instantiate.inc)
    vorra_lv2_client_replace([=[
    void run (uint32_t numSteps)
    {
        // If this is hit, the host is trying to process more samples than it told us to prepare
        jassert (static_cast<int> (numSteps) <= processor->getBlockSize());
]=] run-in-pieces.inc)
    vorra_replace_framework_snippet(source "${wrapper}"
        "            audio.copyFrom (i, 0, ports.getBufferForAudioInput (i), audio.getNumSamples());\n"
        "            audio.copyFrom (i, 0, ports.getBufferForAudioInput (i) + offset, audio.getNumSamples());\n")
    vorra_replace_framework_snippet(source "${wrapper}"
        "                    const auto ptr = ports.getBufferForAudioOutput (i);\n"
        "                    const auto ptr = ports.getBufferForAudioOutput (i) + offset;\n")
    vorra_replace_framework_snippet(source "${wrapper}"
        "                std::copy (src, src + numSteps, dst);\n"
        "                std::copy (src, src + numSteps, dst + offset);\n")
    vorra_lv2_client_replace([=[
        ports.prepareToWrite();
]=] output-events-after-the-pieces.inc)
    vorra_lv2_client_replace([=[
        forge.setBuffer (reinterpret_cast<char*> (outputData), outputData->atom.size);
]=] optional-output-port.inc)

    # Parameters as control ports: where they are numbered and connected.
    vorra_lv2_client_replace([=[
    PortIndices (int numInputsIn, int numOutputsIn)
        : numInputs (numInputsIn), numOutputs (numOutputsIn) {}
]=] port-indices.inc)
    vorra_replace_framework_snippet(source "${wrapper}"
        "    int getPortIndexFor (PortKind p) const noexcept { return getMaxAudioPortIndex() + (int) p; }\n"
        "    int getPortIndexFor (PortKind p) const noexcept { return getMaxAudioPortIndex() + numParameters + (int) p; }\n")
    vorra_replace_framework_snippet(source "${wrapper}"
        "    int numInputs, numOutputs;\n};\n"
        "    int numInputs, numOutputs, numParameters;\n};\n")
    vorra_lv2_client_replace([=[
    Ports (LV2_URID_Map map, int numInputsIn, int numOutputsIn)
        : forge (map),
          indices (numInputsIn, numOutputsIn),
          mLV2_ATOM__Sequence (map.map (map.handle, LV2_ATOM__Sequence))
    {
        audioBuffers.resize (static_cast<size_t> (numInputsIn + numOutputsIn), nullptr);
    }
]=] ports-construction.inc)
    vorra_lv2_client_replace([=[
    lv2_shared::AtomForge forge;
    PortIndices indices;
]=] parameter-port-members.inc)
    vorra_lv2_client_replace([=[
        else if (isPositiveAndBelow (port, indices.getMaxAudioPortIndex()))
]=] connect-parameter-ports.inc)
    vorra_lv2_client_replace([=[
    Ports ports { mapFeature,
                  processor->getTotalNumInputChannels(),
                  processor->getTotalNumOutputChannels() };
]=] instance-members.inc)
    vorra_lv2_client_replace([=[
        processor->setStateInformation (block.getData(), (int) block.getSize());

        return LV2_STATE_SUCCESS;
]=] restored-state-holds.inc)
    vorra_lv2_client_replace([=[
          legacyParameters (proc, false)
    {
        processor.addListener (this);
    }
]=] no-patch-messages.inc)

    # Parameters as control ports: the Turtle.
    vorra_replace_framework_snippet(source "${wrapper}"
        "        visitAllParameters (groupsAndSymbols, parameterVisitor);\n"
        "        ignoreUnused (parameterVisitor); // parameters are control ports, not patch properties\n")
    vorra_replace_framework_snippet(source "${wrapper}" [=[
        if (legacyParameters.size() != 0)
        {
            for (const auto header : { "writable", "readable" })
            {
                os << "\tpatch:" << header;

                bool isFirst = true;

                for (const auto* param : legacyParameters)
                {
                    os << (isFirst ? "" : " ,") << "\n\t\tplug:" << ParameterStorage::getIri (*param);
                    isFirst = false;
                }

                os << " ;\n";
            }
        }
]=] "")
    vorra_replace_framework_snippet(source "${wrapper}"
        "        const PortIndices indices (proc.getTotalNumInputChannels(),\n                                   proc.getTotalNumOutputChannels());\n"
        "        const PortIndices indices (proc.getTotalNumInputChannels(),\n                                   proc.getTotalNumOutputChannels(),\n                                   proc.getParameters().size());\n")
    vorra_lv2_client_replace([=[
        // In the event that the plugin decides to send all of its parameters in one go,
]=] ttl-parameter-ports.inc)
    foreach(kind seqInput seqOutput)
        vorra_replace_framework_snippet(source "${wrapper}"
            "              \"\\t\\tlv2:index \" << indices.getPortIndexFor (PortKind::${kind}) << \" ;\\n\"\n"
            "              \"\\t\\tlv2:portProperty lv2:connectionOptional ;\\n\"\n              \"\\t\\tlv2:index \" << indices.getPortIndexFor (PortKind::${kind}) << \" ;\\n\"\n")
    endforeach()
    # No enabled port: hosts that set control ports by position (ecasound) give 0 to
    # every port the user does not name, which switched the effect off; hosts bypass
    # the plug-in themselves.
    vorra_replace_framework_snippet(source "${wrapper}" [=[
              "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
              "\t] , [\n"
              "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
              "\t\tlv2:designation lv2:enabled ;\n"
              "\t\tlv2:symbol \"enabled\" ;\n"
              "\t\tlv2:name \"Enabled\" ;\n"
              "\t\tlv2:default 1.0 ;\n"
              "\t\tlv2:minimum 0.0 ;\n"
              "\t\tlv2:maximum 1.0 ;\n"
              "\t\tlv2:index " << indices.getPortIndexFor (PortKind::enabledInput) << " ;\n"
              "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
              "\t] ;\n"
]=] [=[
              "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
              "\t] ;\n"
]=])
    vorra_replace_framework_snippet(source "${wrapper}" [=[
              "\tlv2:optionalFeature\n"
              "\t\tlv2:hardRTCapable ;\n"
              "\tlv2:extensionData\n"
              "\t\tstate:interface ;\n"
              "\tlv2:requiredFeature\n"
              "\t\turid:map ,\n"
              "\t\topts:options ,\n"
              "\t\tbufs:boundedBlockLength ;\n";
]=] [=[
              "\tlv2:optionalFeature\n"
              "\t\tlv2:hardRTCapable ,\n"
              "\t\turid:map ,\n"
              "\t\topts:options ,\n"
              "\t\tbufs:boundedBlockLength ;\n"
              "\tlv2:extensionData\n"
              "\t\tstate:interface ;\n";
]=])

    # Parameters as control ports: the plug-in's window writes its changes to them.
    vorra_lv2_client_replace([=[
    void editorBeingDeleted (AudioProcessorEditor* editor)
    {
        processor->editorBeingDeleted (editor);
    }
]=] instance-for-the-ui.inc)
    vorra_lv2_client_replace([=[
class LV2UIInstance : private Component,
                      private ComponentListener
{
]=] ui-listens.inc)
    vorra_replace_framework_snippet(source "${wrapper}"
        "        editor->addComponentListener (this);\n"
        "        editor->addComponentListener (this);\n        plugin->getProcessor().addListener (this);\n")
    vorra_lv2_client_replace([=[
    ~LV2UIInstance() override
    {
        plugin->editorBeingDeleted (editor.get());
    }
]=] ui-listener-removed.inc)
    vorra_lv2_client_replace([=[
    void componentMovedOrResized (Component&, bool, bool wasResized) override
]=] ui-writes-parameter-ports.inc)

    # Each run, at rest.
    vorra_replace_framework_snippet(source "${wrapper}" [=[
        parameters.forEachChangedParameter ([&] (const AudioProcessorParameter& param,
                                                 LV2_URID paramUrid,
                                                 const ParameterStorage::Options& options)
        {
            const auto sendTouched = [&] (bool state)
            {
                // TODO Implement begin/end change gesture support once it's supported by LV2
                ignoreUnused (state);
            };

            if (options.gestureBegin)
                sendTouched (true);

            if (options.parameterValue)
            {
                lv2_atom_forge_frame_time (forge, 0);

                lv2_shared::ObjectFrame object { forge, (uint32_t) 0, patchSetHelper.mLV2_PATCH__Set };

                lv2_atom_forge_key (forge, patchSetHelper.mLV2_PATCH__property);
                lv2_atom_forge_urid (forge, paramUrid);

                lv2_atom_forge_key (forge, patchSetHelper.mLV2_PATCH__value);
                lv2_atom_forge_float (forge, [&]
                {
                    if (auto* rangedParam = dynamic_cast<const RangedAudioParameter*> (&param))
                        return rangedParam->convertFrom0to1 (rangedParam->getValue());

                    return param.getValue();
                }());
            }

            if (options.gestureEnd)
                sendTouched (false);
        });
]=] "        // Parameters reach the host through their control ports, not patch messages.\n")
    vorra_replace_framework_snippet(source "${wrapper}"
        "        if (shouldSendStateChange.exchange (false))\n"
        "        if (shouldSendStateChange.load (std::memory_order_relaxed) && shouldSendStateChange.exchange (false))\n")
    vorra_replace_framework_snippet(source "${wrapper}"
        "        processor->setNonRealtime (ports.isFreeWheeling());\n"
        "        if (processor->isNonRealtime() != ports.isFreeWheeling())\n            processor->setNonRealtime (ports.isFreeWheeling());\n")

    vorra_report_adaptation("LV2 client: activation, hosts that offer little, parameters as control ports, each run at rest" "${wrapper}")

    set(adapted "${CMAKE_CURRENT_BINARY_DIR}/lv2/juce_LV2_Client.cpp")
    vorra_write_adapted_source("${adapted}" "${source}" "${wrapper}")

    # Every format target compiles the module's LV2 entry file (it is empty outside the
    # LV2 build); the LV2 target takes the adapted client in its place.
    set_source_files_properties("${client_dir}/juce_audio_plugin_client_LV2.cpp" PROPERTIES HEADER_FILE_ONLY TRUE)
    target_sources(${plugin_target}_LV2 PRIVATE "${adapted}")
endfunction()
