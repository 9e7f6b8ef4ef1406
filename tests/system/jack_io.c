/* Plays a unit impulse into two JACK ports and records two others.

     vorra_jack_io OUT.raw FRAMES PLAY_LEFT PLAY_RIGHT RECORD_LEFT RECORD_RIGHT

   Once every connection is made, the player sends one impulse on both channels and the
   recorder keeps FRAMES frames from that cycle on, written as interleaved float32. The
   player and the recorder are separate clients, so the graph runs player, effect,
   recorder in one cycle and nothing feeds back. */

#include <jack/jack.h>

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static jack_port_t* playPorts[2];
static jack_port_t* recordPorts[2];
static atomic_int armed;
static atomic_int impulseSent;
static float* recording;
static jack_nframes_t recordingFrames;
static atomic_uint recorded;

static int play (jack_nframes_t n, void* arg)
{
    (void) arg;
    for (int c = 0; c < 2; ++c)
    {
        float* out = jack_port_get_buffer (playPorts[c], n);
        memset (out, 0, n * sizeof (float));
        if (atomic_load (&armed) && ! atomic_load (&impulseSent))
            out[0] = 1.0f;
    }
    if (atomic_load (&armed))
        atomic_store (&impulseSent, 1);
    return 0;
}

static int record (jack_nframes_t n, void* arg)
{
    (void) arg;
    if (! atomic_load (&armed))
        return 0;
    const float* in[2] = { jack_port_get_buffer (recordPorts[0], n), jack_port_get_buffer (recordPorts[1], n) };
    unsigned done = atomic_load (&recorded);
    for (jack_nframes_t i = 0; i < n && done < recordingFrames; ++i, ++done)
    {
        recording[2 * done] = in[0][i];
        recording[2 * done + 1] = in[1][i];
    }
    atomic_store (&recorded, done);
    return 0;
}

static void pause10ms (void)
{
    const struct timespec t = { 0, 10 * 1000 * 1000 };
    nanosleep (&t, NULL);
}

static jack_client_t* openClient (const char* name, JackProcessCallback callback)
{
    jack_client_t* client = jack_client_open (name, JackNoStartServer, NULL);
    if (client == NULL)
    {
        fprintf (stderr, "vorra_jack_io: cannot open a JACK client\n");
        exit (1);
    }
    jack_set_process_callback (client, callback, NULL);
    return client;
}

int main (int argc, char** argv)
{
    if (argc != 7)
    {
        fprintf (stderr, "usage: vorra_jack_io OUT.raw FRAMES PLAY_L PLAY_R RECORD_L RECORD_R\n");
        return 2;
    }
    recordingFrames = (jack_nframes_t) strtoul (argv[2], NULL, 10);
    recording = calloc ((size_t) recordingFrames * 2, sizeof (float));

    jack_client_t* player = openClient ("vorra_player", play);
    jack_client_t* recorder = openClient ("vorra_recorder", record);
    const char* names[2] = { "ch_1", "ch_2" };
    for (int c = 0; c < 2; ++c)
    {
        playPorts[c] = jack_port_register (player, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        recordPorts[c] = jack_port_register (recorder, names[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    if (jack_activate (player) != 0 || jack_activate (recorder) != 0)
    {
        fprintf (stderr, "vorra_jack_io: cannot activate\n");
        return 1;
    }

    for (int c = 0; c < 2; ++c)
    {
        if (jack_connect (player, jack_port_name (playPorts[c]), argv[3 + c]) != 0
            || jack_connect (recorder, argv[5 + c], jack_port_name (recordPorts[c])) != 0)
        {
            fprintf (stderr, "vorra_jack_io: cannot connect %s / %s\n", argv[3 + c], argv[5 + c]);
            return 1;
        }
    }

    /* Connections are applied by the server between cycles: wait until all four show. */
    for (int tries = 0; ; ++tries)
    {
        if (jack_port_connected (playPorts[0]) && jack_port_connected (playPorts[1])
            && jack_port_connected (recordPorts[0]) && jack_port_connected (recordPorts[1]))
            break;
        if (tries > 1000)
        {
            fprintf (stderr, "vorra_jack_io: connections never appeared\n");
            return 1;
        }
        pause10ms();
    }
    for (int i = 0; i < 20; ++i) /* a few more cycles, so the graph order is settled */
        pause10ms();

    atomic_store (&armed, 1);
    const double seconds = (double) recordingFrames / jack_get_sample_rate (recorder);
    for (int waited = 0; atomic_load (&recorded) < recordingFrames; ++waited)
    {
        if (waited > (int) (seconds * 100.0) + 3000)
        {
            fprintf (stderr, "vorra_jack_io: recorded only %u of %u frames\n", atomic_load (&recorded), recordingFrames);
            return 1;
        }
        pause10ms();
    }

    jack_deactivate (player);
    jack_deactivate (recorder);
    jack_client_close (player);
    jack_client_close (recorder);

    FILE* out = fopen (argv[1], "wb");
    if (out == NULL || fwrite (recording, sizeof (float) * 2, recordingFrames, out) != recordingFrames || fclose (out) != 0)
    {
        fprintf (stderr, "vorra_jack_io: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
