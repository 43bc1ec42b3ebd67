// The module's identity records, as the host finds them through g_maxon after loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "c4d_host.h"
#include "c4d_identity.h"

namespace {

// Compared by position with the module's list, so the order here is part of the expectation.
const std::vector<std::string> kDependencies = {
    "net.maxon.c4d.cinema.framework", "net.maxon.command.framework", "net.maxon.core.framework",
    "net.maxon.crypt.framework",      "net.maxon.image.framework",   "net.maxon.math.framework",
    "net.maxon.mesh_misc.framework",  "net.maxon.python.framework",
};

// The length test has to come first: for a shorter s the unsigned subtraction would wrap and
// compare would throw out_of_range. With the 11-character tail ".CurvanaR21", a 5-character s is
// turned down before that.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The module record in g_maxon's list whose identifier ends in ".CurvanaR21", or null.
const CvEntity* FindModuleRecord() {
    for (const CvEntity* m = g_maxon.modules; m != nullptr; m = m->nextModule) {
        if (m->id.text != nullptr && EndsWith(m->id.text, ".CurvanaR21")) return m;
    }
    return nullptr;
}

std::vector<std::string> UnitNames(const CvEntity& module) {
    std::vector<std::string> names;
    // Names are collected in list order. A unit needs a non-null text here, because a std::string
    // cannot be built from a null pointer.
    for (const CvEntity* u = module.firstUnit; u != nullptr; u = u->nextUnit) names.push_back(u->id.text);
    return names;
}

}  // namespace

TEST(ModuleIdentity, ModuleRecordStandsInTheFrameworkRecord) {
    EXPECT_EQ(g_maxon.version, 21014);
    const CvEntity* module = FindModuleRecord();
    ASSERT_NE(module, nullptr);
    // Compares addresses: the list must hold the module's own record, not a copy of it.
    EXPECT_EQ(module, &g_moduleRecord);
    EXPECT_EQ(module->kind, CV_ENTITY_MODULE);
    EXPECT_EQ(module->flags, uint32_t(CV_ENTITY_FLAGS_NONE));
    EXPECT_EQ(module->id.key, framework::IdentifierKey(module->id.text));
    // Reverse-domain form: at least a domain of two parts before the last component.
    const std::string id = module->id.text;
    // Two dots mean at least three components, as in "a.b.CurvanaR21"; "a.CurvanaR21" would fail.
    EXPECT_GE(std::count(id.begin(), id.end(), '.'), 2) << id;

    const CvEntity* owner = module->owner;
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->kind, CV_ENTITY_TRANSLATION_UNIT);
    EXPECT_STREQ(owner->id.text, "register.cpp");
    EXPECT_EQ(owner->flags, uint32_t(CV_ENTITY_FLAGS_REGISTRATION_UNIT));
    EXPECT_EQ(owner->module, module);
    bool isChild = false;
    // The link has to hold both ways: the module names its owner, and the owner's child chain must
    // contain the module. The comparison binds before the |=, so one match anywhere in the chain
    // is enough.
    for (const CvEntity* c = owner->firstChild; c != nullptr; c = c->nextSibling) isChild |= c == module;
    EXPECT_TRUE(isChild);
}

TEST(ModuleIdentity, DependencyListInOrder) {
    const CvEntity& module = g_moduleRecord;
    // Fatal on purpose: the loop below runs over the eight expected names and would read past the
    // end of a shorter list.
    ASSERT_EQ(module.dependencyCount, 8);
    ASSERT_NE(module.dependencies, nullptr);
    for (size_t i = 0; i < kDependencies.size(); ++i) {
        EXPECT_STREQ(module.dependencies[i].text, kDependencies[i].c_str()) << "entry " << i + 1;
        EXPECT_EQ(module.dependencies[i].key, framework::IdentifierKey(kDependencies[i].c_str()));
    }
}

TEST(ModuleIdentity, SecondDependencyListRefused) {
    const CvId* list = g_moduleRecord.dependencies;
    // Read beforehand, so that the test asks for a rise by one and does not depend on refusals
    // counted earlier.
    const int32_t refused = framework::RefusedDependencyLists();
    CvId other[1] = {{"net.example.other.framework", 0}};
    // The array is local to the test, so it must not end up in the global record, which would then
    // point at a dead stack array. The refusal shows in the answer, the unchanged list and count,
    // and the counter.
    EXPECT_FALSE(framework::AttachDependencyList(&g_moduleRecord, other, 1));
    EXPECT_EQ(g_moduleRecord.dependencies, list);
    EXPECT_EQ(g_moduleRecord.dependencyCount, 8);
    EXPECT_EQ(framework::RefusedDependencyLists(), refused + 1);
}

TEST(ModuleIdentity, UnitsOfTheSourceFiles) {
    const std::vector<std::string> units = UnitNames(g_moduleRecord);
    // The registration file (registered before the module record) and files registered
    // after it; every unit names its module and carries a file name without directories.
    for (const char* file : {"register.cpp", "c4d_entry.cpp", "c4d_identity.cpp", "main.cpp", "c4d_resource.cpp"}) {
        // Searches for each name instead of comparing whole lists, so further units and their
        // order are left open.
        EXPECT_NE(std::find(units.begin(), units.end(), file), units.end()) << file;
    }
    for (const CvEntity* u = g_moduleRecord.firstUnit; u != nullptr; u = u->nextUnit) {
        EXPECT_EQ(u->kind, CV_ENTITY_TRANSLATION_UNIT);
        EXPECT_EQ(u->module, &g_moduleRecord);
        EXPECT_EQ(std::string(u->id.text).find('/'), std::string::npos) << u->id.text;
        EXPECT_EQ(u->id.key, framework::IdentifierKey(u->id.text));
    }
}

TEST(ModuleIdentity, IdentifierListResetsAtItsEnd) {
    // Declared outside the block, so that the entries can still be read after the list that filled
    // them has ended.
    CvId ids[3] = {{"a.b", 0}, {"c.d", 0}, {"e.f", 0}};
    {
        const framework::IdentifierList list{ids, 3};
        EXPECT_EQ(ids[0].key, framework::IdentifierKey("a.b"));
        EXPECT_EQ(ids[2].key, framework::IdentifierKey("e.f"));
        EXPECT_NE(ids[0].key, ids[1].key);
    }
    // The end of the list clears text and key of each entry, including the texts that the caller
    // had supplied.
    for (const CvId& id : ids) {
        EXPECT_EQ(id.text, nullptr);
        EXPECT_EQ(id.key, 0u);
    }
}

TEST(ModuleIdentity, KeyIsFnv1a) {
    // Published 64-bit FNV-1a values.
    EXPECT_EQ(framework::IdentifierKey(""), 0xcbf29ce484222325ull);
    // One byte is enough to tell FNV-1a from FNV-1, which multiplies before the exclusive-or and
    // gives another value. The longer input below chains the step over six bytes.
    EXPECT_EQ(framework::IdentifierKey("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(framework::IdentifierKey("foobar"), 0x85944171f73967e8ull);
}
