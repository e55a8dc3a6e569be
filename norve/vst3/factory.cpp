/*
 * Offers the host one registered plug-in class and builds instances of it. register_class fills a
 * process-wide Registration once, and the single Factory reads it for every answer, so
 * registration has to come before the host's first query. createInstance checks the class id,
 * makes a Component and passes on the interface the host asked for.
 */
#include "norve/vst3/factory.hpp"

#include <atomic>
#include <cstring>
#include <mutex>

#include "norve/core/fail.hpp"
#include "norve/vst3/component.hpp"
#include "norve/vst3/strings.hpp"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace norve_vst3 {

namespace {

using namespace Steinberg;

// A null plugin_class means that nothing is registered, and the other two fields have meaning only
// when it is set. The class is pointed to, not owned, so it must outlive every use of the factory.
struct Registration {
    const norve_shell::PluginClass* plugin_class = nullptr;
    TUID class_id{};
    std::string sub_categories;
};

Registration& registration() {
    static Registration r;
    return r;
}

// Takes untyped pointers because createInstance receives the class id as FIDString although it is
// 16 raw bytes. A string comparison would stop at the first zero byte.
bool same_iid(const void* a, const void* b) { return std::memcmp(a, b, sizeof(TUID)) == 0; }

// Lives as long as the module; hosts' references only count, they never free it.
class Factory final : public IPluginFactory3 {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        if (same_iid(iid, FUnknown_iid) || same_iid(iid, IPluginFactory_iid) || same_iid(iid, IPluginFactory2_iid) ||
            same_iid(iid, IPluginFactory3_iid)) {
            // The four interfaces form a single inheritance chain, so one IPluginFactory3 pointer
            // serves them all.
            addRef();
            *obj = static_cast<IPluginFactory3*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return refs_.fetch_add(1) + 1; }
    uint32 PLUGIN_API release() override { return refs_.fetch_sub(1) - 1; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) return kInvalidArgument;
        const auto& d = descriptor();
        copy_ascii(info->vendor, PFactoryInfo::kNameSize, d.vendor);
        copy_ascii(info->url, PFactoryInfo::kURLSize, d.url);
        copy_ascii(info->email, PFactoryInfo::kEmailSize, d.email);
        // Announces UTF-16 class information, which getClassInfoUnicode supplies.
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32 PLUGIN_API countClasses() override { return registration().plugin_class ? 1 : 0; }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        if (info == nullptr || index != 0 || !registration().plugin_class) return kInvalidArgument;
        std::memcpy(info->cid, registration().class_id, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        copy_ascii(info->category, PClassInfo::kCategorySize, kVstAudioEffectClass);
        copy_ascii(info->name, PClassInfo::kNameSize, descriptor().name);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (info == nullptr || index != 0 || !registration().plugin_class) return kInvalidArgument;
        const auto& d = descriptor();
        std::memcpy(info->cid, registration().class_id, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        copy_ascii(info->category, PClassInfo::kCategorySize, kVstAudioEffectClass);
        copy_ascii(info->name, PClassInfo::kNameSize, d.name);
        info->classFlags = 0;
        copy_ascii(info->subCategories, PClassInfo2::kSubCategoriesSize, registration().sub_categories);
        copy_ascii(info->vendor, PClassInfo2::kVendorSize, d.vendor);
        copy_ascii(info->version, PClassInfo2::kVersionSize, d.version);
        copy_ascii(info->sdkVersion, PClassInfo2::kVersionSize, kVstVersionString);
        return kResultOk;
    }

    // Name, vendor and versions are UTF-16 here, while the category fields stay 8-bit in this
    // struct too. The sizes count characters, not bytes.
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (info == nullptr || index != 0 || !registration().plugin_class) return kInvalidArgument;
        const auto& d = descriptor();
        std::memcpy(info->cid, registration().class_id, sizeof(TUID));
        info->cardinality = PClassInfo::kManyInstances;
        copy_ascii(info->category, PClassInfo::kCategorySize, kVstAudioEffectClass);
        copy_utf16(info->name, PClassInfo::kNameSize, d.name);
        info->classFlags = 0;
        copy_ascii(info->subCategories, PClassInfo2::kSubCategoriesSize, registration().sub_categories);
        copy_utf16(info->vendor, PClassInfo2::kVendorSize, d.vendor);
        copy_utf16(info->version, PClassInfo2::kVersionSize, d.version);
        copy_utf16(info->sdkVersion, PClassInfo2::kVersionSize, kVstVersionString);
        return kResultOk;
    }

    // Nothing is kept here: each instance receives its host context through Component::initialize.
    tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultOk; }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || iid == nullptr || !registration().plugin_class) return kInvalidArgument;
        // A foreign class id fails before anything is built, with the host's pointer already set
        // to null.
        if (!same_iid(cid, registration().class_id)) return kNoInterface;
        auto* component = new Component(*registration().plugin_class);
        // A new component starts with one reference. If the interface is found the count goes to 2
        // and the release below leaves 1 for the host; if not, that release takes it to 0 and
        // deletes the component.
        const tresult result = component->queryInterface(reinterpret_cast<const char*>(iid), obj);
        component->release();  // the creation reference; the host holds its own now (or none)
        return result;
    }

private:
    // Dereferences the registered class, so it may only be called after register_class has run.
    static const norve_shell::PluginDescriptor& descriptor() { return registration().plugin_class->descriptor; }
    // Starts at 0, unlike a component's count, because plugin_factory adds the caller's reference
    // itself.
    std::atomic<uint32> refs_{0};
};

Factory& factory_object() {
    static Factory factory;
    return factory;
}

}  // namespace

void register_class(const norve_shell::PluginClass& plugin_class, const ClassId& class_id) {
    static std::once_flag once;
    std::call_once(once, [&] {
        // Checked before anything is stored. The component describes any count other than 1 as
        // stereo, so a bus with 6 channels would be announced wrongly.
        for (const auto& layout : plugin_class.bus_layouts)
            if (layout.input_channels < 1 || layout.input_channels > 2 || layout.output_channels < 1 ||
                layout.output_channels > 2)
                norve_core::fail("a VST3 bus layout must have one or two channels per bus");
        auto& r = registration();
        std::memcpy(r.class_id, class_id.data(), sizeof(TUID));
        // A category of "Reverb" gives "Fx|Reverb"; an empty one gives plain "Fx", without a
        // trailing separator.
        r.sub_categories = plugin_class.descriptor.category.empty() ? "Fx" : "Fx|" + plugin_class.descriptor.category;
        // Assigned last, since countClasses and the class queries take a non-null pointer to mean
        // that the id and categories are filled in.
        r.plugin_class = &plugin_class;
    });
}

Steinberg::IPluginFactory* plugin_factory() {
    Factory& factory = factory_object();
    factory.addRef();
    return &factory;
}

}  // namespace norve_vst3
