/*
 * Creates plug-in objects and runs the modifiers among them on the polygon objects directly above.
 * CreatePluginObject ties an instance to a scene object; EvaluateDocument later finds such objects
 * as children and calls their record's operations in two rounds, first the dirty checks, then the
 * deformations. The deformations share the parent's points, each starting from what the one before
 * left.
 */
#include "evaluate.h"

#include <vector>

namespace host {
namespace {

bool IsModifier(const Object& object) {
    const PluginInstance* plugin = object.Plugin();
    return plugin != nullptr && plugin->instance != nullptr && (plugin->record.info & CV_OBJECTINFO_MODIFIER);
}

std::vector<Object*> ModifiersBelow(const Object& object) {
    std::vector<Object*> modifiers;
    for (Object* child : object.Children())
        if (IsModifier(*child)) modifiers.push_back(child);
    return modifiers;
}

void CheckDirty(Document& doc, Object& modifier) {
    PluginInstance& plugin = *modifier.Plugin();
    if (plugin.record.checkDirty) plugin.record.checkDirty(plugin.instance, &modifier, &doc);
}

void Deform(Document& doc, Object& modifier, Object& deformed) {
    PluginInstance& plugin = *modifier.Plugin();
    if (plugin.record.modifyPoints == nullptr) return;
    // Read anew for each modifier; the callback gets pointers to these local copies, valid only
    // during the call.
    const CvMatrix deformedGlobal = deformed.Global();
    const CvMatrix modifierGlobal = modifier.Global();
    plugin.record.modifyPoints(plugin.instance, &modifier, &doc, &deformed, &deformedGlobal, &modifierGlobal, 1.0, 0,
                               nullptr);
}

}  // namespace

Object* CreatePluginObject(Document& doc, const CvObjectRegistration& record, int32_t pluginId, std::string name,
                           Object* parent) {
    if (record.allocate == nullptr) return nullptr;
    void* instance = record.allocate();
    if (instance == nullptr) return nullptr;
    Object& object = doc.Create(ObjectType::Plugin, std::move(name), parent);
    // Attached before init, which already receives the object, and so that doc.Remove on failure
    // also disposes of the instance.
    object.SetPlugin(PluginInstance{pluginId, record, instance});
    if (record.init != nullptr && !record.init(instance, &object)) {
        doc.Remove(object);
        return nullptr;
    }
    return &object;
}

void EvaluateDocument(Document& doc) {
    for (Object* object : doc.Objects()) {
        if (object->Type() != ObjectType::Polygon) continue;
        const std::vector<Object*> modifiers = ModifiersBelow(*object);
        if (modifiers.empty()) continue;
        for (Object* modifier : modifiers) CheckDirty(doc, *modifier);
        // Deformations work on the current points, so without this each evaluation would bend the
        // last one's result further.
        object->RestorePoints();
        for (Object* modifier : modifiers) Deform(doc, *modifier, *object);
    }
}

}  // namespace host
