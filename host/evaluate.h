// The host's evaluation of a document, and the creation of plug-in objects.
#pragma once

#include <cstdint>
#include <string>

#include "scene.h"

namespace host {

// Creates a plug-in object of a registered type in `doc`: allocates an instance through
// the record, makes the object (type Plugin, holding a copy of the record) and initialises
// the instance on it. Null when the allocation answers null (no object is made) or the
// initialisation answers false (the object is removed again, its instance released and
// destroyed).
Object* CreatePluginObject(Document& doc, const CvObjectRegistration& record, int32_t pluginId, std::string name,
                           Object* parent = nullptr);

// One evaluation of the document, as the host runs it. For every point or polygon object
// that has modifier plug-in objects directly below it, in creation order: each modifier's
// dirty check, then the authored points restored once, then each modifier's deformation
// (level of detail 1, flags 0, no thread), in the order of the children, so that
// modifiers stack. The host then draws the document (DrawDocument, draw.h).
void EvaluateDocument(Document& doc);

}  // namespace host
