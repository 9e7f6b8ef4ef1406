// The VST3 editor as a host that passes no scale opens it (several Linux DAWs do): the
// module's factory, component and controller driven through the SDK's interfaces
// directly, the view attached to a window of the host's own, and nothing asked of its
// content scale support. Prints "scale none: WxH", the size in pixels the view asked
// for, once it has settled, and holds the window open for HOLD seconds for a capture.
// On Linux the plug-in then takes the desktop's scale, on Windows its parent window's DPI.
#include <juce_audio_processors/juce_audio_processors.h>

// Loads a plug-in module by hand, builds its component and controller, and shows the controller's
// view inside a plain desktop window. Control runs straight down showEditorWithoutScale, from
// module to factory, component, controller, view and window, and any failed step prints a FAIL
// line and returns 1. HostFrame is both the window and the frame object the view calls back: size
// requests arrive in resizeView while the message loop runs and are kept in its pixels field,
// which is printed afterwards. Teardown goes in roughly the opposite order, since the view points
// at the frame and the two halves of the plug-in point at each other.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#include <iostream>
#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace
{
using namespace Steinberg;

#if JUCE_WINDOWS
constexpr auto moduleFolder = "Contents/x86_64-win", moduleName = "*.vst3", moduleEntry = "InitDll";
const auto platformType = kPlatformTypeHWND;
void* openModule (const juce::File& f) { return LoadLibraryW (f.getFullPathName().toWideCharPointer()); }
void* symbol (void* module, const char* name) { return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (module), name)); }
#else
constexpr auto moduleFolder = "Contents/x86_64-linux", moduleName = "*.so", moduleEntry = "ModuleEntry";
const auto platformType = kPlatformTypeX11EmbedWindowID;
// RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
// module's symbols from being used to resolve libraries loaded later.
void* openModule (const juce::File& f) { return dlopen (f.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL); }
void* symbol (void* module, const char* name) { return dlsym (module, name); }
#endif

/** The host's window: takes the size in pixels the view asks for, as a DAW's plug-in
    window does (the framework sizes a window in its display's logical units). */
struct HostFrame : IPlugFrame, juce::Component
{
    // The 100 by 100 size is only a placeholder until the view reports its own. addToDesktop
    // creates the native window whose handle the view is attached to.
    HostFrame()
    {
        setName ("Vorra VST3 editor");
        setOpaque (true);
        setSize (100, 100);
        addToDesktop (0);
        setVisible (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Called by the view. The window is resized first, then onSize tells the view that the size it
    // asked for is in force.
    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        setPixelSize (newSize->getWidth(), newSize->getHeight());
        view->onSize (newSize);
        return kResultTrue;
    }
    // Converts physical pixels to the logical units setSize takes: at a display scale of 1.5, 900
    // pixels become 600 units. The exact request is kept in pixels because rounding can lose it:
    // 901 becomes 601 units, which is 901.5 pixels.
    void setPixelSize (int width, int height)
    {
        pixels = { width, height };
        const auto scale = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale;
        setSize (juce::roundToInt (width / scale), juce::roundToInt (height / scale));
    }
    juce::Point<int> pixels;
    // The cast picks the IPlugFrame base, whose address can differ from that of the whole object.
    // Any other interface asked for, a run loop included, is refused with a null object.
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = static_cast<IPlugFrame*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // The count is constant because the unique_ptr in showEditorWithoutScale owns the frame; a
    // release by the view must not delete it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

// Gives null for a null object or an interface it lacks. A non-null result carries a reference
// that the caller has to release.
template <typename Interface>
Interface* queried (FUnknown* object)
{
    Interface* result = nullptr;
    if (object != nullptr)
        object->queryInterface (Interface::iid, reinterpret_cast<void**> (&result));
    return result;
}
} // namespace

int showEditorWithoutScale (const juce::String& bundle, double hold)
{
    const auto module = juce::File (bundle).getChildFile (moduleFolder).findChildFiles (juce::File::findFiles, false, moduleName);
    void* library = module.isEmpty() ? nullptr : openModule (module[0]);
    if (library == nullptr)
        return std::cerr << "FAIL: no module in " << bundle << std::endl, 1;
    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*)();
    // Has to run before the factory is requested. A module that exports no such entry is still
    // used.
    if (auto* entry = reinterpret_cast<Entry> (symbol (library, moduleEntry)))
        entry (library);
    auto* getFactory = reinterpret_cast<GetFactory> (symbol (library, "GetPluginFactory"));
    IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
    if (factory == nullptr)
        return std::cerr << "FAIL: no factory" << std::endl, 1;

    Vst::IComponent* component = nullptr;
    // Stops at the first audio effect class that yields a component; classes of other categories,
    // such as controllers, are passed over.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }
    TUID controllerId;
    Vst::IEditController* controller = nullptr;
    // The order matters: each test relies on the ones before it, and the short-circuit keeps a
    // null component or controller from being called.
    if (component == nullptr || component->initialize (nullptr) != kResultOk || component->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller->initialize (nullptr) != kResultOk)
        return std::cerr << "FAIL: the component or its controller does not initialise" << std::endl, 1;
    auto* componentPoint = queried<Vst::IConnectionPoint> (component);
    auto* controllerPoint = queried<Vst::IConnectionPoint> (controller);
    if (componentPoint == nullptr || controllerPoint == nullptr)
        return std::cerr << "FAIL: no connection points" << std::endl, 1;
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    IPlugView* view = controller->createView (Vst::ViewType::kEditor);
    if (view == nullptr || view->isPlatformTypeSupported (platformType) != kResultTrue)
        return std::cerr << "FAIL: no editor view for " << platformType << std::endl, 1;
    auto frame = std::make_unique<HostFrame>();
    // Set before attaching, so that a size request made during attached already reaches
    // resizeView.
    view->setFrame (frame.get());
    ViewRect size;
    if (view->getSize (&size) == kResultOk)
        frame->setPixelSize (size.getWidth(), size.getHeight());
    if (view->attached (frame->getWindowHandle(), platformType) != kResultOk)
        return std::cerr << "FAIL: the view does not attach" << std::endl, 1;

    auto* messages = juce::MessageManager::getInstance();
    // Size requests that depend on messages are handled only while this loop runs, so pixels is
    // read after it.
    messages->runDispatchLoopUntil (1500);
    std::cout << "scale none: " << frame->pixels.x << "x" << frame->pixels.y << std::endl;
    messages->runDispatchLoopUntil (juce::roundToInt (hold * 1000.0));

    // The view lets go of the window while that still exists, and drops its frame pointer before
    // the frame is destroyed. The connection points are parted before either side is terminated,
    // and terminate comes before the final release.
    view->removed();
    view->setFrame (nullptr);
    view->release();
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    componentPoint->release();
    controllerPoint->release();
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
    factory->release();
    frame.reset();
    return 0;
}
