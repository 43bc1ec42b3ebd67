#include "obj_file.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "files.h"
#include "scene_description.h"

namespace tools {
namespace {

std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool ParseFiniteDouble(std::string_view word, double& value) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value);
}

// The vertex index of a face corner: the digits before the first '/'.
bool ParseCornerIndex(std::string_view word, int64_t& value) {
    word = word.substr(0, word.find('/'));
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    return ec == std::errc() && ptr == end && !word.empty();
}

class ObjParser {
public:
    explicit ObjParser(const std::string& label) : label_(label) {}

    Mesh Parse(const std::string& text) {
        std::string_view rest(text);
        while (!rest.empty()) {
            ++lineNumber_;
            size_t eol = rest.find('\n');
            std::string_view line = rest.substr(0, eol);
            rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
            if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            ParseLine(SplitWords(line));
        }
        return std::move(mesh_);
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw InputError(label_ + ":" + std::to_string(lineNumber_) + ": " + what);
    }

    void ParseLine(const std::vector<std::string_view>& words) {
        if (words.empty()) return;
        if (words[0] == "v") ParseVertex(words);
        else if (words[0] == "f") ParseFace(words);
    }

    void ParseVertex(const std::vector<std::string_view>& words) {
        if (words.size() < 4 || words.size() > 5) Fail("expected v x y z");
        double c[3];
        for (int k = 0; k < 3; ++k)
            if (!ParseFiniteDouble(words[k + 1], c[k])) Fail("expected a number, got \"" + std::string(words[k + 1]) + "\"");
        if (mesh_.points.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) Fail("too many points");
        mesh_.points.push_back({c[0], c[1], c[2]});
    }

    void ParseFace(const std::vector<std::string_view>& words) {
        if (words.size() < 4) Fail("a face needs at least 3 points");
        std::vector<int32_t> face;
        face.reserve(words.size() - 1);
        const int64_t count = static_cast<int64_t>(mesh_.points.size());
        for (size_t k = 1; k < words.size(); ++k) {
            int64_t index = 0;
            if (!ParseCornerIndex(words[k], index)) Fail("expected a point index, got \"" + std::string(words[k]) + "\"");
            // Positive indices count from 1, negative ones back from the last point so far.
            int64_t resolved = index > 0 ? index - 1 : count + index;
            if (index == 0 || resolved < 0 || resolved >= count)
                Fail("point index " + std::to_string(index) + " out of range (" + std::to_string(count) + " points)");
            face.push_back(static_cast<int32_t>(resolved));
        }
        mesh_.polygons.push_back(std::move(face));
    }

    const std::string& label_;
    int lineNumber_ = 0;
    Mesh mesh_;
};

// Text that reads back as the same double: 17 significant digits, as %.17g writes it.
void AppendNumber(std::string& out, double v) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

Mesh ParseObj(const std::string& text, const std::string& label) { return ObjParser(label).Parse(text); }

Mesh ReadObjFile(const std::filesystem::path& file) { return ParseObj(ReadTextFile(file), file.string()); }

void WriteObj(std::ostream& out, const std::vector<ObjGroup>& groups) {
    std::string text = "# curvana-host\n";
    size_t base = 1;
    for (const ObjGroup& group : groups) {
        text += "o " + group.name + "\n";
        for (const CvVector& p : *group.points) {
            text += "v ";
            AppendNumber(text, p.x);
            text += ' ';
            AppendNumber(text, p.y);
            text += ' ';
            AppendNumber(text, p.z);
            text += '\n';
        }
        for (const auto& face : *group.polygons) {
            text += 'f';
            for (int32_t index : face) {
                text += ' ';
                text += std::to_string(base + static_cast<size_t>(index));
            }
            text += '\n';
        }
        base += group.points->size();
    }
    out << text;
}

}  // namespace tools
