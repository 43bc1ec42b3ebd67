// The host's draw step: every plug-in object of a document is drawn in each pass, and
// what it draws is recorded per pass.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "curvana_abi.h"
#include "scene.h"
#include "tools.h"

namespace host {

// The passes the draw step runs, in this order: CV_DRAWPASS_OBJECT to CV_DRAWPASS_XRAY.
constexpr int32_t kDrawPassCount = 5;

// What one object's draw operation answered in a pass.
struct DrawAnswer {
    const Object* object;
    int32_t result;  // CV_DRAWRESULT_*
};

// One pass: the view every object drew into (each call stamped with its object) and the
// answers, in the order the objects were drawn.
struct DrawPass {
    int32_t pass = 0;
    View view;
    std::vector<DrawAnswer> answers;
};

// For each pass 0..4, calls draw(instance, object, pass, view, null) of every plug-in
// object of the document whose type offers a draw operation, in the document's object
// order. Host thread.
std::array<DrawPass, kDrawPassCount> DrawDocument(Document& doc);

}  // namespace host
