// Reads a VST3 plug-in's program lists through its unit interface, apart from the rest of the
// host so that only this file sees the VST3 SDK headers.
#include "PluginHost.h"

// Limits the JUCE header to the VST3 SDK's declarations; the SDK sources it can also pull in would
// otherwise be defined a second time here.
#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>
#undef JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY

namespace cinderhost
{

// getExtensions calls back into the local visitor before it returns, so names is complete by the
// return. An instance that is not VST3 leaves the list empty.
juce::StringArray vst3ProgramNames (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        juce::StringArray names;

        void visitVST3Client (const VST3Client& client) override
        {
            auto* component = client.getIComponentPtr();
            if (component == nullptr)
                return;
            Steinberg::Vst::IUnitInfo* units = nullptr;
            if (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
                || units == nullptr)
                return;
            // Names of all lists are joined in list order: lists of 3 and 2 programs give 5 names.
            for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
            {
                Steinberg::Vst::ProgramListInfo info {};
                if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                    continue;
                // Programs are addressed by the list's id from info, not by its index.
                for (Steinberg::int32 program = 0; program < info.programCount; ++program)
                {
                    Steinberg::Vst::String128 name {};
                    if (units->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                        names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
                }
            }
            // Balances the reference that queryInterface handed out.
            units->release();
        }
    };

    Visitor visitor;
    instance.getExtensions (visitor);
    return visitor.names;
}

} // namespace cinderhost
