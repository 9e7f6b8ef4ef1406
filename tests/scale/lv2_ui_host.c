/* A small LV2 UI host on lilv and Xlib that opens the plug-in's window as a DAW embeds
 * it: in a window of the host's own (ui:parent), which the UI resizes (ui:resize), with
 * instance access, the idle interface and the options, where the host may pass a scale.
 *
 *   vorra_lv2_ui_host URI SCALE|none
 *
 * SCALE is offered as ui:scaleFactor (a 4-byte atom:Float) at instantiation; "none"
 * offers no scale. The host then reads commands on stdin, one a line, and answers each
 * on stdout once the window has settled:
 *
 *   size         "size WxH window ID": the host window's size and X id
 *   scale S      sets ui:scaleFactor to S through the UI's options interface, then size
 *   quit
 *
 * The bundle is found through LV2_PATH; the display is DISPLAY's.
 */
#include "Lv2Host.h"

#include <lv2/instance-access/instance-access.h>
#include <lv2/ui/ui.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

static Display* display;
static Window parent;

/* Errors are reported and the host goes on, as a toolkit's host does: on a bare X server
   some of the window properties the framework sets name atoms nobody has made yet. */
static int reportError (Display* errorDisplay, XErrorEvent* error)
{
    static int reported;
    char text[128];
    XGetErrorText (errorDisplay, error->error_code, text, sizeof text);
    if (reported++ == 0)
        fprintf (stderr, "X error (ignored, and any after it): %s, request %d\n", text, error->request_code);
    return 0;
}

static int resizeParent (LV2UI_Feature_Handle handle, int width, int height)
{
    (void) handle;
    if (width > 0 && height > 0)
        XResizeWindow (display, parent, (unsigned) width, (unsigned) height);
    XFlush (display);
    return 0;
}

static const LV2UI_Descriptor* findUi (const LilvPlugin* plugin, LilvWorld* world, const char** bundlePath)
{
    LilvNode* x11 = lilv_new_uri (world, LV2_UI__X11UI);
    LilvUIs* uis = lilv_plugin_get_uis (plugin);
    const LV2UI_Descriptor* found = NULL;
    LILV_FOREACH (uis, i, uis)
    {
        const LilvUI* ui = lilv_uis_get (uis, i);
        if (! lilv_ui_is_a (ui, x11))
            continue;
        char* binary = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), NULL);
        *bundlePath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), NULL);
        void* library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
        LV2UI_DescriptorFunction descriptors = library != NULL ? (LV2UI_DescriptorFunction) dlsym (library, "lv2ui_descriptor") : NULL;
        for (uint32_t n = 0; descriptors != NULL && found == NULL; ++n)
        {
            const LV2UI_Descriptor* descriptor = descriptors (n);
            if (descriptor == NULL)
                break;
            if (strcmp (descriptor->URI, lilv_node_as_uri (lilv_ui_get_uri (ui))) == 0)
                found = descriptor;
        }
        if (found == NULL)
            fprintf (stderr, "FAIL: no UI descriptor in %s (%s)\n", binary, dlerror());
        break;
    }
    lilv_node_free (x11);
    return found;
}

/* Runs the UI's idle callback and the X events for a while, so resizes and paints land. */
static void settle (const LV2UI_Idle_Interface* idle, LV2UI_Handle ui, int milliseconds)
{
    for (int elapsed = 0; elapsed < milliseconds; elapsed += 10)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
        }
        if (idle != NULL && idle->idle (ui) != 0)
            return;
        usleep (10000);
    }
}

static void printSize (void)
{
    XWindowAttributes attributes;
    XSync (display, False);
    XGetWindowAttributes (display, parent, &attributes);
    printf ("size %dx%d window 0x%lx\n", attributes.width, attributes.height, (unsigned long) parent);
    fflush (stdout);
}

int main (int argc, char** argv)
{
    if (argc != 3)
        return fprintf (stderr, "usage: vorra_lv2_ui_host URI SCALE|none\n"), 2;
    const int offersScale = strcmp (argv[2], "none") != 0;
    static float scale;
    scale = offersScale ? strtof (argv[2], NULL) : 1.0f;

    XSetErrorHandler (reportError);
    display = XOpenDisplay (NULL);
    if (display == NULL)
        return fprintf (stderr, "FAIL: no display\n"), 1;

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all (world);
    LilvNode* uri = lilv_new_uri (world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
    if (plugin == NULL)
        return fprintf (stderr, "FAIL: %s not found\n", argv[1]), 1;
    LilvInstance* instance = lilv_plugin_instantiate (plugin, 48000, vorraLv2Features (1, 512, 65536));
    if (instance == NULL)
        return fprintf (stderr, "FAIL: the plug-in does not instantiate\n"), 1;

    const char* bundlePath = NULL;
    const LV2UI_Descriptor* descriptor = findUi (plugin, world, &bundlePath);
    if (descriptor == NULL)
        return fprintf (stderr, "FAIL: no X11 UI\n"), 1;

    parent = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 100, 100, 0, 0, 0);
    XStoreName (display, parent, "Vorra LV2 UI host");
    XMapWindow (display, parent);
    XSync (display, False);

    static LV2_Options_Option options[2];
    options[0] = (LV2_Options_Option) { LV2_OPTIONS_INSTANCE, 0, vorraLv2Map (NULL, LV2_UI__scaleFactor), sizeof (float),
                                        vorraLv2Map (NULL, LV2_ATOM__Float), &scale };
    memset (&options[1], 0, sizeof options[1]); /* the array ends with a zeroed entry */
    static LV2UI_Resize resize = { NULL, resizeParent };
    const LV2_Feature mapFeature = { LV2_URID__map, &vorraLv2UridMap };
    const LV2_Feature parentFeature = { LV2_UI__parent, (void*) (uintptr_t) parent };
    const LV2_Feature instanceFeature = { LV2_INSTANCE_ACCESS_URI, lilv_instance_get_handle (instance) };
    const LV2_Feature resizeFeature = { LV2_UI__resize, &resize };
    const LV2_Feature idleFeature = { LV2_UI__idleInterface, NULL };
    const LV2_Feature optionsFeature = { LV2_OPTIONS__options, offersScale ? options : &options[1] };
    const LV2_Feature* features[] = { &mapFeature, &parentFeature, &instanceFeature, &resizeFeature, &idleFeature, &optionsFeature, NULL };

    LV2UI_Widget widget = NULL;
    LV2UI_Handle ui = descriptor->instantiate (descriptor, argv[1], bundlePath, NULL, NULL, &widget, features);
    if (ui == NULL)
        return fprintf (stderr, "FAIL: the UI does not instantiate\n"), 1;
    const LV2UI_Idle_Interface* idle = descriptor->extension_data != NULL ? descriptor->extension_data (LV2_UI__idleInterface) : NULL;
    const LV2_Options_Interface* optionsInterface = descriptor->extension_data != NULL ? descriptor->extension_data (LV2_OPTIONS__interface) : NULL;
    if (idle == NULL || optionsInterface == NULL)
        return fprintf (stderr, "FAIL: the UI offers no idle or options interface\n"), 1;

    char line[256];
    struct pollfd input = { STDIN_FILENO, POLLIN, 0 };
    for (;;)
    {
        settle (idle, ui, 50);
        if (poll (&input, 1, 0) <= 0)
            continue;
        if (fgets (line, sizeof line, stdin) == NULL || strncmp (line, "quit", 4) == 0)
            break;
        if (strncmp (line, "scale ", 6) == 0)
        {
            scale = strtof (line + 6, NULL);
            optionsInterface->set (ui, options);
        }
        settle (idle, ui, 700);
        printSize();
    }

    descriptor->cleanup (ui);
    lilv_instance_free (instance);
    lilv_node_free (uri);
    lilv_world_free (world);
    XDestroyWindow (display, parent);
    XCloseDisplay (display);
    return 0;
}
