#include "obj_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <functional>
#include <initializer_list>
#include <limits>

#include "excerpt.h"
#include "parallel.h"
#include "vec.h"

namespace tools {
namespace {

// ---- reading ----

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The words of one line, after the comment ('#' on) and a final '\r' are cut off.
class Words {
public:
    explicit Words(std::string_view line) {
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        rest_ = line;
    }

    // The next word; empty when there is none left.
    std::string_view Next() {
        size_t i = 0;
        while (i < rest_.size() && IsBlank(rest_[i])) ++i;
        const size_t start = i;
        while (i < rest_.size() && !IsBlank(rest_[i])) ++i;
        const std::string_view word = rest_.substr(start, i - start);
        rest_.remove_prefix(i);
        return word;
    }

    size_t CountLeft() const {
        Words rest = *this;
        size_t n = 0;
        while (!rest.Next().empty()) ++n;
        return n;
    }

private:
    std::string_view rest_;
};

// Calls visit(line) for every line of `text`, without its '\n'.
template <class Visit>
void ForEachLine(std::string_view text, Visit&& visit) {
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        visit(text.substr(0, eol));
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    }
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

std::string Quoted(std::string_view word) { return "\"" + host::Excerpt(word) + "\""; }

// Whole lines of the text, read on one thread: first counted, then parsed into the places
// of the mesh that the counts of the pieces before leave to this one.
struct Piece {
    std::string_view text;
    size_t lines = 0, points = 0, polygons = 0, corners = 0;
    size_t firstLine = 0, firstPoint = 0, firstPolygon = 0, firstCorner = 0;
};

// Pieces of about a mebibyte, each ending after a '\n' (the last at the end of the text).
std::vector<Piece> SplitIntoPieces(std::string_view text) {
    constexpr size_t kPieceSize = 1 << 20;
    std::vector<Piece> pieces;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.size();
        if (text.size() - start > kPieceSize) {
            const size_t eol = text.find('\n', start + kPieceSize - 1);
            if (eol != std::string_view::npos) end = eol + 1;
        }
        pieces.push_back({.text = text.substr(start, end - start)});
        start = end;
    }
    return pieces;
}

void CountLines(Piece& piece) {
    ForEachLine(piece.text, [&piece](std::string_view line) {
        ++piece.lines;
        Words words(line);
        const std::string_view key = words.Next();
        if (key == "v") {
            ++piece.points;
        } else if (key == "f") {
            ++piece.polygons;
            piece.corners += words.CountLeft();
        }
    });
}

// Gives each piece its first line, point, polygon and corner; answers the mesh sized for
// all of them.
Mesh PlacePieces(std::vector<Piece>& pieces, const std::string& label) {
    Piece total;
    for (Piece& piece : pieces) {
        piece.firstLine = total.lines;
        piece.firstPoint = total.points;
        piece.firstPolygon = total.polygons;
        piece.firstCorner = total.corners;
        total.lines += piece.lines;
        total.points += piece.points;
        total.polygons += piece.polygons;
        total.corners += piece.corners;
    }
    constexpr size_t kMaxPoints = std::numeric_limits<int32_t>::max();
    if (total.points > kMaxPoints)
        throw InputError(label + ": too many points (" + std::to_string(total.points) + ", at most " +
                         std::to_string(kMaxPoints) + ")");
    Mesh mesh;
    mesh.points.resize(total.points);
    mesh.polygons.indices.resize(total.corners);
    mesh.polygons.starts.resize(total.polygons + 1);
    return mesh;
}

class PieceParser {
public:
    PieceParser(const Piece& piece, const std::string& label, Mesh& mesh)
        : piece_(piece), label_(label), mesh_(mesh), lineNumber_(piece.firstLine), nextPoint_(piece.firstPoint),
          nextPolygon_(piece.firstPolygon), nextCorner_(piece.firstCorner) {}

    void Parse() {
        ForEachLine(piece_.text, [this](std::string_view line) {
            ++lineNumber_;
            ParseLine(Words(line));
        });
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw InputError(label_ + ":" + std::to_string(lineNumber_) + ": " + what);
    }

    void ParseLine(Words words) {
        const std::string_view key = words.Next();
        if (key == "v") ParseVertex(words);
        else if (key == "f") ParseFace(words);
    }

    void ParseVertex(Words words) {
        std::array<std::string_view, 5> numbers;  // x y z and an optional w, or too many
        size_t n = 0;
        for (std::string_view word; n < numbers.size() && !(word = words.Next()).empty();) numbers[n++] = word;
        if (n < 3 || n > 4) Fail("expected v x y z");
        double c[3];
        for (int k = 0; k < 3; ++k)
            if (!ParseFiniteDouble(numbers[k], c[k])) Fail("expected a number, got " + Quoted(numbers[k]));
        mesh_.points[nextPoint_++] = {c[0], c[1], c[2]};
    }

    void ParseFace(Words words) {
        if (words.CountLeft() < 3) Fail("a face needs at least 3 points");
        const int64_t count = static_cast<int64_t>(nextPoint_);  // the points so far
        for (std::string_view word; !(word = words.Next()).empty();) {
            int64_t index = 0;
            if (!ParseCornerIndex(word, index)) Fail("expected a point index, got " + Quoted(word));
            // Positive indices count from 1, negative ones back from the last point so far.
            const int64_t resolved = index > 0 ? index - 1 : count + index;
            if (index == 0 || resolved < 0 || resolved >= count)
                Fail("point index " + std::to_string(index) + " out of range (" + std::to_string(count) + " points)");
            mesh_.polygons.indices[nextCorner_++] = static_cast<int32_t>(resolved);
        }
        mesh_.polygons.starts[++nextPolygon_] = nextCorner_;
    }

    const Piece& piece_;
    const std::string& label_;
    Mesh& mesh_;
    size_t lineNumber_, nextPoint_, nextPolygon_, nextCorner_;
};

// ---- writing ----

// Appends the shortest text that reads back as the same double (at most 24 characters).
char* AppendNumber(char* at, double v) { return std::to_chars(at, at + 32, v).ptr; }

char* AppendIndex(char* at, size_t i) { return std::to_chars(at, at + 24, i).ptr; }

void FormatVertexLines(const ObjGroup& group, size_t begin, size_t end, std::string& text) {
    char line[128];
    for (size_t i = begin; i < end; ++i) {
        const CvVector p = host::TransformPoint(group.global, (*group.points)[i]);
        char* at = line;
        *at++ = 'v';
        for (double c : {p.x, p.y, p.z}) {
            *at++ = ' ';
            at = AppendNumber(at, c);
        }
        *at++ = '\n';
        text.append(line, at);
    }
}

void FormatFaceLines(const std::vector<std::vector<int32_t>>& polygons, size_t base, size_t begin, size_t end,
                     std::string& text) {
    char index[32];
    for (size_t i = begin; i < end; ++i) {
        text += 'f';
        for (int32_t corner : polygons[i]) {
            index[0] = ' ';
            text.append(index, AppendIndex(index + 1, base + static_cast<size_t>(corner)));
        }
        text += '\n';
    }
}

// A part of the OBJ text: its first line, a group's `o` line, or a run of a group's vertex
// or face lines.
struct Block {
    enum class Kind { Header, Name, Vertices, Faces } kind;
    const ObjGroup* group = nullptr;
    size_t begin = 0, end = 0;  // the run's lines
    size_t base = 0;            // faces: the 1-based index of the group's first point
};

void FormatBlock(const Block& block, std::string& text) {
    switch (block.kind) {
        case Block::Kind::Header: text += "# curvana-host\n"; break;
        case Block::Kind::Name: text += "o " + block.group->name + "\n"; break;
        case Block::Kind::Vertices: FormatVertexLines(*block.group, block.begin, block.end, text); break;
        case Block::Kind::Faces:
            FormatFaceLines(*block.group->polygons, block.base, block.begin, block.end, text);
            break;
    }
}

// The file in blocks, small enough that the few in memory at a time take little room.
std::vector<Block> Blocks(const std::vector<ObjGroup>& groups) {
    constexpr size_t kLinesPerRun = 8192;
    std::vector<Block> blocks{{Block::Kind::Header}};
    auto addRuns = [&blocks](Block::Kind kind, const ObjGroup& group, size_t lines, size_t base) {
        for (size_t begin = 0; begin < lines; begin += kLinesPerRun)
            blocks.push_back({kind, &group, begin, std::min(begin + kLinesPerRun, lines), base});
    };
    size_t base = 1;
    for (const ObjGroup& group : groups) {
        blocks.push_back({Block::Kind::Name, &group});
        addRuns(Block::Kind::Vertices, group, group.points->size(), base);
        addRuns(Block::Kind::Faces, group, group.polygons->size(), base);
        base += group.points->size();
    }
    return blocks;
}

}  // namespace

Mesh ParseObj(std::string_view text, const std::string& label) {
    std::vector<Piece> pieces = SplitIntoPieces(text);
    ForEachInParallel(pieces.size(), [&pieces](size_t i) { CountLines(pieces[i]); });
    Mesh mesh = PlacePieces(pieces, label);
    // Every piece is parsed; the first bad line in the file's order is the one reported.
    std::vector<std::exception_ptr> failures(pieces.size());
    ForEachInParallel(pieces.size(), [&](size_t i) {
        try {
            PieceParser(pieces[i], label, mesh).Parse();
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return mesh;
}

Mesh ReadObjFile(const std::filesystem::path& file) { return ParseObj(MappedFile(file).Text(), file.string()); }

std::optional<NonFinitePoint> FirstNonFinitePoint(const ObjGroup& group) {
    for (size_t i = 0; i < group.points->size(); ++i) {
        const CvVector p = host::TransformPoint(group.global, (*group.points)[i]);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return NonFinitePoint{i, p};
    }
    return std::nullopt;
}

void WriteObj(OutputStream& out, const std::vector<ObjGroup>& groups) {
    const std::vector<Block> blocks = Blocks(groups);
    MakeInParallelTakeInOrder(
        blocks.size(), [&blocks](size_t i, std::string& text) { FormatBlock(blocks[i], text); },
        [&out](const std::string& text) { out.Write(text); });
}

}  // namespace tools
