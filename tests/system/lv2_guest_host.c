/* A small LV2 host on lilv that plays the plug-in the way hosts other than a DAW do.
 *
 *   vorra_lv2_guest_host URI render FEATURES MAX_BLOCK RUN IN.raw OUT.raw [ID=VALUE...]
 *
 * runs interleaved stereo float input (48 kHz) through one instance, RUN frames a
 * run() call, the parameters set on their control ports before the first, and writes
 * the output the same way. FEATURES is what the host offers besides the sample rate:
 *   full   a URID map, the options (block lengths as 4-byte atom:Int) and bounded
 *          block length, with MAX_BLOCK as the maximum, and both atom ports connected;
 *   long   the same, but the block lengths stored in 8 bytes under atom:Int;
 *   none   nothing at all, and only the audio and control ports connected.
 *
 *   vorra_lv2_guest_host URI idle INSTANCES SECONDS
 *
 * instantiates and activates INSTANCES instances, runs none of them, and prints how
 * often the process's other threads (the plug-in's) woke in SECONDS: the sum of their
 * context switches. The bundle is found through LV2_PATH.
 */
#include "Lv2Host.h"

#include <dirent.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

enum { rate = 48000, atomCapacity = 65536, maxInstances = 16 };

static float controls[64];
static _Alignas (8) uint8_t atomIn[atomCapacity], atomOut[atomCapacity];

static int render (LilvWorld* world, const LilvPlugin* plugin, int argc, char** argv)
{
    const char* offered = argv[3];
    const int maxBlock = atoi (argv[4]), run = atoi (argv[5]);
    const int full = strcmp (offered, "full") == 0, eightBytes = strcmp (offered, "long") == 0;
    if ((! full && ! eightBytes && strcmp (offered, "none") != 0) || maxBlock < 0 || run < 1)
        return fprintf (stderr, "FAIL: bad arguments\n"), 2;

    static const LV2_Feature* nothing[] = { NULL };
    const LV2_Feature* const* features = full ? vorraLv2Features (1, maxBlock, atomCapacity)
                                       : eightBytes ? vorraLv2FeaturesStoring (1, maxBlock, atomCapacity, sizeof (int64_t)) : nothing;
    LilvInstance* instance = lilv_plugin_instantiate (plugin, rate, features);
    if (instance == NULL)
        return fprintf (stderr, "FAIL: the plug-in does not instantiate with the features '%s'\n", offered), 1;

    float* in[2] = { calloc ((size_t) run, sizeof (float)), calloc ((size_t) run, sizeof (float)) };
    float* out[2] = { calloc ((size_t) run, sizeof (float)), calloc ((size_t) run, sizeof (float)) };
    if (! vorraLv2ConnectPorts (instance, world, plugin, in, out, atomIn, atomOut, controls, 64))
        return fprintf (stderr, "FAIL: not stereo in and out\n"), 1;
    if (! full && ! eightBytes)
    {
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        for (uint32_t i = 0; i < lilv_plugin_get_num_ports (plugin); ++i)
            if (lilv_port_is_a (plugin, lilv_plugin_get_port_by_index (plugin, i), atomClass))
                lilv_instance_connect_port (instance, i, NULL);
        lilv_node_free (atomClass);
    }
    for (int i = 8; i < argc; ++i)
    {
        char id[64];
        float value;
        const int port = sscanf (argv[i], "%63[^=]=%f", id, &value) == 2 ? vorraLv2PortIndex (world, plugin, id) : -1;
        if (port < 0)
            return fprintf (stderr, "FAIL: no parameter port for %s\n", argv[i]), 1;
        controls[port] = value;
    }

    FILE* input = fopen (argv[6], "rb");
    FILE* output = fopen (argv[7], "wb");
    if (input == NULL || output == NULL)
        return fprintf (stderr, "FAIL: cannot open %s or %s\n", argv[6], argv[7]), 1;
    lilv_instance_activate (instance);
    float frame[2];
    for (;;)
    {
        int frames = 0;
        while (frames < run && fread (frame, sizeof frame, 1, input) == 1)
        {
            in[0][frames] = frame[0];
            in[1][frames] = frame[1];
            ++frames;
        }
        if (frames == 0)
            break;
        LV2_Atom_Sequence* sequence = (LV2_Atom_Sequence*) atomIn;
        sequence->atom.type = vorraLv2Map (NULL, LV2_ATOM__Sequence);
        sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
        sequence->body.unit = sequence->body.pad = 0;
        ((LV2_Atom*) atomOut)->type = vorraLv2Map (NULL, LV2_ATOM__Chunk);
        ((LV2_Atom*) atomOut)->size = atomCapacity - sizeof (LV2_Atom);
        lilv_instance_run (instance, (uint32_t) frames);
        for (int n = 0; n < frames; ++n)
        {
            frame[0] = out[0][n];
            frame[1] = out[1][n];
            fwrite (frame, sizeof frame, 1, output);
        }
    }
    fclose (input);
    fclose (output);
    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);
    return 0;
}

/* Context switches, voluntary or not, of every thread of this process but this one. */
static long otherThreadsWakeups (void)
{
    const long self = (long) syscall (SYS_gettid);
    long total = 0;
    DIR* tasks = opendir ("/proc/self/task");
    for (struct dirent* task; tasks != NULL && (task = readdir (tasks)) != NULL;)
    {
        if (task->d_name[0] == '.' || atol (task->d_name) == self)
            continue;
        char path[64], line[256];
        snprintf (path, sizeof path, "/proc/self/task/%s/status", task->d_name);
        FILE* status = fopen (path, "r");
        long count;
        while (status != NULL && fgets (line, sizeof line, status) != NULL)
            if (sscanf (line, "voluntary_ctxt_switches: %ld", &count) == 1 || sscanf (line, "nonvoluntary_ctxt_switches: %ld", &count) == 1)
                total += count;
        if (status != NULL)
            fclose (status);
    }
    if (tasks != NULL)
        closedir (tasks);
    return total;
}

static void sleepSeconds (double seconds)
{
    struct timespec time = { (time_t) seconds, (long) ((seconds - (double) (time_t) seconds) * 1.0e9) };
    while (nanosleep (&time, &time) != 0) {}
}

static int idle (const LilvPlugin* plugin, int instances, double seconds)
{
    static float audio[4][256];
    LilvInstance* loaded[maxInstances];
    for (int i = 0; i < instances; ++i)
    {
        loaded[i] = lilv_plugin_instantiate (plugin, rate, vorraLv2Features (1, 256, atomCapacity));
        if (loaded[i] == NULL)
            return fprintf (stderr, "FAIL: could not instantiate\n"), 1;
        for (uint32_t p = 0; p < lilv_plugin_get_num_ports (plugin); ++p)
            lilv_instance_connect_port (loaded[i], p, p < 4 ? (void*) audio[p] : p < 64 ? (void*) &controls[p] : NULL);
        lilv_instance_activate (loaded[i]);
    }
    sleepSeconds (0.5); /* whatever starting up takes is not idling */
    const long before = otherThreadsWakeups();
    sleepSeconds (seconds);
    const long after = otherThreadsWakeups();
    printf ("%d instances, %.1f s loaded and idle: %ld wake-ups of the plug-in's threads\n", instances, seconds, after - before);
    for (int i = 0; i < instances; ++i)
    {
        lilv_instance_deactivate (loaded[i]);
        lilv_instance_free (loaded[i]);
    }
    return 0;
}

int main (int argc, char** argv)
{
    const int isRender = argc >= 8 && strcmp (argv[2], "render") == 0;
    const int isIdle = argc == 5 && strcmp (argv[2], "idle") == 0;
    if (! isRender && ! isIdle)
    {
        fprintf (stderr, "usage: vorra_lv2_guest_host URI render full|long|none MAX_BLOCK RUN IN.raw OUT.raw [ID=VALUE...]\n"
                         "       vorra_lv2_guest_host URI idle INSTANCES SECONDS\n");
        return 2;
    }
    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == NULL)
        return fprintf (stderr, "FAIL: no plug-in %s on LV2_PATH\n", argv[1]), 1;

    int instances = isIdle ? atoi (argv[3]) : 0;
    const int result = isRender ? render (world, plugin, argc, argv)
                                : idle (plugin, instances < 1 ? 1 : instances > maxInstances ? maxInstances : instances, atof (argv[4]));
    lilv_node_free (uri);
    lilv_world_free (world);
    return result;
}
