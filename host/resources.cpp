/*
 * Reads a module's resource folder into maps and lists, and stops with a ResourceError at the
 * first thing it cannot accept. LoadResourceFolder looks for strings.txt and the description
 * directory, then passes each file it finds to ParseStringTable or ParseDescription. Both parsers
 * pull entries from a LineReader until it returns an empty token list, and check words with the
 * shared helpers. The reader also holds the current line number, so a helper that calls its Fail
 * reports the line of the entry last returned by Next.
 */
#include "resources.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "excerpt.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// One non-blank, non-comment line cut into words; a quoted text is one word (unquoted).
struct Token {
    std::string text;
    bool quoted = false;
};

// Reads one file forwards, once. Errors raised through Fail carry the number of the line read
// last, so an entry has to be checked before the next call of Next.
class LineReader {
public:
    explicit LineReader(const std::string& file) : file_(file), in_(file) {
        if (!in_) throw ResourceError(file_, 0, "cannot be opened");
    }

    // The next line that holds an entry, cut into tokens; empty at the end of the file.
    std::vector<Token> Next() {
        std::string line;
        while (std::getline(in_, line)) {
            ++number_;
            // getline removes only the \n; a file with CRLF line ends would otherwise keep \r as
            // part of the last word.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<Token> tokens = Tokenise(line);
            // A line holding just "" still yields one token with empty text, so it is not mistaken
            // for a blank line or the end of the file.
            if (!tokens.empty()) return tokens;
        }
        return {};
    }

    // Being noreturn, it can stand at the end of a function that returns a value, as in
    // QuotedText.
    [[noreturn]] void Fail(const std::string& message) const { throw ResourceError(file_, number_, message); }
    int Number() const { return number_; }

private:
    // Cuts a line from left to right. Blanks, a quote and # all end a bare word, so 7"a b"#x gives
    // the bare word 7 and the quoted word a b, and drops the rest.
    std::vector<Token> Tokenise(const std::string& line) const {
        std::vector<Token> tokens;
        size_t i = 0;
        while (i < line.size()) {
            const char c = line[i];
            if (c == ' ' || c == '\t') { ++i; continue; }
            // Reached only outside quotes: QuotedText consumes a # between quotes as ordinary
            // text.
            if (c == '#') break;
            if (c == '"') {
                tokens.push_back(Token{QuotedText(line, i), true});
                continue;
            }
            // When no delimiter follows, end is npos; end - i is then a huge length that substr
            // cuts to the rest of the line, and i is set to the line's size to end the loop.
            const size_t end = line.find_first_of(" \t\"#", i);
            tokens.push_back(Token{line.substr(i, end - i), false});
            i = end == std::string::npos ? line.size() : end;
        }
        return tokens;
    }

    // The text of the quoted word starting at line[i]; i ends after the closing quote.
    std::string QuotedText(const std::string& line, size_t& i) const {
        std::string text;
        for (++i; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '"') {
                ++i;
                return text;
            }
            if (c == '\\') {
                // The length is tested first, so a backslash as the last character of the line
                // fails here and line[i + 1] is not read past the end.
                if (i + 1 >= line.size() || (line[i + 1] != '"' && line[i + 1] != '\\')) {
                    Fail("unknown escape in quoted text (only \\\" and \\\\ are known)");
                }
                // Steps onto the escaped character and takes it literally, so the loop does not
                // see an escaped quote as the closing one: "a\"b" gives a"b.
                text += line[++i];
                continue;
            }
            text += c;
        }
        // The text has to close on its own line, since the reader hands over one line at a time.
        Fail("quoted text is not closed");
    }

    std::string file_;
    std::ifstream in_;
    int number_ = 0;
};

// A word of the file, quoted in a message: escaped and cut short as Excerpt does.
std::string Quoted(const std::string& word) { return "'" + Excerpt(word) + "'"; }

// Takes the sequence length n from the lead byte, then requires n - 1 bytes of the form 10xxxxxx.
// C3 A9 passes with n = 2; C3 at the end of the text fails because i + n exceeds the size; a stray
// 80 gets n = 0 and fails.
bool IsValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t n = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 && lead >= 0xC2 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (n == 0 || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += n;
    }
    return true;
}

// from_chars accepts no leading blank or plus sign and ignores the locale. Leading zeros are
// accepted, so 007 and 7 are the same id to the duplicate checks.
int32_t ParseId(const LineReader& reader, const Token& token) {
    int32_t id = 0;
    const char* first = token.text.data();
    const char* last = first + token.text.size();
    const auto [end, error] = std::from_chars(first, last, id);
    // Each test stops a different input: "5" in quotes, 2147483648 (out of range), 12a (end stops
    // before the a) and -1.
    if (token.quoted || error != std::errc() || end != last || id < 0) {
        reader.Fail(Quoted(token.text) + " is not an id (a decimal number from 0 to 2147483647)");
    }
    return id;
}

std::string ParseText(const LineReader& reader, const Token& token, const char* what) {
    if (!token.quoted) reader.Fail(std::string("expected ") + what + " in double quotes, found " + Quoted(token.text));
    if (!IsValidUtf8(token.text)) reader.Fail(std::string(what) + " is not valid UTF-8");
    return token.text;
}

// Spells out the ASCII ranges instead of using isalnum, whose answer depends on the locale and
// which is undefined for negative char values.
bool IsIdentifier(const Token& token) {
    const std::string& s = token.text;
    if (token.quoted || s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::optional<ParameterType> TypeNamed(const std::string& word) {
    if (word == "real") return ParameterType::Real;
    if (word == "bool") return ParameterType::Bool;
    if (word == "link") return ParameterType::Link;
    if (word == "curve") return ParameterType::Curve;
    if (word == "vector") return ParameterType::Vector;
    return std::nullopt;
}

// Has to run before a parser indexes beyond tokens[0]. With too many words the message quotes the
// first surplus one, tokens[count].
void ExpectCount(const LineReader& reader, const std::vector<Token>& tokens, size_t count, const char* form) {
    if (tokens.size() < count) reader.Fail(std::string("incomplete entry: expected ") + form);
    if (tokens.size() > count) reader.Fail("unexpected " + Quoted(tokens[count].text) + " after the entry");
}

}  // namespace

// The base class is initialised first, so it builds the full text from file and message before
// they are moved into the members.
ResourceError::ResourceError(std::string file, int line, std::string message)
    : std::runtime_error(file + ":" + std::to_string(line) + ": " + message),
      file_(std::move(file)),
      line_(line),
      message_(std::move(message)) {}

// A file without entries gives an empty map, not an error.
std::map<int32_t, std::string> ParseStringTable(const std::string& file) {
    LineReader reader(file);
    std::map<int32_t, std::string> strings;
    // Kept in step with strings, so that a repeated id can be reported with the line that first
    // used it.
    std::map<int32_t, int> firstLine;
    for (std::vector<Token> tokens = reader.Next(); !tokens.empty(); tokens = reader.Next()) {
        const int32_t id = ParseId(reader, tokens[0]);
        ExpectCount(reader, tokens, 2, "<id> \"<text>\"");
        std::string text = ParseText(reader, tokens[1], "the text");
        if (auto it = firstLine.find(id); it != firstLine.end()) {
            reader.Fail("string id " + std::to_string(id) + " appears again (first on line " +
                        std::to_string(it->second) + ")");
        }
        // Recorded only after the duplicate check, which would otherwise find the entry itself.
        firstLine[id] = reader.Number();
        strings[id] = std::move(text);
    }
    return strings;
}

Description ParseDescription(const std::string& file) {
    LineReader reader(file);
    Description description{fs::path(file).stem().string(), {}};
    std::map<int32_t, int> idLine;
    std::map<std::string, int> nameLine;
    for (std::vector<Token> tokens = reader.Next(); !tokens.empty(); tokens = reader.Next()) {
        // A quoted word is refused even when it spells a type: "real" in quotes is not the keyword
        // real.
        const std::optional<ParameterType> type = tokens[0].quoted ? std::nullopt : TypeNamed(tokens[0].text);
        if (!type) {
            reader.Fail("unknown parameter type " + Quoted(tokens[0].text) + " (expected real, bool, link, curve or vector)");
        }
        ExpectCount(reader, tokens, 4, "<type> <id> <NAME> \"<label>\"");
        const int32_t id = ParseId(reader, tokens[1]);
        if (!IsIdentifier(tokens[2])) {
            reader.Fail(Quoted(tokens[2].text) + " is not a parameter name (letters, digits and _, not starting with a digit)");
        }
        std::string label = ParseText(reader, tokens[3], "the label");
        if (auto it = idLine.find(id); it != idLine.end()) {
            reader.Fail("parameter id " + std::to_string(id) + " appears again (first on line " +
                        std::to_string(it->second) + ")");
        }
        if (auto it = nameLine.find(tokens[2].text); it != nameLine.end()) {
            reader.Fail("parameter name " + Excerpt(tokens[2].text) + " appears again (first on line " +
                        std::to_string(it->second) + ")");
        }
        // Ids and names have to be unique independently, so the same line number goes into both
        // maps.
        idLine[id] = nameLine[tokens[2].text] = reader.Number();
        description.parameters.push_back(DescriptionParameter{*type, id, tokens[2].text, std::move(label)});
    }
    if (description.parameters.empty()) throw ResourceError(file, 0, "the description declares no parameters");
    return description;
}

namespace {

// Whether `path` is a file of `type`; a path that is not there is no such file, any other
// failure to look (a symlink loop, a folder that cannot be searched) is a ResourceError.
bool IsOfType(const fs::path& path, fs::file_type type) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // A missing path may set ec as well, so the status type decides whether this is a plain
    // absence or a real failure.
    if (ec && status.type() != fs::file_type::not_found) throw ResourceError(path.string(), 0, ec.message());
    return status.type() == type;
}

// The description files (*.desc) of a folder, sorted.
std::vector<fs::path> DescriptionFiles(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw ResourceError(folder.string(), 0, "cannot be listed (" + ec.message() + ")");
    std::vector<fs::path> files;
    // If increment fails, the iterator becomes the end iterator and the loop stops as if the
    // folder were finished; the check of ec after the loop tells the two apart.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::path& file = it->path();
        if (file.extension() == ".desc" && IsOfType(file, fs::file_type::regular)) files.push_back(file);
    }
    if (ec) throw ResourceError(folder.string(), 0, "cannot be listed (" + ec.message() + ")");
    // Directory order is unspecified; sorting makes the parsing order, and so which faulty file is
    // reported first, repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

std::optional<ResourceFolder> LoadResourceFolder(const std::string& folder) {
    const fs::path root(folder);
    const fs::path strings = root / "strings.txt";
    const fs::path descriptions = root / "description";
    const bool hasStrings = IsOfType(strings, fs::file_type::regular);
    const bool hasDescriptions = IsOfType(descriptions, fs::file_type::directory);
    // An existing but empty description directory does not end here: it gives a ResourceFolder
    // with no descriptions.
    if (!hasStrings && !hasDescriptions) return std::nullopt;

    ResourceFolder resource{folder, {}, {}};
    if (hasStrings) resource.strings = ParseStringTable(strings.string());
    if (hasDescriptions) {
        for (const fs::path& file : DescriptionFiles(descriptions)) {
            Description description = ParseDescription(file.string());
            // The map's pair builds its key before its value, so the name is copied before the
            // description is moved from. Files of one folder with the same extension differ in
            // stem, so no name collides.
            resource.descriptions.emplace(description.name, std::move(description));
        }
    }
    return resource;
}

}  // namespace host
