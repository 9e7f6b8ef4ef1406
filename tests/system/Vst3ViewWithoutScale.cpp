// The VST3 editor as a host that passes no scale opens it (several Linux DAWs do): the
// module's factory, component and controller driven through the SDK's interfaces
// directly, the view attached to a window of the host's own, and nothing asked of its
// content scale support. Prints "scale none: WxH", the size the view asked for, once it
// has settled, and holds the window open for HOLD seconds for a capture. Linux only.
#include <juce_audio_processors/juce_audio_processors.h>

#if JUCE_LINUX
 #define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
 #include <juce_audio_processors/format_types/juce_VST3Headers.h>
 #include <dlfcn.h>
 #include <iostream>

namespace
{
using namespace Steinberg;

/** The host's window: takes the size the view asks for, as a DAW's plug-in window does. */
struct HostFrame : IPlugFrame, juce::Component
{
    HostFrame()
    {
        setName ("Vorra VST3 editor");
        setOpaque (true);
        setSize (100, 100);
        addToDesktop (0);
        setVisible (true);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override
    {
        if (view == nullptr || newSize == nullptr)
            return kInvalidArgument;
        setSize (newSize->getWidth(), newSize->getHeight());
        view->onSize (newSize);
        return kResultTrue;
    }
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
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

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
    const auto module = juce::File (bundle).getChildFile ("Contents/x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so");
    void* library = module.isEmpty() ? nullptr : dlopen (module[0].getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::cerr << "FAIL: no module in " << bundle << std::endl, 1;
    using Entry = bool (*) (void*);
    using GetFactory = IPluginFactory* (*)();
    if (auto* entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry")))
        entry (library);
    auto* getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
    IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
    if (factory == nullptr)
        return std::cerr << "FAIL: no factory" << std::endl, 1;

    Vst::IComponent* component = nullptr;
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }
    TUID controllerId;
    Vst::IEditController* controller = nullptr;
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
    if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return std::cerr << "FAIL: no X11 editor view" << std::endl, 1;
    auto frame = std::make_unique<HostFrame>();
    view->setFrame (frame.get());
    ViewRect size;
    if (view->getSize (&size) == kResultOk)
        frame->setSize (size.getWidth(), size.getHeight());
    if (view->attached (frame->getWindowHandle(), kPlatformTypeX11EmbedWindowID) != kResultOk)
        return std::cerr << "FAIL: the view does not attach" << std::endl, 1;

    auto* messages = juce::MessageManager::getInstance();
    messages->runDispatchLoopUntil (1500);
    std::cout << "scale none: " << frame->getWidth() << "x" << frame->getHeight() << std::endl;
    messages->runDispatchLoopUntil (juce::roundToInt (hold * 1000.0));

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
#else
int showEditorWithoutScale (const juce::String&, double)
{
    return 2; // the Windows host takes its scale from its parent window's DPI
}
#endif
