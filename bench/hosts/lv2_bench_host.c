/* A small LV2 host on lilv for whole-process benchmarks: it plays the music-like
 * input (MusicLikeInput.h) through the plug-in at one block size, as a host does:
 * the setting's parameters set on their control ports before the first block, the
 * smoothing settled over silence in one-sample blocks, the effect rung up on the
 * signal, then the measured 60 s (the signal again, the signal with every gliding
 * parameter moved every few hundred blocks, or silence); or, resting, silence
 * throughout: an instance on a quiet track, its engine at rest the whole time.
 *
 *   vorra_lv2_bench_host URI BLOCK SETTING STATE [--pass-through] [--instances=N]
 *
 * SETTING is defaults, long-ambient or every-stage; STATE settled, gliding, silence
 * or resting. --pass-through does everything but the plug-in's run in the measured
 * 60 s, copying input to output instead: the figure to subtract. --instances=N runs N
 * instances (at most 64) on every block, as a session with N tracks does; each has
 * ports of its own and the same input. The bundle is found through LV2_PATH.
 */
#include "Lv2Host.h"
#include "MusicLikeInput.h"

#include <lv2/atom/forge.h>

#include <math.h>
#include <stdio.h>

enum { maxBlock = 4096, atomCapacity = 65536, settleBlocks = 30000, measuredSeconds = 60 };

static float audioIn[2][maxBlock], audioOut[2][maxBlock], controls[64];
static _Alignas (8) uint8_t atomIn[atomCapacity], atomOut[atomCapacity];

static LV2_Atom_Forge forge;
static const char* pluginUri;
static LV2_URID chunkType;

/* Opens this block's input sequence; parameters set before runBlock go with it. */
static LV2_Atom_Forge_Frame sequence;

static void beginBlock (void)
{
    lv2_atom_forge_set_buffer (&forge, atomIn, sizeof atomIn);
    lv2_atom_forge_sequence_head (&forge, &sequence, 0);
}

static LilvWorld* world;
static const LilvPlugin* plugin;

/* A parameter set as a host's control does, on its control port: it goes with the next
   block. */
static void setParameter (const char* id, float value)
{
    const int port = vorraLv2PortIndex (world, plugin, id);
    if (port < 0 || port >= (int) (sizeof controls / sizeof controls[0]))
    {
        fprintf (stderr, "no parameter port %s\n", id);
        exit (1);
    }
    controls[port] = value;
}

enum { mostInstances = 64 };
static LilvInstance* instances[mostInstances];
static int instanceCount = 1;
static float instanceOut[mostInstances][2][maxBlock];
static _Alignas (8) uint8_t instanceAtomOut[mostInstances][atomCapacity];

static void runBlock (int frames)
{
    lv2_atom_forge_pop (&forge, &sequence);
    for (int k = 0; k < instanceCount; ++k)
    {
        LV2_Atom* out = (LV2_Atom*) (k == 0 ? atomOut : instanceAtomOut[k]);
        out->type = chunkType;
        out->size = atomCapacity - sizeof (LV2_Atom);
        lilv_instance_run (instances[k], (uint32_t) frames);
    }
}

int main (int argc, char** argv)
{
    const VorraBenchSetting* setting = argc >= 5 ? vorraFindBenchSetting (argv[3]) : NULL;
    const int block = argc >= 5 ? atoi (argv[2]) : 0;
    const char* state = argc >= 5 ? argv[4] : "";
    const int gliding = strcmp (state, "gliding") == 0, silence = strcmp (state, "silence") == 0;
    const int resting = strcmp (state, "resting") == 0;
    int passThrough = 0, optionsRead = 1;
    for (int i = 5; i < argc; ++i)
    {
        if (strcmp (argv[i], "--pass-through") == 0)
            passThrough = 1;
        else if (strncmp (argv[i], "--instances=", 12) == 0)
            instanceCount = atoi (argv[i] + 12);
        else
            optionsRead = 0;
    }
    if (setting == NULL || block < 1 || block > maxBlock || (! gliding && ! silence && ! resting && strcmp (state, "settled") != 0)
        || ! optionsRead || instanceCount < 1 || instanceCount > mostInstances)
    {
        fprintf (stderr, "usage: vorra_lv2_bench_host URI BLOCK(1-%d) defaults|long-ambient|every-stage "
                         "settled|gliding|silence|resting [--pass-through] [--instances=1-%d]\n", maxBlock, mostInstances);
        return 2;
    }
    pluginUri = argv[1];

    const long ringUp = VORRA_RING_UP_SECONDS * VORRA_MUSIC_RATE, measured = measuredSeconds * VORRA_MUSIC_RATE;
    float* input[2] = { malloc (sizeof (float) * (size_t) (ringUp + measured)), malloc (sizeof (float) * (size_t) (ringUp + measured)) };
    vorraMusicLikeInput (input[0], input[1], ringUp + measured);

    world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, pluginUri);
    plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == NULL)
        return fprintf (stderr, "no plug-in %s on LV2_PATH\n", pluginUri), 1;

    const LV2_Feature* const* features = vorraLv2Features (1, block, atomCapacity);
    lv2_atom_forge_init (&forge, &vorraLv2UridMap);
    chunkType = vorraLv2Map (NULL, LV2_ATOM__Chunk);

    float* const ins[2] = { audioIn[0], audioIn[1] };
    for (int k = 0; k < instanceCount; ++k)
    {
        instances[k] = lilv_plugin_instantiate (plugin, VORRA_MUSIC_RATE, features);
        if (instances[k] == NULL)
            return fprintf (stderr, "could not instantiate %s\n", pluginUri), 1;
        float* const outs[2] = { k == 0 ? audioOut[0] : instanceOut[k][0], k == 0 ? audioOut[1] : instanceOut[k][1] };
        if (! vorraLv2ConnectPorts (instances[k], world, plugin, ins, outs, atomIn, k == 0 ? atomOut : instanceAtomOut[k], controls, 64))
            return fprintf (stderr, "%s is not stereo in and out\n", pluginUri), 1;
        lilv_instance_activate (instances[k]);
    }

    /* The smoothing moves once a block: settled after this many blocks of any length. */
    for (int b = 0; b < settleBlocks; ++b)
    {
        beginBlock();
        for (int i = 0; b == 0 && i < setting->count; ++i)
            setParameter (setting->values[i].id, setting->values[i].value);
        audioIn[0][0] = audioIn[1][0] = 0.0f;
        runBlock (1);
    }

    float peak = 0.0f;
    for (long start = 0, b = 0; start < ringUp + measured; start += block)
    {
        const int frames = (int) (ringUp + measured - start < block ? ringUp + measured - start : block);
        const int inMeasured = start >= ringUp;
        beginBlock();
        if (gliding && inMeasured && b % VORRA_GLIDE_FLIP_BLOCKS == 0)
            for (int i = 0; i < 8; ++i)
                setParameter (vorraGlidingDefaults[i].id, vorraGlideValue (setting, i, (b / VORRA_GLIDE_FLIP_BLOCKS) % 2 == 0));
        b += inMeasured;
        for (int ch = 0; ch < 2; ++ch)
        {
            if ((silence && inMeasured) || resting)
                memset (audioIn[ch], 0, sizeof (float) * (size_t) frames);
            else
                memcpy (audioIn[ch], input[ch] + start, sizeof (float) * (size_t) frames);
        }
        if (passThrough && inMeasured)
        {
            lv2_atom_forge_pop (&forge, &sequence);
            memcpy (audioOut, audioIn, sizeof audioOut);
        }
        else
            runBlock (frames);
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < frames; ++n)
                peak = fmaxf (peak, fabsf (audioOut[ch][n]));
    }
    printf ("%s, %s, block %d%s: output peak %.3f\n", setting->name, state, block, passThrough ? ", passed through" : "", peak);

    for (int k = 0; k < instanceCount; ++k)
    {
        lilv_instance_deactivate (instances[k]);
        lilv_instance_free (instances[k]);
    }
    lilv_node_free (uri);
    lilv_world_free (world);
    free (input[0]);
    free (input[1]);
    return 0;
}
