/*  The effect for the browser page: the plug-in's own Effect behind a few plain C
    functions that the page's AudioWorklet and its offline render call. Built to
    WebAssembly by scripts/web-build.sh; nothing here knows the browser.

    The module stands alone. It imports two functions that do nothing here,
    env.emscripten_notify_memory_growth and wasi_snapshot_preview1.proc_exit; once
    instantiated, call its _initialize() before anything else. Its memory can grow
    when an effect is made, so views into it are taken afresh after vk_create. */

#include "Effect.h"
#include "Parameters.h"
#include "SoftFlush.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

using namespace vorra::plugins::kelm;

namespace
{
/** The longest block the page hands over at once. */
constexpr int maxBlock = 8192;

/** An effect with its block buffers and the parameter values as a host last set them. */
struct WebEffect
{
    Effect effect;
    Effect::ParameterValues values {};
    float left[maxBlock] {};
    float right[maxBlock] {};
};

/** A value in parameter units to its place on the control's travel (0 to 1), and back,
    with the plug-in's framework's arithmetic: clamped to the range, the skew applied as
    a power. */
float toTravel (const ParameterRange& r, float v) noexcept
{
    v = (v <= r.minimum || r.maximum <= r.minimum) ? r.minimum : (v >= r.maximum ? r.maximum : v);
    const float proportion = std::clamp ((v - r.minimum) / (r.maximum - r.minimum), 0.0f, 1.0f);
    return r.skew == 1.0f ? proportion : std::pow (proportion, r.skew);
}

float fromTravel (const ParameterRange& r, float travel) noexcept
{
    float proportion = std::clamp (travel, 0.0f, 1.0f);
    if (r.skew != 1.0f && proportion > 0.0f)
        proportion = std::exp (std::log (proportion) / r.skew);
    const float v = r.minimum + (r.maximum - r.minimum) * proportion;
    return (v <= r.minimum || r.maximum <= r.minimum) ? r.minimum : (v >= r.maximum ? r.maximum : v);
}

/** What the plug-in's engine reads after a host sets a parameter to v: the host's set
    goes to the travel and back, and the parameter state takes the parameter's travel
    and back again. For a skewed range that can move the last bits. */
float asHostSets (const ParameterRange& r, float v) noexcept
{
    const float held = fromTravel (r, toTravel (r, v));
    return fromTravel (r, toTravel (r, held));
}

bool isParameter (int index) noexcept { return index >= 0 && index < static_cast<int> (parameterCount); }
} // namespace

#define VK_EXPORT extern "C" __attribute__ ((used, visibility ("default")))

VK_EXPORT int vk_parameter_count() { return static_cast<int> (parameterCount); }
VK_EXPORT int vk_max_block() { return maxBlock; }

VK_EXPORT const char* vk_parameter_id (int index) { return isParameter (index) ? parameterIds[static_cast<size_t> (index)] : ""; }
VK_EXPORT const char* vk_parameter_name (int index) { return isParameter (index) ? parameterRanges[static_cast<size_t> (index)].name : ""; }
VK_EXPORT float vk_parameter_default (int index) { return isParameter (index) ? parameterRanges[static_cast<size_t> (index)].defaultValue : 0.0f; }

/** The plug-in's text for a parameter's value: the value as it holds it, with seven
    decimals. Valid until the next call. */
VK_EXPORT const char* vk_value_text (int index, float value)
{
    static char text[48];
    const float held = isParameter (index) ? asHostSets (parameterRanges[static_cast<size_t> (index)], value) : value;
    std::snprintf (text, sizeof text, "%.7f", static_cast<double> (held));
    return text;
}

VK_EXPORT WebEffect* vk_create (double sampleRate)
{
    auto* web = new (std::nothrow) WebEffect();
    if (web == nullptr)
        return nullptr;
    for (size_t i = 0; i < parameterCount; ++i)
        web->values[i] = parameterRanges[i].defaultValue;
    web->effect.prepare (sampleRate);
    return web;
}

VK_EXPORT void vk_destroy (WebEffect* web) { delete web; }

VK_EXPORT void vk_set (WebEffect* web, int index, float value)
{
    if (web != nullptr && isParameter (index))
        web->values[static_cast<size_t> (index)] = asHostSets (parameterRanges[static_cast<size_t> (index)], value);
}

VK_EXPORT float vk_get (WebEffect* web, int index)
{
    return web != nullptr && isParameter (index) ? web->values[static_cast<size_t> (index)] : 0.0f;
}

VK_EXPORT float* vk_left (WebEffect* web) { return web != nullptr ? web->left : nullptr; }
VK_EXPORT float* vk_right (WebEffect* web) { return web != nullptr ? web->right : nullptr; }

VK_EXPORT void vk_process (WebEffect* web, int numSamples)
{
    if (web == nullptr)
        return;
    numSamples = std::clamp (numSamples, 0, maxBlock);
    // The plug-in's processor reads a denormal input sample as zero (SoftFlush.h).
    for (int i = 0; i < numSamples; ++i)
    {
        web->left[i] = flushed (web->left[i]);
        web->right[i] = flushed (web->right[i]);
    }
    web->effect.process (web->values, web->left, web->right, numSamples);
}

VK_EXPORT double vk_settle (WebEffect* web)
{
    return web != nullptr ? static_cast<double> (web->effect.settle (web->values)) : 0.0;
}

VK_EXPORT float vk_level (WebEffect* web) { return web != nullptr ? web->effect.levelEnvelope : 0.0f; }
