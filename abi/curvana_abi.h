/*
 * The one header that the host and a module share.
 *
 * The host hands the module one root table (CvHostTable) at binding time; every scene,
 * spline, resource and drawing operation the module needs goes through it. The host
 * framework's memory and string services reach the host through method tables that the
 * host fills into the module's exported record g_maxon before the first call.
 *
 * Conventions for every entry below:
 *  - "host thread": called on the thread that drives the module (the host's calling
 *    thread); "any thread": may be called from several threads at once without locks.
 *  - Handles (CvObject, CvDocument, ...) are owned by the host unless an entry says the
 *    caller owns what it returns.
 *  - Nothing here throws; failures are answered (null, false, a code).
 */
#ifndef CURVANA_ABI_H
#define CURVANA_ABI_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- versions and fixed ids ------------------------------------------------------- */

enum {
    CV_API_VERSION = 21000,       /* first field of CvHostTable */
    CV_FRAMEWORK_VERSION = 21014, /* first word of g_maxon */
    CV_LIBRARY_CURVE = 1009059,   /* CvCurveLibrary */
    CV_LIBRARY_DESCRIPTION = 1000467, /* CvDescriptionLibrary */
    CV_CUSTOMTYPE_CURVE = 1009060,/* custom data type of a curve in a CvData */
    CV_DATATYPE_REAL = 19,        /* CvData type tag of a real; payload holds the double's bits */
    CV_LINKFILTER_ANY = 5155,     /* ResolveObjectLink filter that accepts any object */
    CV_DATAKIND_POINTS = 5600,    /* ObjectPointArray / ObjectPointCount: the object's points */
    CV_PLUGINTYPE_OBJECT = 5,     /* RegisterHostPlugin type of an object plug-in */
    CV_OBJECTINFO_MODIFIER = 1,   /* CvObjectRegistration.info: the type deforms its parent */
    CV_SPLINE_CLOSED = 1002,      /* bool in a spline object's own container: closed switch */
    CV_MSG_POINTS_CHANGED = 5,    /* object message: its points changed */
    CV_MSG_MENUPREPARE = 22,      /* object message: about to be inserted from the menu */
    CV_MODULE_MSG_RESOURCE = 1,   /* module message (c4d_main action 6): load resources */
    CV_COMMAND_OPTIMIZE = 227     /* RunHostCommand: the host's optimise modelling command */
};

/* Module actions passed to c4d_main. */
enum {
    CV_ACTION_INIT = 1,  /* p1: const CvHostTable*, p3: const CvLocation* of the module file */
    CV_ACTION_START = 2,
    CV_ACTION_END = 3,
    CV_ACTION_QUERY = 4,
    CV_ACTION_MESSAGE = 6 /* p1: message id in its low 32 bits, p2: message data */
};

/* DIRTYFLAGS */
enum { CV_DIRTY_MATRIX = 2, CV_DIRTY_DATA = 4 };
/* OBJECTSTATE */
enum { CV_STATE_EDITOR = 0, CV_STATE_RENDER = 1, CV_STATE_DEFORM = 2 };
/* DRAWPASS */
enum { CV_DRAWPASS_OBJECT = 0, CV_DRAWPASS_BOX = 1, CV_DRAWPASS_HANDLES = 2,
       CV_DRAWPASS_HIGHLIGHTS = 3, CV_DRAWPASS_XRAY = 4 };
/* DRAWRESULT */
enum { CV_DRAWRESULT_FAILURE = 0, CV_DRAWRESULT_OK = 1, CV_DRAWRESULT_SKIP = 2 };

/* ---- plain layouts ---------------------------------------------------------------- */

typedef struct CvVector { double x, y, z; } CvVector;

/* Affine transform: M·p = off + p.x·v1 + p.y·v2 + p.z·v3. */
typedef struct CvMatrix { CvVector off, v1, v2, v3; } CvMatrix;

/* ---- opaque handles (host owned) -------------------------------------------------- */

typedef struct CvObject CvObject;       /* a scene node: null, point/polygon, spline, plug-in */
typedef struct CvDocument CvDocument;   /* the document that holds a hierarchy of objects */
typedef struct CvArcLength CvArcLength; /* arc-length evaluator of one spline segment */
typedef struct CvCurve CvCurve;         /* curve-library curve (custom data 1009060) */
typedef struct CvView CvView;           /* a viewport being drawn */
typedef struct CvBitmap CvBitmap;       /* a host bitmap */
typedef struct CvResource CvResource;   /* a loaded module resource folder */
typedef struct CvString CvString;       /* reference-counted host string; null reads as "" */

/* ---- small values the module may hold in its own memory --------------------------- */

/* A parameter container. Objects' containers live in the host (NodeParameters); a module
 * may also hold one of its own, made by ContainerInit and released by ContainerFree. */
typedef struct CvContainer { void* impl; } CvContainer;

/* A tagged host data value. Empty: type 0, payload 0. Custom data (a curve) is owned by
 * the value until DataValueFree; a real (type 19) keeps the double's bits in payload. */
typedef struct CvData { int32_t type; int32_t reserved; int64_t payload; } CvData;

/* A host location (a path). Starts empty once LocationInit ran; destroyed by
 * LocationDestroy. The module may keep one in memory of its own. */
typedef struct CvLocation { void* impl; } CvLocation;

/* Where an allocation was requested: file, line, 0. */
typedef struct CvSourceLocation { const char* file; int64_t line; int64_t reserved; } CvSourceLocation;

/* Modelling command record, six pointer-size fields. */
typedef struct CvCommandRecord {
    CvDocument* document;
    CvObject* object;
    CvContainer* settings;
    intptr_t reserved4;
    intptr_t reserved5;
    void* result; /* null on entry; the host may leave a result that ReleaseCommandRecord frees */
} CvCommandRecord;

/* ---- host libraries, found by id (FindLibrary) ------------------------------------ */

typedef struct CvCurveLibrary {
    /* Prepares a fresh curve (argument −1). Any thread of the caller's; answer not relied on. */
    bool (*CurvePrepare)(CvCurve* curve, int32_t mode);
    /* Inserts a knot at (x, y) with knot flags; answers the knot's index. Host thread. */
    int32_t (*CurveInsertKnot)(CvCurve* curve, double x, double y, int32_t flags);
    /* The curve at x as (x, y, 0); a null curve answers (x, 0, 0). Any thread, const. */
    CvVector (*CurveEvaluate)(const CvCurve* curve, double x);
} CvCurveLibrary;

typedef struct CvDescriptionLibrary {
    /* Registers description `name` of plug-in `id` from a loaded resource; true on success.
     * Host thread. */
    bool (*RegisterDescriptionResource)(int32_t id, const CvString* name, const CvResource* resource);
} CvDescriptionLibrary;

/* ---- object-type registration record ---------------------------------------------- */

/* Filled by the framework's object registration and handed to RegisterHostPlugin; the host
 * copies it. `instance` is what `allocate` answered. Every entry hands the host's
 * arguments on unchanged to the class's virtual operation. Host thread unless noted. */
typedef struct CvObjectRegistration {
    int32_t info;        /* CV_OBJECTINFO_* bits */
    int32_t diskLevel;
    const CvString* description; /* description name, e.g. "OCurvana" */
    CvBitmap* icon;      /* or null; the host keeps its own copy */

    void* (*allocate)(void);          /* a new instance, or null */
    void (*destroy)(void* instance);  /* null: nothing; else destructs and frees the block */

    /* node operations */
    bool (*init)(void* instance, CvObject* node);
    void (*release)(void* instance, CvObject* node);
    bool (*read)(void* instance, CvObject* node, void* file, int32_t level);
    bool (*write)(void* instance, CvObject* node, void* file);
    bool (*copyTo)(void* instance, void* dest, CvObject* node, CvObject* destNode, int32_t flags);
    bool (*message)(void* instance, CvObject* node, int32_t id, void* data);
    void (*getBubbleHelp)(void* instance, CvObject* node, CvString* text);
    CvDocument* (*getDocument)(void* instance, CvObject* node);
    int32_t (*getBranchInfo)(void* instance, CvObject* node, void* info, int32_t max, int32_t flags);
    bool (*isInstanceOf)(void* instance, const CvObject* node, int32_t type);
    bool (*isDocumentRelated)(void* instance, const CvObject* node, bool* related);
    bool (*getDDescription)(void* instance, CvObject* node, void* description, int32_t* flags);
    bool (*getDParameter)(void* instance, CvObject* node, const void* id, CvData* value, int32_t* flags);
    bool (*setDParameter)(void* instance, CvObject* node, const void* id, const CvData* value, int32_t* flags);
    bool (*getDEnabling)(void* instance, CvObject* node, const void* id, const CvData* value, int32_t flags);
    bool (*translateDescId)(void* instance, CvObject* node, const void* id, void* result, CvObject** resultNode);

    /* object operations */
    void (*getDimension)(void* instance, CvObject* op, CvVector* center, CvVector* radius);
    /* Draws the object in `pass` (CV_DRAWPASS_*); answers a CV_DRAWRESULT_*. */
    int32_t (*draw)(void* instance, CvObject* op, int32_t pass, CvView* view, void* viewHelp);
    int32_t (*drawShadow)(void* instance, CvObject* op, CvView* view, void* viewHelp);
    int32_t (*detectHandle)(void* instance, CvObject* op, CvView* view, int32_t x, int32_t y, int32_t qualifier);
    bool (*moveHandle)(void* instance, CvObject* op, CvObject* undo, const CvVector* mouse, int32_t hit,
                       int32_t qualifier, CvView* view);
    bool (*addToExecution)(void* instance, CvObject* op, void* list);
    int32_t (*execute)(void* instance, CvObject* op, CvDocument* doc, void* thread, int32_t priority, int32_t flags);
    void (*getModelingAxis)(void* instance, CvObject* op, CvDocument* doc, CvMatrix* axis);
    /* Deforms `op` (the deformer's parent); only handed over with CV_OBJECTINFO_MODIFIER.
     * The matrices are read only. Answers true. */
    bool (*modifyPoints)(void* instance, CvObject* deformer, CvDocument* doc, CvObject* op,
                         const CvMatrix* opGlobal, const CvMatrix* deformerGlobal, double lod,
                         int32_t flags, void* thread);
    /* The host's dirty check of the object; may mark it with MarkObjectDirty. */
    void (*checkDirty)(void* instance, CvObject* op, CvDocument* doc);
} CvObjectRegistration;

/* ---- the host's function tables ---------------------------------------------------- */

/* Parameter containers and data values. */
typedef struct CvContainerOps {
    /* The node's own container; what is set there stays with the node. Host thread. */
    CvContainer* (*NodeParameters)(CvObject* node);
    /* Stored value under id, else `def`. Host thread. */
    double (*GetReal)(const CvContainer* c, int32_t id, double def);
    bool (*GetBool)(const CvContainer* c, int32_t id, bool def);
    CvVector (*GetVector)(const CvContainer* c, int32_t id, CvVector def);
    /* The custom data of `type` stored under id (a CvCurve for 1009060), or null. Borrowed. */
    void* (*GetCustomData)(const CvContainer* c, int32_t id, int32_t type);
    /* Store a copy under id; the caller keeps (and may free) its own. Host thread. */
    void (*SetReal)(CvContainer* c, int32_t id, double value);
    void (*SetBool)(CvContainer* c, int32_t id, bool value);
    void (*SetVector)(CvContainer* c, int32_t id, CvVector value);
    void (*SetData)(CvContainer* c, int32_t id, const CvData* value);
    /* The object that link `id` names, if it is in `doc` and passes `filter`; else null. */
    CvObject* (*ResolveObjectLink)(const CvContainer* c, int32_t id, CvDocument* doc, int32_t filter);
    /* Makes a module-held container empty (mode −1, reserved null). */
    void (*Init)(CvContainer* c, int32_t mode, void* reserved);
    /* Releases what a module-held container holds; it is empty afterwards. */
    void (*Free)(CvContainer* c);

    /* The value now holds a fresh custom datum of `type` (1009060: an empty curve). */
    void (*DataInitCustom)(CvData* value, int32_t type);
    /* The custom datum of `type` inside the value, or null. Borrowed. */
    void* (*DataGetCustom)(const CvData* value, int32_t type);
    /* Releases what the value holds; it is empty afterwards. */
    void (*DataFree)(CvData* value);
} CvContainerOps;

/* Objects in the scene. */
typedef struct CvObjectOps {
    /* Global matrix (local to world). Any thread, const. */
    CvMatrix (*WorldMatrix)(const CvObject* op);
    /* Spline form of the object (a spline object answers itself), or null; null → null. */
    CvObject* (*EvaluatedSpline)(CvObject* op);
    /* Writable point array of data kind 5600, owned by the object; null without points. */
    CvVector* (*PointArray)(CvObject* op, int32_t kind, int32_t reserved);
    int32_t (*PointCount)(const CvObject* op, int32_t kind);
    /* Fresh array of one weight per point of `op` for `deformer`, or null. Caller frees it
     * with the system method Free. */
    float* (*DeformWeights)(CvObject* op, CvObject* deformer);
    /* Delivers a message to the node; the answer is the node's. Host thread. */
    bool (*SendMessage)(CvObject* node, int32_t id, void* data);
    CvDocument* (*Document)(CvObject* node);
    CvObject* (*Parent)(CvObject* node);
    /* Change count of the aspects in `mask` (CV_DIRTY_*); compared for equality only. */
    int32_t (*DirtyCount)(const CvObject* op, int32_t mask);
    /* Marks the object changed in aspect `flag`. */
    void (*MarkDirty)(CvObject* op, int32_t flag);
    /* Switches numbered state `state` (CV_STATE_*). */
    void (*SetStateFlag)(CvObject* op, int32_t state, bool value);
    /* Argument-less call a deformer makes around its point loop; the answer is ignored. */
    int32_t (*Checkpoint)(void);
} CvObjectOps;

/* Splines and arc-length evaluators. */
typedef struct CvSplineOps {
    /* Point and tangent of a spline object at parameter t ∈ [0, 1] of `segment`, in the
     * object's local space. Tangents have unit length unless the spline says otherwise.
     * Any thread, const. */
    CvVector (*PointAt)(const CvObject* spline, double t, int32_t segment, const void* reserved);
    CvVector (*TangentAt)(const CvObject* spline, double t, int32_t segment, const void* reserved);

    /* A new evaluator measuring nothing, or null. Caller owns it. */
    CvArcLength* (*ArcLengthAlloc)(void);
    /* Frees *holder (null accepted) and sets *holder to null. */
    void (*ArcLengthFree)(CvArcLength** holder);
    /* Measures `spline` (any object; one without spline form measures nothing and answers
     * false), replacing what the evaluator measured. Host thread, never during queries. */
    bool (*ArcLengthInit)(CvArcLength* e, CvObject* spline, int32_t segment, const void* reserved);
    /* Spline parameter at fraction f ∈ [0, 1] of the segment's length. Any thread, const. */
    double (*ArcLengthParameter)(const CvArcLength* e, double f);
    /* Total length of what the evaluator measured (0 when nothing). Any thread, const. */
    double (*ArcLengthTotal)(const CvArcLength* e);
} CvSplineOps;

/* Modelling commands and drawing. */
typedef struct CvToolOps {
    /* Runs modelling command `id` on record->object with record->settings; true on success. */
    bool (*RunCommand)(int32_t id, CvCommandRecord* record);
    /* Releases what *result holds (nothing when null) and sets it to null. */
    void (*ReleaseCommandRecord)(void** result);
    /* Colour (r, g, b in x, y, z) for what the view draws next. */
    void (*SetDrawColor)(CvView* view, CvVector color, int32_t option);
    /* A line between two global positions in the current colour. */
    void (*DrawLine3D)(CvView* view, CvVector start, CvVector end, int32_t option);
} CvToolOps;

/* Module services: console, resources, locations, bitmaps, registration. All on
 * the host thread. */
typedef struct CvModuleOps {
    void (*PrintConsoleLine)(const CvString* line);
    /* Loads the resource folder at `folder`; null when nothing can be loaded. Caller owns. */
    CvResource* (*LoadResource)(const CvLocation* folder);
    void (*ReleaseResource)(CvResource* resource, uint8_t flag);
    /* String `id` of a loaded resource (borrowed), or null when it has none. */
    const CvString* (*ResourceString)(const CvResource* resource, int32_t id);
    /* The folder the host reports as its own, written into an initialised location. */
    void (*HostFolder)(CvLocation* out);

    /* Locations. `dst` must be initialised (LocationInit) and is overwritten. */
    void (*LocationInit)(CvLocation* loc);
    void (*LocationCopy)(CvLocation* dst, const CvLocation* src);
    void (*LocationFromText)(CvLocation* dst, const CvString* text);
    void (*LocationFolder)(CvLocation* dst, const CvLocation* src);
    bool (*LocationEqual)(const CvLocation* a, const CvLocation* b);
    void (*LocationJoin)(CvLocation* dst, const CvLocation* src, const CvString* component);
    /* Last component as a new string reference (caller releases), or null. */
    CvString* (*LocationName)(const CvLocation* loc);
    /* The host's in-place name operation: drops the last component's extension. */
    void (*LocationStripSuffix)(CvLocation* loc);
    void (*LocationDestroy)(CvLocation* loc);

    /* Bitmaps: a new empty bitmap or null; load answers 1 on success; free accepts null. */
    CvBitmap* (*BitmapAlloc)(void);
    int32_t (*BitmapLoad)(CvBitmap* bmp, const CvLocation* file, int32_t frame, int32_t flags);
    void (*BitmapSetData)(CvBitmap* bmp, int32_t id, const CvData* value);
    void (*BitmapFree)(CvBitmap* bmp);

    /* Registers a plug-in; the host copies `record`. True on success. */
    bool (*RegisterPlugin)(int32_t version, int32_t type, int32_t id, const CvString* name,
                           const void* record, int64_t recordSize);
} CvModuleOps;

/* The root the host hands over with CV_ACTION_INIT. Lives as long as the host. */
typedef struct CvHostTable {
    int32_t version; /* the host's plug-in interface version (CV_API_VERSION) */
    const CvContainerOps* containers;
    const CvObjectOps* objects;
    const CvSplineOps* splines;
    const CvToolOps* tools;
    const CvModuleOps* module;
    /* A host library by id (CV_LIBRARY_*): a CvCurveLibrary or CvDescriptionLibrary whose
     * entries may be null, or null when the host offers none. Any thread, const. */
    const void* (*FindLibrary)(int32_t id);
} CvHostTable;

/* ---- the host framework's record, exported by the module as g_maxon ---------------- */

/* System memory, filled by the host before the first call. Any thread. */
typedef struct CvSystemMethods {
    /* A zero-filled block, or null. */
    void* (*AllocClear)(int64_t size, const CvSourceLocation* where);
    /* Releases a block (null accepted). */
    void (*Free)(void* block);
    /* Runs `destructor` on the object, then frees its block. */
    void (*FreeWithDestructorI)(void* object, void (*destructor)(void* object));
} CvSystemMethods;

/* Host strings, filled by the host before the first call. Host thread. */
typedef struct CvStringMethods {
    /* A new empty string with one reference, or null. */
    CvString* (*Create)(void);
    /* Sets the string from `length` bytes of text (−1: up to the terminator) decoded by
     * `decoding` ("net.maxon.stringdecoding.utf8"); 0 on success, else an error code. */
    int32_t (*SetCString)(CvString* s, const char* text, int64_t length, const char* decoding);
    /* A constant string held by the host's cache; never released by the caller. */
    const CvString* (*GetAndCacheConstString)(const char* text, int64_t length, int32_t mode);
    /* Inserts `count` characters of `inserted` from `start` (−1, −1: all) at `position`. */
    int32_t (*Insert)(CvString* s, int64_t position, const CvString* inserted, int64_t start, int64_t count);
    /* Length in characters; 0 for null. */
    int64_t (*GetLength)(const CvString* s);
    /* A further reference to the same string (null → null). */
    CvString* (*AddRef)(CvString* s);
    /* Drops one reference (null accepted). */
    void (*Release)(CvString* s);
} CvStringMethods;

/* Identifier: a constant text, referenced, and the key derived from it. Empty: null, 0. */
typedef struct CvId { const char* text; uint64_t key; } CvId;

enum { CV_ENTITY_TRANSLATION_UNIT = 7, CV_ENTITY_MODULE = 8 };
enum { CV_ENTITY_FLAGS_NONE = 0, CV_ENTITY_FLAGS_REGISTRATION_UNIT = 256 };

/* An identity record: a module or a translation unit. Zero-filled static storage. */
typedef struct CvEntity {
    int32_t kind;     /* CV_ENTITY_* */
    uint32_t flags;   /* as passed at initialisation */
    CvId id;          /* module identifier, or a unit's file name */
    struct CvEntity* owner;       /* module: its owner record (a unit) */
    struct CvEntity* module;      /* unit: the module it belongs to */
    struct CvEntity* nextModule;  /* module: next record in g_maxon's module list */
    struct CvEntity* firstUnit;   /* module: head of its units */
    struct CvEntity* nextUnit;    /* unit: next unit of the same module */
    struct CvEntity* firstChild;  /* records owned by this one */
    struct CvEntity* nextSibling; /* next record of the same owner */
    const CvId* dependencies;     /* module: first framework dependency, or null */
    int64_t dependencyCount;
} CvEntity;

/* The module's exported record. The host fills `system` and `strings` after loading the
 * library and before calling c4d_main. */
typedef struct CvFrameworkRecord {
    int32_t version;   /* CV_FRAMEWORK_VERSION from the start */
    CvEntity* modules; /* head of the library's module records */
    CvSystemMethods system;
    CvStringMethods strings;
} CvFrameworkRecord;

/* The module's exported entry. Host thread, one action at a time. */
typedef int32_t (*CvMainEntry)(int32_t action, void* p1, void* p2, void* p3);

#ifdef __cplusplus
}
#endif

#endif /* CURVANA_ABI_H */
