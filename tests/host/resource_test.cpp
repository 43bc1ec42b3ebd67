// Resource folders: the module's own, and the errors that malformed files raise.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host_strings.h"
#include "module_host.h"
#include "module_services.h"
#include "ocurvana.h"
#include "ops.h"
#include "resources.h"

namespace fs = std::filesystem;

// The declared parameters are read into a map and compared as a whole with the expected one, so a
// missing, an extra and a changed parameter each fail the test. The keys are the module's id
// constants, which ties the resource file to the numbers the code compiles with.
TEST(Resources, ModuleResourceDeclaresEveryParameterWithItsType) {
    const std::optional<host::ResourceFolder> res = host::LoadResourceFolder(CURVANA_SOURCE_RES);
    // A fatal check, because the lines below dereference the optional.
    ASSERT_TRUE(res.has_value());
    EXPECT_EQ(res->strings.at(10000), "Curvana");
    // This must stop the test on failure: the at() call below would otherwise throw instead of
    // reporting a plain mismatch.
    ASSERT_EQ(res->descriptions.count("OCurvana"), 1u);

    using T = host::ParameterType;
    const std::map<int32_t, std::pair<T, std::string>> expected = {
        {OFFSET, {T::Real, "OFFSET"}},
        {ROTATION, {T::Real, "ROTATION"}},
        {GUIDE_SPLINE, {T::Link, "GUIDE_SPLINE"}},
        {TWIST_CURVE, {T::Curve, "TWIST_CURVE"}},
        {SCALE_CURVE, {T::Curve, "SCALE_CURVE"}},
        {STRETCH, {T::Bool, "STRETCH"}},
        {STRETCH_FACTOR, {T::Real, "STRETCH_FACTOR"}},
        {TWIST, {T::Real, "TWIST"}},
        {SCALE, {T::Real, "SCALE"}},
        {RESERVED_1009, {T::Real, "RESERVED_1009"}},
        {POST_COMMAND_VALUE, {T::Real, "POST_COMMAND_VALUE"}},
        {POST_COMMAND_OPTION_A, {T::Bool, "POST_COMMAND_OPTION_A"}},
        {POST_COMMAND_OPTION_B, {T::Bool, "POST_COMMAND_OPTION_B"}},
        {POST_COMMAND_OPTION_C, {T::Bool, "POST_COMMAND_OPTION_C"}},
        {GUIDE_LENGTH, {T::Real, "GUIDE_LENGTH"}},
        {RAIL_SPLINE, {T::Link, "RAIL_SPLINE"}},
        {UP_VECTOR, {T::Vector, "UP_VECTOR"}},
        {MULTITHREADED, {T::Bool, "MULTITHREADED"}},
    };
    std::map<int32_t, std::pair<T, std::string>> declared;
    for (const host::DescriptionParameter& p : res->descriptions.at("OCurvana").parameters) {
        // Assignment by id would let a repeated id silently replace the earlier entry. That cannot
        // hide a fault here, since the loader refuses repeated ids, as the res_duplicate_id case
        // below checks.
        declared[p.id] = {p.type, p.name};
        // Labels are left out of the map comparison, so their wording may change freely; they only
        // have to be present.
        EXPECT_FALSE(p.label.empty()) << p.name;
    }
    EXPECT_EQ(declared, expected);
}

TEST(Resources, MalformedFilesNameFileLineAndFault) {
    struct Case {
        const char* folder;
        const char* file;  // relative to the folder
        // Counted from 1. The value 0 stands for a fault of the file as a whole, as when a
        // description declares no parameters.
        int line;
        const char* message;
    };
    const Case cases[] = {
        {"res_bad_type", "description/OCurvana.desc", 3,
         "unknown parameter type 'reel' (expected real, bool, link, curve or vector)"},
        {"res_duplicate_id", "description/OCurvana.desc", 3, "parameter id 1000 appears again (first on line 1)"},
        {"res_duplicate_name", "description/OCurvana.desc", 2, "parameter name OFFSET appears again (first on line 1)"},
        {"res_bad_name", "description/OCurvana.desc", 1,
         "'2OFFSET' is not a parameter name (letters, digits and _, not starting with a digit)"},
        {"res_missing_label", "description/OCurvana.desc", 2,
         "incomplete entry: expected <type> <id> <NAME> \"<label>\""},
        {"res_no_parameters", "description/OCurvana.desc", 0, "the description declares no parameters"},
        {"res_unclosed_text", "strings.txt", 1, "quoted text is not closed"},
        {"res_bad_string_id", "strings.txt", 2, "'ten' is not an id (a decimal number from 0 to 2147483647)"},
        {"res_extra_word", "strings.txt", 1, "unexpected 'extra' after the entry"},
        {"res_bad_escape", "strings.txt", 2, "unknown escape in quoted text (only \\\" and \\\\ are known)"},
        {"res_duplicate_string", "strings.txt", 3, "string id 10000 appears again (first on line 1)"},
        {"res_unquoted_text", "strings.txt", 1, "expected the text in double quotes, found 'Curvana'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = fs::path(CURVANA_TEST_DATA) / c.folder;
        try {
            host::LoadResourceFolder(folder.string());
            // Reached only when the load returns without throwing. The failure is not fatal, so
            // the remaining folders are still tried.
            ADD_FAILURE() << "no error raised";
        } catch (const host::ResourceError& e) {
            // Compared as paths, element by element, so a mere difference in separators does not
            // count as a mismatch.
            EXPECT_EQ(fs::path(e.File()), folder / c.file);
            EXPECT_EQ(e.Line(), c.line);
            EXPECT_EQ(e.Message(), c.message);
            // The full text is file, line and message joined by colons. The host's log is checked
            // further down against prefixes of this form, so changing the layout breaks those
            // tests too.
            EXPECT_EQ(std::string(e.what()),
                      (folder / c.file).string() + ":" + std::to_string(c.line) + ": " + c.message);
        }
    }
}

// Text quoted from a broken file must not carry raw bytes into a terminal or log. Control bytes
// and bytes that are not UTF-8 appear as \x and two hex digits, printable ones stay as they are,
// and long text is cut.
TEST(Resources, MessagesQuoteCorruptInputEscapedAndShort) {
    struct Case {
        const char* what;
        const char* file;  // relative to the folder
        std::string content;
        std::string message;
    };
    // Well beyond the limit: of these 200 letters the message keeps the first 60 and then adds
    // three dots.
    const std::string runaway(200, 'z');
    // In the contents a single backslash makes a real byte, while the doubled one in the messages
    // is literal text. A C++ hex escape swallows as many hex digits as follow it, so take care
    // when editing: a letter from a to f directly after \x07 would become part of the escape.
    const Case cases[] = {
        {"terminal controls in an id", "strings.txt", "\x1b[31mboom\x07 \"x\"\n",
         "'\\x1b[31mboom\\x07' is not an id (a decimal number from 0 to 2147483647)"},
        {"a runaway unquoted text", "strings.txt", "10000 " + runaway + "\n",
         "expected the text in double quotes, found '" + runaway.substr(0, 60) + "...'"},
        {"bytes that are not UTF-8 after an entry", "strings.txt", "10000 \"x\" \xff\xfe\xc3\n",
         "unexpected '\\xff\\xfe\\xc3' after the entry"},
        {"a type word of controls", "description/OCurvana.desc", "\x01\x02\x7f 1000 OFFSET \"Offset\"\n",
         "unknown parameter type '\\x01\\x02\\x7f' (expected real, bool, link, curve or vector)"},
        {"a name with a backspace", "description/OCurvana.desc", "real 1000 OFF\bSET \"Offset\"\n",
         "'OFF\\x08SET' is not a parameter name (letters, digits and _, not starting with a digit)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case leaves the corrupt file as the only one in it, so no other
        // file can raise the error first.
        moduletest::TempFolder temp;
        // For strings.txt the parent is the temporary folder itself, which exists already;
        // create_directories accepts that without an error.
        fs::create_directories((temp.Path() / c.file).parent_path());
        // Binary mode keeps the bytes exactly as listed. The stream is a temporary, so it is
        // flushed and closed at the end of this statement, before the load opens the file.
        std::ofstream(temp.Path() / c.file, std::ios::binary) << c.content;
        try {
            host::LoadResourceFolder(temp.Path().string());
            ADD_FAILURE() << "no error raised";
        } catch (const host::ResourceError& e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.Line(), 1);
        }
    }
}

TEST(Resources, EscapesAndCommentsInTexts) {
    moduletest::TempFolder temp;
    // One file covers an indented comment, an empty line, a tab as separator, both escapes, a #
    // inside quotes that is text, a comment after the entry, a carriage return before the line end
    // and an empty text.
    std::ofstream(temp.Path() / "strings.txt") << "  # comment\n\n10000\t\"a \\\"b\\\" \\\\ #c\"   # trailing\r\n"
                                               << "7 \"\"\n";
    const std::map<int32_t, std::string> strings = host::ParseStringTable((temp.Path() / "strings.txt").string());
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(strings, (std::map<int32_t, std::string>{{7, ""}, {10000, "a \"b\" \\ #c"}}));
}

TEST(Resources, HostLoadAnswersNullForNothingOrBadInput) {
    // The log must start empty, because the error counts below are totals and not differences.
    host::ResetModuleServices();
    moduletest::TempFolder empty;
    struct Case {
        fs::path folder;
        size_t errors;  // recorded so far
    };
    // An empty folder and a missing one count as nothing to load and leave the log alone; only the
    // malformed folder adds an error. The expected totals are therefore 0, 0 and 1, and depend on
    // this order.
    for (const Case& c : {Case{empty.Path(), 0}, Case{empty.Path() / "missing", 0},
                          Case{fs::path(CURVANA_TEST_DATA) / "res_bad_type", 1}}) {
        SCOPED_TRACE(c.folder.string());
        CvLocation location = host::MakeLocation(c.folder.string());
        // Each capture has to be ended by GetCapturedStderr before the next begins, since
        // googletest allows one stderr capture at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(host::kModuleOps.LoadResource(&location), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // kept in the log; the caller reports it
        host::kModuleOps.LocationDestroy(&location);
        EXPECT_EQ(host::ResourceLog().errors.size(), c.errors);
    }
    EXPECT_TRUE(host::ResourceLog().loadedFolders.empty());
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the error begins with the folder's path.
    EXPECT_EQ(host::ResourceLog().errors.back().rfind((fs::path(CURVANA_TEST_DATA) / "res_bad_type").string(), 0), 0u);

    // A good folder: strings as host strings, unknown ids none, released with the resource.
    const int64_t strings = host::LiveStrings();
    CvLocation location = host::MakeLocation(CURVANA_SOURCE_RES);
    CvResource* res = host::kModuleOps.LoadResource(&location);
    // The location goes before the resource is read, so the resource must not depend on it.
    host::kModuleOps.LocationDestroy(&location);
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(host::ResourceLog().loadedFolders, std::vector<std::string>{CURVANA_SOURCE_RES});
    EXPECT_EQ(host::StringText(host::kModuleOps.ResourceString(res, 10000)), "Curvana");
    EXPECT_EQ(host::kModuleOps.ResourceString(res, 4), nullptr);
    host::kModuleOps.ReleaseResource(res, 1);
    // Back to the count taken before the load: neither the load nor the lookup may leave a string
    // behind once the resource is released.
    EXPECT_EQ(host::LiveStrings(), strings);
    host::ResetModuleServices();
}

TEST(Resources, FolderEntriesThatCannotBeInspectedAreResourceErrors) {
    // A link that loops is neither a file nor missing: the folder is refused, naming the
    // entry, and the host's load answers null without letting anything escape.
    struct Case {
        const char* what;
        fs::path entry;  // relative to the folder; made a link to itself
    };
    for (const Case& c : {Case{"description file", fs::path("description") / "loop.desc"},
                          Case{"string table", "strings.txt"}}) {
        SCOPED_TRACE(c.what);
        // Reset for each case, so that exactly one logged error can be expected each time.
        host::ResetModuleServices();
        moduletest::TempFolder temp;
        const fs::path folder = temp.Path() / "res";
        // Starting from a complete, valid copy makes the looping link the only thing wrong with
        // the folder.
        moduletest::CopyModuleResource(folder);
        // An existing strings.txt has to go first, as create_symlink fails on a name already in
        // use. For a name that does not exist, remove just answers false.
        fs::remove(folder / c.entry);
        // A relative link target is resolved from the folder holding the link, so the bare file
        // name makes it point to itself. Using description/loop.desc as the target would look for
        // description/description/loop.desc, which is merely missing and no loop.
        fs::create_symlink(c.entry.filename(), folder / c.entry);
        try {
            host::LoadResourceFolder(folder.string());
            ADD_FAILURE() << "no error raised";
        } catch (const host::ResourceError& e) {
            EXPECT_EQ(fs::path(e.File()), folder / c.entry);
            EXPECT_EQ(e.Line(), 0);
            // The expected text is asked of the system, because its wording differs between
            // platforms.
            EXPECT_EQ(e.Message(), std::error_code(ELOOP, std::generic_category()).message());
        }
        CvLocation location = host::MakeLocation(folder.string());
        EXPECT_EQ(host::kModuleOps.LoadResource(&location), nullptr);
        host::kModuleOps.LocationDestroy(&location);
        // The direct load above threw without logging, so the single entry comes from the host's
        // load. The check is fatal because the next line indexes the list.
        ASSERT_EQ(host::ResourceLog().errors.size(), 1u);
        EXPECT_EQ(host::ResourceLog().errors[0].rfind((folder / c.entry).string() + ":0: ", 0), 0u)
            << host::ResourceLog().errors[0];
    }
    host::ResetModuleServices();
}
