// Binding the statically linked module to the in-process host, as the host's loader binds
// a loaded one, and putting everything back between tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "curvana_abi.h"

namespace moduletest {

// Fills the module's g_maxon method tables (memory and strings) from the host.
void FillModuleRecord();

// Ends every binding of the module, clears its resource record (which the module never
// clears itself within one load) and resets the host's module services, memory switches
// and library overrides.
void ResetModule();

// Action 1 with `table` and a location holding `moduleFile` (destroyed after the call: the
// module keeps its own copy); null `moduleFile` passes no location.
int32_t BindModule(const CvHostTable* table, const char* moduleFile);
// Action 1 with the host's root table.
int32_t BindModule(const std::string& moduleFile);
// Action 6 with a module message; action 2; action 3.
int32_t SendModuleMessage(int32_t id);
int32_t StartModule();
int32_t EndModule();

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The whole file as bytes ("" when it cannot be read).
std::string ReadFileText(const std::filesystem::path& file);

// Copies the module's own resource folder (the source tree's res/) to `folder`.
void CopyModuleResource(const std::filesystem::path& folder);

}  // namespace moduletest

// Tests of the module's entry, hooks and registration: each starts with an unbound module
// and a clean host, and ends every binding it made.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
