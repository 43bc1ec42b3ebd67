/*
 * Runs each pass over the document's plug-in objects, letting each draw into that pass's view and
 * keeping its answer beside it.
 */
#include "draw.h"

namespace host {

std::array<DrawPass, kDrawPassCount> DrawDocument(Document& doc) {
    std::array<DrawPass, kDrawPassCount> passes;
    // Taken once, so the five passes share one object order.
    const std::vector<Object*> objects = doc.Objects();
    for (int32_t pass = 0; pass < kDrawPassCount; ++pass) {
        DrawPass& drawn = passes[static_cast<size_t>(pass)];
        drawn.pass = pass;
        for (Object* object : objects) {
            const PluginInstance* plugin = object->Plugin();
            if (plugin == nullptr || plugin->instance == nullptr || plugin->record.draw == nullptr) continue;
            drawn.view.BeginObject(object);
            const int32_t result = plugin->record.draw(plugin->instance, object, pass, &drawn.view, nullptr);
            drawn.answers.push_back({object, result});
        }
        // Detaches the last object, so the view no longer has it as the current one.
        drawn.view.BeginObject(nullptr);
    }
    return passes;
}

}  // namespace host
