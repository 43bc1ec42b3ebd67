/*
 * Turns an evaluated document into one line of text by comparing polygon objects' counts before
 * and after the evaluation and by counting the messages they received. AuthoredCounts has to run
 * before the evaluation and Summary after it, on the same objects, since the counts are keyed by
 * object address. Summary first sorts the deformers into mapped and idle ones, then builds a part
 * for each mapped one from its parameters, its links and its parent's state. Success of a
 * post-command isn't reported directly: it is inferred from how many messages the parent holds.
 */
#include "summary.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <variant>

#include "scheduler.h"

namespace tools {
namespace {

// Keys into a deformer's parameter container. A key that doesn't match the stored one raises no
// error here: it reads as a switch that is off, a link that is not set or a length that is absent.
constexpr int32_t kGuideSpline = 1002;
constexpr int32_t kPostCommandOptionA = 1011;
constexpr int32_t kPostCommandOptionB = 1012;
constexpr int32_t kPostCommandOptionC = 1013;
constexpr int32_t kGuideLength = 1014;
constexpr int32_t kRailSpline = 1015;
constexpr int32_t kMultithreaded = 1100;
// Sent to the deformed object after the mapping, and again after a post-command that succeeded.
constexpr int32_t kPointsChangedMessage = 5;

std::string Count(size_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// A switch as the deformer reads it: a missing entry reads false.
bool SwitchOn(const host::Object& deformer, int32_t id) {
    const bool* on = deformer.Params().Bool(id);
    return on != nullptr && *on;
}

// The post-command runs after the mapping when option A or B is on; C alone does not start it.
bool RunsPostCommand(const host::Object& deformer) {
    return SwitchOn(deformer, kPostCommandOptionA) || SwitchOn(deformer, kPostCommandOptionB);
}

// An entry that holds something other than a link counts as not set, which is what lets Linked
// call std::get without a bad_variant_access.
bool IsLinkSet(const host::Object& deformer, int32_t id) {
    const host::Container::Value* value = deformer.Params().Find(id);
    return value != nullptr && std::holds_alternative<host::Link>(*value);
}

// The object a link parameter names in `doc`, or null.
const host::Object* Linked(const host::Object& deformer, int32_t id, const host::Document& doc) {
    return IsLinkSet(deformer, id) ? host::ResolveLink(std::get<host::Link>(*deformer.Params().Find(id)), &doc)
                                   : nullptr;
}

// The final return catches a value outside the four enumerators, so the text never comes from a
// null pointer.
const char* WithArticle(host::ObjectType type) {
    switch (type) {
        case host::ObjectType::Null: return "a null object";
        case host::ObjectType::Polygon: return "a polygon object";
        case host::ObjectType::Spline: return "a spline object";
        case host::ObjectType::Plugin: return "a plug-in object";
    }
    return "an object";
}

// Why the deformer left its parent's points as they were, by the deformer's own rules, or
// "" when it mapped them.
std::string WhyNothingDeformed(const host::Object& deformer, const host::Document& doc, const MeshCounts& authored) {
    // The order matters: Linked gives null both for a link not set and for one that resolves to
    // nothing, so the first check must come first to tell the two apart.
    if (!IsLinkSet(deformer, kGuideSpline)) return "it has no guide (GUIDE_SPLINE is not set)";
    const host::Object* guide = Linked(deformer, kGuideSpline, doc);
    if (guide == nullptr) return "its GUIDE_SPLINE link names no object";
    if (guide->Spline() == nullptr)
        return "its guide " + guide->Name() + " is " + WithArticle(guide->Type()) + ", which has no spline form";
    // Uses the counts from before the evaluation, so an object that lost its points to a
    // post-command isn't mistaken for one that had none to map.
    if (authored.points == 0) return deformer.Parent()->Name() + " has no points";
    return "";
}

// The object must have a spline form, as the pointer is dereferenced unchecked; callers test
// Spline() first. A closed linear spline of four points gives "linear, closed, 4 points".
std::string SplineText(const host::Object& spline) {
    const host::SplineShape& shape = *spline.Spline();
    return std::string(shape.Kind() == host::SplineKind::Bezier ? "cubic Bézier" : "linear") +
           (shape.Closed() ? ", closed" : "") + ", " + Count(shape.Points().size(), "point");
}

// A rail that is not set and one that resolves to nothing both add no text. Unlike a missing
// guide, a rail without a spline form doesn't make the deformer idle; it is only mentioned.
std::string RailText(const host::Object& deformer, const host::Document& doc) {
    const host::Object* rail = Linked(deformer, kRailSpline, doc);
    if (rail == nullptr) return "";
    if (rail->Spline() == nullptr)
        return ", not oriented by its rail " + rail->Name() + " (" + WithArticle(rail->Type()) +
               ", which has no spline form)";
    return ", oriented by the rail " + rail->Name() + " (" + SplineText(*rail) + ")";
}

// What the post-command did, or did not do, after this deformer's mapping. `last` says that
// no later deformer of the same object ran it, so that the object's removals are told here.
std::string PostCommandText(const host::Object& deformer, bool failed, bool last, const MeshCounts& before,
                            const MeshCounts& after) {
    if (!RunsPostCommand(deformer))
        return SwitchOn(deformer, kPostCommandOptionC)
                   ? ", without the post-command (POST_COMMAND_OPTION_C alone does not run it)"
                   : "";
    if (failed) return ", then the post-command failed";
    if (!last) return ", then the post-command ran";
    // Taking the smaller count keeps the unsigned subtraction from wrapping when the object grew:
    // 100 points before and 92 after gives 8, 100 before and 110 after gives 0.
    const size_t points = before.points - std::min(before.points, after.points);
    const size_t polygons = before.polygons - std::min(before.polygons, after.polygons);
    if (points == 0 && polygons == 0) return ", then the post-command ran and removed nothing";
    std::ostringstream text;
    text << ", then the post-command removed " << Count(points, "point") << " and " << Count(polygons, "polygon");
    return text.str();
}

MeshCounts CountsOf(const host::Object& object) { return {object.Points().size(), object.Polygons().size()}; }

// How often the deformers below `target` send their message when every post-command
// succeeds: once after every mapping, once more after every post-command.
size_t ExpectedMessages(const std::vector<const host::Object*>& mapped, const host::Object& target) {
    // Two mapped deformers under one object, one of them with option A on, give 2 + 1 = 3. Idle
    // deformers aren't in `mapped`, so no message is expected from them.
    size_t expected = 0;
    for (const host::Object* deformer : mapped) {
        if (deformer->Parent() != &target) continue;
        expected += RunsPostCommand(*deformer) ? 2 : 1;
    }
    return expected;
}

size_t ReceivedMessages(host::Object& target) {
    return static_cast<size_t>(std::count_if(target.Messages().begin(), target.Messages().end(),
                                             [](const host::ReceivedMessage& m) { return m.id == kPointsChangedMessage; }));
}

}  // namespace

std::map<const host::Object*, MeshCounts> AuthoredCounts(const std::vector<host::Object*>& objects) {
    std::map<const host::Object*, MeshCounts> counts;
    for (const host::Object* object : objects)
        if (object->Type() == host::ObjectType::Polygon) counts[object] = CountsOf(*object);
    return counts;
}

// An optional keeps a stored length of 0 distinct from no entry at all.
std::optional<double> GuideLength(const host::Object& deformer) {
    const double* length = deformer.Params().Real(kGuideLength);
    return length ? std::optional<double>(*length) : std::nullopt;
}

// Each deformer needs a parent that is a key of `authored`; otherwise at() throws
// std::out_of_range.
std::string Summary(const std::vector<host::Object*>& deformers, const host::Document& doc,
                    const std::map<const host::Object*, MeshCounts>& authored, double milliseconds,
                    const std::filesystem::path& out) {
    if (deformers.empty()) return "Nothing to deform; wrote " + out.string();

    std::vector<const host::Object*> mapped;
    std::vector<std::string> idle;
    for (const host::Object* deformer : deformers) {
        const std::string why = WhyNothingDeformed(*deformer, doc, authored.at(deformer->Parent()));
        if (why.empty()) mapped.push_back(deformer);
        else idle.push_back(deformer->Name() + " deformed nothing: " + why);
    }

    std::ostringstream line;
    if (!mapped.empty()) {
        std::set<const host::Object*> told;  // objects whose post-command removals are told
        std::vector<std::string> parts(mapped.size());
        // Walks backwards so that the last deformer running a post-command on an object is the
        // first to enter it in `told`. Writing to parts[i] keeps the printed order that of
        // `deformers`.
        for (size_t i = mapped.size(); i-- > 0;) {
            const host::Object& deformer = *mapped[i];
            const host::Object& target = *deformer.Parent();
            // Dereferenced unchecked because WhyNothingDeformed returned "" only for deformers
            // whose guide resolves and has a spline form.
            const host::Object& guide = *Linked(deformer, kGuideSpline, doc);
            const MeshCounts after = CountsOf(target);
            std::ostringstream part;
            part << target.Name() << " (" << Count(after.points, "point") << ", " << Count(after.polygons, "polygon")
                 << ") along " << guide.Name() << " (" << SplineText(guide);
            if (std::optional<double> length = GuideLength(deformer)) part << ", length " << *length;
            part << ")" << RailText(deformer, doc);
            // Messages are tallied per object, not per deformer: with 3 expected and 2 received,
            // each deformer of that object that runs a post-command is told as failed.
            const bool failed = ReceivedMessages(*deformer.Parent()) < ExpectedMessages(mapped, target);
            // The switch test comes first so that a deformer without a post-command doesn't take
            // its object's place in `told`, which would leave the removals untold.
            const bool last = RunsPostCommand(deformer) && told.insert(&target).second;
            part << PostCommandText(deformer, failed, last, authored.at(&target), after);
            parts[i] = part.str();
        }
        size_t parallel = 0;
        // Each switch adds 0 or 1. With three mapped deformers, a sum of 0 reads "serially", 3 "in
        // parallel", and 1 or 2 "partly in parallel".
        for (const host::Object* deformer : mapped) parallel += SwitchOn(*deformer, kMultithreaded);
        line << "Deformed ";
        for (size_t i = 0; i < parts.size(); ++i) line << (i ? "; " : "") << parts[i];
        if (parallel == 0)
            line << ", serially";
        else
            line << (parallel == mapped.size() ? ", in parallel" : ", partly in parallel") << " ("
                 << SchedulerThreads() << " threads)";
        char time[32];
        std::snprintf(time, sizeof time, "%.3f", milliseconds);
        line << ", in " << time << " ms; ";
    }
    // Each reason brings its own separator, so the closing "wrote" follows correctly whether or
    // not anything was mapped.
    for (const std::string& text : idle) line << text << "; ";
    line << "wrote " << out.string();
    return line.str();
}

}  // namespace tools
