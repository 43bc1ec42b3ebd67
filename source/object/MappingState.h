// What one deformation pass hands to the per-point mapping: filled once before the first
// point, then only read (by the serial loop and by every thread of the parallel loop).
#pragma once

#include <cstdint>

#include "Curvana.h"
#include "c4d_host.h"

struct MappingState {
    const BaseObject* guideObject;   // the linked guide object; its global matrix is queried per point
    Matrix toModifierSpace;          // deformed object's space → the deformer's own space
    Vector* points;                  // the deformed object's points, written in place (entry i by point i)
    double guideLength;              // the guide's total length
    bool guideClosed;                // the guide spline's own closed switch
    bool stretch;
    double stretchFactor;
    double stretchBase;              // guideLength / 1000
    double offset;                   // OFFSET, plus 1000 on a closed guide
    const CurveData* scaleCurve;     // may be null
    double scale;
    double twistDegrees;             // TWIST in degrees
    const CurveData* twistCurve;     // may be null
    bool hasRail;                    // the rail link names an object with a spline form
    const Curvana* owner;            // the instance whose evaluators serve the sampling
    const BaseObject* guideSpline;   // the guide's spline form; never null
    Vector guideStartTangent;
    Vector guideEndTangent;
    Vector guideStartPoint;
    Vector guideEndPoint;
    Matrix railMatrix;               // the rail object's global matrix; identity without one
    const BaseObject* railSpline;    // null without a rail
    Vector railStartTangent;         // the four rail samples are zero without a rail
    Vector railEndTangent;
    Vector railStartPoint;
    Vector railEndPoint;
    double railLength;               // only read with a rail
    double quarterTurn;              // π/2, added to the rail frame's angle
    double rotation;                 // ROTATION, radians
    Matrix toObjectSpace;            // world space → deformed object's space
    const float* weights;            // one per point, or null
    Vector upVector;                 // up direction of the single-guide frame
};
