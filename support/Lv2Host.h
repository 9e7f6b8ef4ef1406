/* What a small lilv host gives the plug-in, as a DAW does: a URI map, the options with
 * the block lengths, and bounded block length; and where its parameters' control ports
 * are. Shared by the test and benchmark hosts; plain C, static functions, one host per
 * process.
 */
#ifndef VORRA_LV2_HOST_H
#define VORRA_LV2_HOST_H

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

enum { vorraLv2MaxUris = 256 };

static char* vorraLv2Uris[vorraLv2MaxUris];
static uint32_t vorraLv2UriCount;

static inline LV2_URID vorraLv2Map (LV2_URID_Map_Handle handle, const char* uri)
{
    (void) handle;
    for (uint32_t i = 0; i < vorraLv2UriCount; ++i)
        if (strcmp (vorraLv2Uris[i], uri) == 0)
            return i + 1;
    if (vorraLv2UriCount == vorraLv2MaxUris)
        return 0;
    vorraLv2Uris[vorraLv2UriCount] = strdup (uri);
    return ++vorraLv2UriCount;
}

static inline const char* vorraLv2Unmap (LV2_URID_Unmap_Handle handle, LV2_URID urid)
{
    (void) handle;
    return urid >= 1 && urid <= vorraLv2UriCount ? vorraLv2Uris[urid - 1] : NULL;
}

static LV2_URID_Map vorraLv2UridMap = { NULL, vorraLv2Map };

/* The host's features, for blocks of minBlock to maxBlock frames and event sequences
   of sequenceSize bytes, the lengths stored as atom:Int in optionBytes bytes (4, as
   the type says, or 8, as some hosts store them); they live as long as the process. */
static inline const LV2_Feature* const* vorraLv2FeaturesStoring (int32_t minBlock, int32_t maxBlock, int32_t sequenceSize,
                                                                 size_t optionBytes)
{
    static LV2_URID_Unmap unmap = { NULL, vorraLv2Unmap };
    static int32_t sizes[3];
    static int64_t longSizes[3];
    static LV2_Options_Option options[4];
    static LV2_Feature map, unmapFeature, optionsFeature, bounded;
    static const LV2_Feature* features[] = { &map, &unmapFeature, &optionsFeature, &bounded, NULL };

    const int32_t lengths[3] = { minBlock, maxBlock, sequenceSize };
    const char* keys[3] = { LV2_BUF_SIZE__minBlockLength, LV2_BUF_SIZE__maxBlockLength, LV2_BUF_SIZE__sequenceSize };
    for (int i = 0; i < 3; ++i)
    {
        sizes[i] = lengths[i];
        longSizes[i] = lengths[i];
        const LV2_Options_Option option = { LV2_OPTIONS_INSTANCE, 0, vorraLv2Map (NULL, keys[i]), (uint32_t) optionBytes,
                                            vorraLv2Map (NULL, LV2_ATOM__Int),
                                            optionBytes == sizeof (int64_t) ? (const void*) &longSizes[i] : (const void*) &sizes[i] };
        options[i] = option;
    }
    memset (&options[3], 0, sizeof options[3]);
    map = (LV2_Feature) { LV2_URID__map, &vorraLv2UridMap };
    unmapFeature = (LV2_Feature) { LV2_URID__unmap, &unmap };
    optionsFeature = (LV2_Feature) { LV2_OPTIONS__options, options };
    bounded = (LV2_Feature) { LV2_BUF_SIZE__boundedBlockLength, NULL };
    return features;
}

static inline const LV2_Feature* const* vorraLv2Features (int32_t minBlock, int32_t maxBlock, int32_t sequenceSize)
{
    return vorraLv2FeaturesStoring (minBlock, maxBlock, sequenceSize, sizeof (int32_t));
}

/* Connects the stereo audio ports to the given buffers, the atom ports to atomIn and
   atomOut, and every other port to a slot of controls (count slots) holding its
   default. Returns 1 when the plug-in has two audio inputs and two audio outputs. */
static inline int vorraLv2ConnectPorts (LilvInstance* instance, LilvWorld* world, const LilvPlugin* plugin, float* const audioIn[2],
                                 float* const audioOut[2], void* atomIn, void* atomOut, float* controls, uint32_t count)
{
    LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    int audioIns = 0, audioOuts = 0;

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
    {
        const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
        const int input = lilv_port_is_a (plugin, port, inputClass);
        void* data = &controls[i % count];
        LilvNode* byDefault = NULL;
        lilv_port_get_range (plugin, port, &byDefault, NULL, NULL);
        controls[i % count] = byDefault != NULL ? lilv_node_as_float (byDefault) : 0.0f; /* "enabled" is 1 */
        lilv_node_free (byDefault);
        if (lilv_port_is_a (plugin, port, audioClass))
            data = input ? (void*) audioIn[audioIns++ % 2] : (void*) audioOut[audioOuts++ % 2];
        else if (lilv_port_is_a (plugin, port, atomClass))
            data = input ? atomIn : atomOut;
        lilv_instance_connect_port (instance, i, data);
    }
    lilv_node_free (audioClass);
    lilv_node_free (inputClass);
    lilv_node_free (atomClass);
    return audioIns == 2 && audioOuts == 2;
}

/* The index of the port with that symbol (a parameter's port has the parameter's id),
   or -1. With vorraLv2ConnectPorts, controls[index] is that port's value. */
static inline int vorraLv2PortIndex (LilvWorld* world, const LilvPlugin* plugin, const char* symbol)
{
    LilvNode* name = lilv_new_string (world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol (plugin, name);
    lilv_node_free (name);
    return port != NULL ? (int) lilv_port_get_index (plugin, port) : -1;
}

#endif
