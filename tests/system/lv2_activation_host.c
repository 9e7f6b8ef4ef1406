/* A small LV2 host on lilv that does what a DAW does when the user switches the
 * plug-in off and on: it plays noise, deactivates, activates again and plays silence.
 * The first block after the re-activation must be exact silence, as in the VST3 build.
 * A second instance that stays active plays the same noise then silence, to show
 * that there is a tail to lose.
 *
 *   vorra_lv2_activation_host URI      (the bundle is found through LV2_PATH)
 */
#include "Lv2Host.h"

#include <math.h>
#include <stdio.h>

enum { rate = 48000, block = 256, noiseBlocks = 188, atomCapacity = 65536 };

/* One plug-in instance with its port buffers. */
typedef struct
{
    LilvInstance* instance;
    float audioIn[2][block], audioOut[2][block];
    float controls[16];
    _Alignas (8) uint8_t atomIn[atomCapacity], atomOut[atomCapacity];
} Host;

static int failures;

static void expect (int condition, const char* what)
{
    if (! condition)
    {
        fprintf (stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

static void connectPorts (Host* h, LilvWorld* world, const LilvPlugin* plugin)
{
    float* const ins[2] = { h->audioIn[0], h->audioIn[1] };
    float* const outs[2] = { h->audioOut[0], h->audioOut[1] };
    expect (vorraLv2ConnectPorts (h->instance, world, plugin, ins, outs, h->atomIn, h->atomOut, h->controls, 16),
            "the plug-in has two audio inputs and two audio outputs");
}

/* Runs one block: an empty event sequence in, room for events out, as hosts do. */
static void runBlock (Host* h, LV2_URID_Map* map)
{
    LV2_Atom_Sequence* in = (LV2_Atom_Sequence*) h->atomIn;
    in->atom.type = map->map (map->handle, LV2_ATOM__Sequence);
    in->atom.size = sizeof (LV2_Atom_Sequence_Body);
    in->body.unit = 0;
    in->body.pad = 0;
    LV2_Atom* out = (LV2_Atom*) h->atomOut;
    out->type = map->map (map->handle, LV2_ATOM__Chunk);
    out->size = atomCapacity - sizeof (LV2_Atom);
    lilv_instance_run (h->instance, block);
}

static void fill (Host* h, int noise)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < block; ++n)
            h->audioIn[ch][n] = noise ? 0.5f * ((float) rand() / (float) RAND_MAX * 2.0f - 1.0f) : 0.0f;
}

static float peakOut (const Host* h)
{
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < block; ++n)
            peak = fmaxf (peak, isfinite (h->audioOut[ch][n]) ? fabsf (h->audioOut[ch][n]) : INFINITY);
    return peak;
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf (stderr, "usage: vorra_lv2_activation_host URI\n");
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == NULL)
    {
        fprintf (stderr, "FAIL: no plug-in %s on LV2_PATH\n", argv[1]);
        return 1;
    }

    LV2_URID_Map map = vorraLv2UridMap;
    const LV2_Feature* const* features = vorraLv2Features (block, block, atomCapacity);

    static Host switched, steady;
    Host* hosts[] = { &switched, &steady };
    for (int i = 0; i < 2; ++i)
    {
        hosts[i]->instance = lilv_plugin_instantiate (plugin, rate, features);
        if (hosts[i]->instance == NULL)
        {
            fprintf (stderr, "FAIL: could not instantiate %s\n", argv[1]);
            return 1;
        }
        connectPorts (hosts[i], world, plugin);
        lilv_instance_activate (hosts[i]->instance);
    }

    for (int i = 0; i < 2; ++i)
    {
        srand (7);
        for (int b = 0; b < noiseBlocks; ++b)
        {
            fill (hosts[i], 1);
            runBlock (hosts[i], &map);
        }
    }
    expect (peakOut (&switched) > 0.01f, "the effect answers noise");

    lilv_instance_deactivate (switched.instance);
    lilv_instance_activate (switched.instance);

    fill (&switched, 0);
    fill (&steady, 0);
    runBlock (&switched, &map);
    runBlock (&steady, &map);
    printf ("first silent block: peak %g after re-activation, %g without\n", peakOut (&switched), peakOut (&steady));
    expect (peakOut (&steady) > 1.0e-4f, "without re-activation the tail goes on (the test hears a tail)");
    expect (peakOut (&switched) == 0.0f, "after re-activation the first block over silence is exact silence");

    for (int b = 0; b < 40; ++b)
        runBlock (&switched, &map);
    expect (peakOut (&switched) == 0.0f, "and stays silent");

    for (int i = 0; i < 2; ++i)
    {
        lilv_instance_deactivate (hosts[i]->instance);
        lilv_instance_free (hosts[i]->instance);
    }
    lilv_node_free (uri);
    lilv_world_free (world);
    if (failures == 0)
        printf ("PASS\n");
    return failures == 0 ? 0 : 1;
}
