/*
 * Drives the module through c4d_main, with one wrapper for each action, and gives tests temporary
 * folders and resource copies to work on. The fixture calls ResetModule both before and after a
 * test, so state left by code that ran outside the fixture is cleared too.
 */
#include "module_host.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "c4d_entry.h"
#include "c4d_host.h"
#include "c4d_resource.h"
#include "host_strings.h"
#include "libraries.h"
#include "memory.h"
#include "module_services.h"
#include "ops.h"

namespace moduletest {


void FillModuleRecord() { host::FillFrameworkRecord(g_maxon); }

void ResetModule() {
    FillModuleRecord();
    host::ResetMemory();
    host::RestoreLibraries();
    host::FailStringCreate(0);
    while (framework::UseCount() > 0) EndModule();
    // Runs once the use count has dropped to zero, and before the record it belongs to is blanked.
    FreeModuleResource();
    ModuleResource = ModuleResourceRecord{};
    host::OverrideHostFolder(std::nullopt);
    host::ResetModuleServices();
}

int32_t BindModule(const CvHostTable* table, const char* moduleFile) {
    if (moduleFile == nullptr) return c4d_main(CV_ACTION_INIT, const_cast<CvHostTable*>(table), nullptr, nullptr);
    CvLocation location = host::MakeLocation(moduleFile);
    // The answer is kept so that the location can be destroyed before returning.
    const int32_t answer = c4d_main(CV_ACTION_INIT, const_cast<CvHostTable*>(table), nullptr, &location);
    host::kModuleOps.LocationDestroy(&location);
    return answer;
}

int32_t BindModule(const std::string& moduleFile) { return BindModule(&host::HostTable(), moduleFile.c_str()); }

int32_t SendModuleMessage(int32_t id) {
    // The id travels as the pointer's own value, not as an address to read from.
    return c4d_main(CV_ACTION_MESSAGE, reinterpret_cast<void*>(intptr_t(id)), nullptr, nullptr);
}

int32_t StartModule() { return c4d_main(CV_ACTION_START, nullptr, nullptr, nullptr); }
int32_t EndModule() { return c4d_main(CV_ACTION_END, nullptr, nullptr, nullptr); }

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "curvana-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so afterwards `pattern` holds the real folder name.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder in " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void CopyModuleResource(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // No overwrite option is given, so a file already present in `folder` makes this throw.
    std::filesystem::copy(CURVANA_SOURCE_RES, folder, std::filesystem::copy_options::recursive);
}

}  // namespace moduletest

void ModuleTest::SetUp() { moduletest::ResetModule(); }
void ModuleTest::TearDown() { moduletest::ResetModule(); }
