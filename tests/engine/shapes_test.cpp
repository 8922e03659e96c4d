// Shapes built from content's descriptions: closed, wound outwards, smooth, with UVs; cached by
// description; bad descriptions refused naming the key; named targets drawn by weight.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/blend_shapes.hpp"
#include "engine/render/shapes.hpp"
#include "tests/test_dir.hpp"

using namespace morsel;
using namespace morsel::render;
using nlohmann::json;

namespace {

// A failed build is recorded as a test failure with its reason, but null is still returned, so
// callers that go on to use the shape must check it.
std::shared_ptr<const BuiltShape> make(const char* text) {
    std::string why;
    auto s = build_shape(json::parse(text), why);
    EXPECT_TRUE(s) << text << ": " << why;
    return s;
}

// Volume by the divergence theorem: positive when every triangle faces out.
double volume(const TriMesh& m) {
    double v = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
        Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
        // Each triangle adds the signed volume of the tetrahedron it forms with the origin:
        // corners at 1 on the x, y and z axes give 1/6. The parts outside the shape cancel, but
        // only if the mesh is closed.
        v += dot(a, cross(b, c)) / 6.0;
    }
    return v;
}

// Edges used by other than two triangles, vertices welded by position.
int open_edges(const TriMesh& m) {
    // A mesh may repeat a position, for example where the UVs have a seam. Giving equal positions
    // one id keeps such a seam from counting as a gap. The match is exact, so corners that differ
    // by a rounding error stay apart.
    std::map<std::tuple<float, float, float>, uint32_t> id;
    auto key = [&](uint32_t i) {
        Vec3 p = m.positions[i];
        // A new position gets the next free number, because the size is taken before the
        // insertion. A known one keeps the number it has.
        return id.try_emplace({p.x, p.y, p.z}, uint32_t(id.size())).first->second;
    };
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (size_t t = 0; t < m.indices.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            uint32_t a = key(m.indices[t + k]), b = key(m.indices[t + (k + 1) % 3]);
            // The smaller id goes first, so an edge walked from 5 to 2 by one triangle and from 2
            // to 5 by its neighbour is counted in one place.
            ++edges[{std::min(a, b), std::max(a, b)}];
        }
    int open = 0;
    // A count of 1 is the rim of a hole, and 3 or more means that faces meet where the surface is
    // not a simple skin. Both count as open.
    for (auto& [e, n] : edges) open += n != 2;
    return open;
}

}  // namespace

TEST(Shapes, EveryKindIsClosedWoundOutwardsWithUnitNormalsAndUvs) {
    struct Case {
        const char* desc;
        double volume;  // expected, 0 to skip
        // A share of the expected volume and not an absolute amount. Flat faces only approximate
        // round shapes, so those get 1 to 3 percent.
        double tolerance;
    };
    const double pi = 3.14159265358979;
    // The expected volumes come from plain geometry. A unit box rounded by 0.5 is a ball, 4/3 * pi
    // / 8 = 0.524. The straight tube is a cylinder of length 1 plus two half-ball ends, 0.0314 +
    // 0.0042 = 0.0356.
    const Case cases[] = {
        {R"({"kind": "rounded_box", "size": [2, 1, 1], "radius": 0})", 2, 1e-4},
        {R"({"kind": "rounded_box", "size": [1, 1, 1], "radius": 0.5, "segments": 8})", 4.0 / 3 * pi / 8, 0.02},
        {R"({"kind": "cylinder", "radius": 0.5, "height": 1, "bevel": 0, "sides": 64})", pi / 4, 0.01},
        {R"({"kind": "cylinder", "radius": 0.5, "height": 0.3, "bevel": 0.1})", 0, 0},
        {R"({"kind": "lathe", "profile": [[0, 0], [0.5, 0], [0.5, 1], [0, 1]], "sides": 64})", pi / 4, 0.01},
        {R"({"kind": "lathe", "profile": [[0, 0], [0.4, 0.05], [0.5, 0.3], [0.3, 0.6], [0, 0.62]], "smooth": 2})", 0,
         0},
        {R"({"kind": "extrude", "outline": [[0, 0], [1, 0], [1, 1], [0, 1]], "depth": 0.5, "bevel": 0})", 0.5, 1e-4},
        {R"({"kind": "extrude", "preset": "star", "depth": 0.2, "bevel": 0.04})", 0, 0},
        {R"({"kind": "extrude", "preset": "heart", "depth": 0.2, "bevel": 0.03})", 0, 0},
        {R"({"kind": "extrude", "preset": "leaf", "depth": 0.05, "bevel": 0.01})", 0, 0},
        {R"({"kind": "extrude", "preset": "slice", "depth": 0.15, "bevel": 0.03})", 0, 0},
        {R"({"kind": "tube", "path": [[0, 0, 0], [0, 1, 0]], "radius": 0.1, "sides": 48, "smooth": 1})",
         pi * 0.01 * 1 + 4.0 / 3 * pi * 0.001, 0.02},
        {R"({"kind": "tube", "path": [[0, 0, 0], [0.3, 0.5, 0], [0, 1, 0.2]], "radii": [0.1, 0.06, 0.03]})", 0, 0},
        {R"({"kind": "blend", "items": [{"shape": "sphere", "radius": 0.5}], "resolution": 48})", 4.0 / 3 * pi / 8,
         0.03},
        {R"({"kind": "blend", "items": [{"shape": "sphere", "at": [-0.3, 0, 0], "radius": 0.3},
             {"shape": "sphere", "op": "smooth_union", "at": [0.3, 0, 0], "radius": 0.3, "smooth": 0.2},
             {"shape": "capsule", "at": [0, -0.3, 0], "to": [0, 0.4, 0], "radius": 0.1},
             {"shape": "box", "op": "subtract", "at": [0, 0, 0.4], "size": [0.3, 0.3, 0.3], "round": 0.05},
             {"shape": "torus", "at": [0, 0.3, 0], "radius": 0.3, "size": [0.06, 1, 1]},
             {"shape": "ellipsoid", "at": [0, -0.2, 0], "size": [0.3, 0.2, 0.4]},
             {"shape": "cylinder", "at": [0, 0, -0.2], "radius": 0.1, "size": [1, 0.4, 1], "round": 0.02}]})",
         0, 0},
        {R"({"kind": "cylinder", "radius": 0.2, "height": 1, "bevel": 0.05,
             "deform": [{"type": "noise", "amount": 0.02, "scale": 6}, {"type": "taper", "amount": -0.3},
                        {"type": "twist", "angle": 40}, {"type": "bend", "angle": 30}]})",
         0, 0},
    };
    for (const Case& c : cases) {
        auto s = make(c.desc);
        // The failure has already been recorded by make, so the loop goes on to the remaining
        // kinds.
        if (!s) continue;
        const TriMesh& m = s->mesh;
        SCOPED_TRACE(c.desc);
        EXPECT_GT(m.triangle_count(), 8u);
        EXPECT_EQ(open_edges(m), 0);
        double v = volume(m);
        EXPECT_GT(v, 0) << "wound inwards";
        // The small constant leaves room for float rounding on top of the relative tolerance. For
        // the unit ball the allowance is 0.524 * 0.02, about 0.01.
        if (c.volume > 0) { EXPECT_NEAR(v, c.volume, c.volume * c.tolerance + 1e-6); }
        // Normals, UVs and weld entries run parallel to the positions. The sizes are asserted
        // because the loops below index normals and UVs by vertex number.
        ASSERT_EQ(m.normals.size(), m.positions.size());
        ASSERT_EQ(s->uvs.size(), m.positions.size());
        ASSERT_EQ(m.weld.size(), m.positions.size());
        int against = 0;
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            uint32_t a = m.indices[t], b = m.indices[t + 1], d = m.indices[t + 2];
            Vec3 face = cross(m.positions[b] - m.positions[a], m.positions[d] - m.positions[a]);
            // The cross product points out of the face as it is wound, so a negative dot product
            // with the sum of its corner normals means that the two disagree. A triangle without
            // area gives 0 and is not counted.
            against += dot(face, m.normals[a] + m.normals[b] + m.normals[d]) < 0;
        }
        EXPECT_EQ(against, 0) << "vertex normals disagree with the faces";
        for (size_t i = 0; i < m.positions.size(); ++i) {
            EXPECT_NEAR(m.normals[i].length(), 1.f, 1e-4f);
            // The UVs must stay between 0 and 1, with a little slack for rounding.
            EXPECT_TRUE(s->uvs[i].u >= -1e-5f && s->uvs[i].u <= 1 + 1e-5f && s->uvs[i].v >= -1e-5f &&
                        s->uvs[i].v <= 1 + 1e-5f);
        }
    }
}

TEST(Shapes, ASmoothUnionFillsTheNeckAndASubtractionCarves) {
    // Builds two primitives at x = -0.35 and 0.35 and returns their joint volume. With radius 0.3
    // the balls end at -0.05 and 0.05, so a gap of 0.1 is left between them for the smooth union
    // to bridge.
    auto two = [](const char* op, float smooth, const char* second = "sphere") {
        std::string d = std::string(R"({"kind": "blend", "resolution": 40, "items": [
            {"shape": "sphere", "at": [-0.35, 0, 0], "radius": 0.3},
            {"shape": ")") +
                        second + R"(", "op": ")" + op + R"(", "at": [0.35, 0, 0], "radius": 0.3,
             "smooth": )" +
                        std::to_string(smooth) + "}]}";
        std::string why;
        auto s = build_shape(json::parse(d), why);
        EXPECT_TRUE(s) << why;
        // A failed build gives 0 instead of reading through null, and the comparison below then
        // fails.
        return s ? volume(s->mesh) : 0.0;
    };
    double hard = two("union", 0), soft = two("smooth_union", 0.25);
    // The plain union keeps two separate balls, about 0.226 in all. The smooth one must add more
    // than 2 percent to that where it fills the neck.
    EXPECT_GT(soft, hard * 1.02);
    std::string why;
    double carved = volume(build_shape(json::parse(R"({"kind": "blend", "items": [
        {"shape": "sphere", "radius": 0.5}, {"shape": "box", "op": "subtract", "at": [0, 0.5, 0], "size": [2, 1, 2]}]})"),
                                       why)
                               ->mesh);
    // The box is centred at y = 0.5 and is 1 high, so it removes everything from y = 0 up and is
    // wide enough to cover the ball. What remains is half of 0.524, about 0.262.
    EXPECT_NEAR(carved, 4.0 / 3 * 3.14159265 * 0.125 / 2, 0.01) << "half a sphere is left";
}

TEST(Shapes, TheSameDescriptionIsBuiltOnceWhateverItsKeyOrder) {
    set_shape_cache_dir({});  // counts builds in this run only
    // The counter runs on through the whole process, so only its increase means anything here.
    size_t before = shapes_built();
    auto a = make(R"({"kind": "cylinder", "radius": 0.31, "height": 0.7})");
    auto b = make(R"({"height": 0.7, "radius": 0.31, "kind": "cylinder"})");
    // Both calls must return the same object, not merely equal ones: the second description
    // differs only in the order of its keys.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(shapes_built(), before + 1);
    auto c = make(R"({"kind": "cylinder", "radius": 0.32, "height": 0.7})");
    EXPECT_NE(a.get(), c.get());
}

TEST(Shapes, BadDescriptionsAreRefusedNamingTheKey) {
    struct Case {
        const char* desc;
        const char* error;
    };
    // A message starts with the path to the fault, such as shape.items[0].op, with list positions
    // counted from 0. Only the start is compared, so the expected text may stop early.
    const Case cases[] = {
        {R"({"kind": "pyramid"})", "shape.kind: expected rounded_box, cylinder, lathe, extrude, tube or blend"},
        {R"({"kind": "rounded_box", "size": [1, 0, 1]})", "shape.size: every side must be above 0"},
        {R"({"kind": "rounded_box", "colour": 1})", "shape.colour: unknown key for a rounded_box"},
        {R"({"kind": "cylinder", "sides": 2})", "shape.sides: expected a whole number from 3 to 256"},
        {R"({"kind": "lathe", "profile": [[0, 0]]})", "shape.profile: expected a list of at least 2"},
        {R"({"kind": "lathe", "profile": [[0, 0], [-1, 1]]})", "shape.profile[1]: a radius may not be negative"},
        {R"({"kind": "extrude", "preset": "moon"})", "shape.preset: expected circle, star, heart, leaf or slice"},
        {R"({"kind": "extrude", "outline": [[0, 0], [1, 1], [2, 2]]})", "shape.outline: the outline encloses no area"},
        {R"({"kind": "tube", "path": [[0, 0, 0], [0, 1]]})", "shape.path[1]: expected [x, y, z] points"},
        {R"({"kind": "tube", "path": [[0, 0, 0], [0, 1, 0]], "radii": [1]})", "shape.radii: expected one radius"},
        {R"({"kind": "blend", "items": []})", "shape.items: expected a list of 1 to 64 primitives"},
        {R"({"kind": "blend", "items": [{"shape": "cone"}]})", "shape.items[0].shape: expected one of"},
        {R"({"kind": "blend", "items": [{"shape": "sphere", "op": "subtract"}]})",
         "shape.items[0].op: the first primitive must add"},
        {R"({"kind": "cylinder", "deform": [{"type": "melt"}]})", "shape.deform[0].type: expected noise, bend"},
        {R"({"kind": "cylinder", "targets": [{"name": "a", "moves": [{"at": [0, 0, 0]}]},
             {"name": "a", "moves": [{"at": [0, 0, 0]}]}]})",
         "shape.targets[1].name: \"a\" is named twice"},
        {R"([1, 2])", "shape: expected an object"},
    };
    for (const Case& c : cases) {
        std::string why;
        // A refused description gives null and puts the reason in why, which is new for each case
        // so that no earlier message can be mistaken for this one.
        EXPECT_FALSE(build_shape(json::parse(c.desc), why)) << c.desc;
        EXPECT_EQ(why.rfind(c.error, 0), 0u) << c.desc << " gave: " << why;
    }
}

TEST(Shapes, NamedTargetsMoveOnlyTheirRegionAndAreSetByName) {
    auto s = make(R"({"kind": "blend", "items": [{"shape": "sphere", "radius": 0.5}], "resolution": 24,
        "targets": [{"name": "mouth_open", "moves": [{"at": [0, -0.2, -0.5], "radius": 0.25, "offset": [0, -0.1, 0.05]}]},
                    {"name": "blink", "moves": [{"at": [0.2, 0.15, -0.45], "radius": 0.1, "offset": [0, -0.05, 0]}]}]})");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->target_names, (std::vector<std::string>{"mouth_open", "blink"}));
    // A target holds one offset for each vertex, in the order of the mesh's positions, so the same
    // index is used for both below.
    const BlendShape& mouth = s->targets[0];
    int moved = 0;
    for (size_t i = 0; i < mouth.size(); ++i) {
        Vec3 p = s->mesh.positions[i];
        // This is the centre and radius of the mouth's move in the description. Outside it the
        // offset must be exactly zero, not just small.
        bool near = (p - Vec3{0, -0.2f, -0.5f}).length() < 0.25f;
        if (!near) { EXPECT_EQ(mouth[i], (Vec3{})) << "moved far from the mouth"; }
        moved += mouth[i] != Vec3{};
    }
    // Without this the test would also pass for a target that moved nothing at all.
    EXPECT_GT(moved, 3);

    auto mesh = std::make_shared<Mesh>();
    mesh->shape = s;
    mesh->targets = s->target_names;
    mesh->blend_shapes = 2;
    // The renderer stands alone here, without an object or a world: looking up and setting weights
    // by name needs only its mesh.
    SkinnedMeshRenderer r;
    r.mesh = mesh;
    // The index is the target's place in the description, so blink, the second one, is 1. The
    // weight set by that name must then also be found under that index.
    EXPECT_EQ(blend_shape_index(r, "blink"), 1);
    EXPECT_TRUE(set_blend_shape_weight(r, "blink", 80));
    EXPECT_FALSE(set_blend_shape_weight(r, "frown", 50));
    EXPECT_EQ(r.get_blend_shape_weight(1), 80);
    EXPECT_EQ(blend_shape_weight(r, "blink"), 80);
    EXPECT_EQ(blend_shape_weight(r, "mouth_open"), 0);
    // An unknown name reads as 0, just like a known target at rest. To tell them apart, use the
    // result of set_blend_shape_weight, which is false for an unknown name.
    EXPECT_EQ(blend_shape_weight(r, "frown"), 0);
}

TEST(Shapes, BuiltShapesAreReadBackFromDiskAndDamagedFilesAreRebuilt) {
    namespace fs = std::filesystem;
    const fs::path dir = test::test_dir() / "cache";
    set_shape_cache_dir(dir);
    const char* desc = R"({"kind": "blend", "resolution": 16, "items": [{"shape": "sphere", "radius": 0.4},
        {"shape": "capsule", "op": "smooth_union", "at": [0, 0, 0], "to": [0.5, 0.2, 0], "radius": 0.1}],
        "targets": [{"name": "bulge", "moves": [{"at": [0.4, 0.2, 0], "radius": 0.2, "offset": [0.1, 0, 0]}]}]})";
    // Compares the stored floats byte by byte, so a shape read from disk must match to the last
    // bit. An empty list is fine, because sizeof does not evaluate its operand.
    auto same = [](const BuiltShape& a, const BuiltShape& b) {
        auto bytes = [](const auto& v) {
            return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0]));
        };
        return bytes(a.mesh.positions) == bytes(b.mesh.positions) && bytes(a.mesh.normals) == bytes(b.mesh.normals) &&
               a.mesh.indices == b.mesh.indices && a.mesh.weld == b.mesh.weld &&
               bytes(a.mesh.uvs) == bytes(b.mesh.uvs) && bytes(a.uvs) == bytes(b.uvs) &&
               a.target_names == b.target_names && a.targets.size() == 1 && bytes(a.targets[0]) == bytes(b.targets[0]);
    };
    size_t before = shapes_built();
    auto first = make(desc);
    ASSERT_TRUE(first);
    EXPECT_EQ(shapes_built(), before + 1);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    // The count also shows that nothing but the finished file was left in the folder. Its path and
    // size serve as the yardstick for the damage tests below.
    ASSERT_EQ(files.size(), 1u) << "one file for the shape, no temporary left";
    const fs::path file = files[0];
    const auto size = fs::file_size(file);

    // With the memory cache emptied, the next request can be met only from the file or by building
    // again, and the build counter tells which.
    clear_shape_memory();
    auto again = make(desc);
    ASSERT_TRUE(again);
    // The first shape is still held, so its address cannot have been reused: a different pointer
    // proves that the memory cache did not answer.
    EXPECT_NE(again.get(), first.get());
    EXPECT_EQ(shapes_built(), before + 1) << "read from disk, not built";
    EXPECT_TRUE(same(*first, *again));

    // Each damage is noticed: the shape is built again, the same, and the file replaced.
    std::string whole;
    {
        std::ifstream f(file, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::string flipped = whole, other;
    // Changes a single bit in the middle and keeps the length, so a check of the size alone would
    // not notice it.
    flipped[whole.size() / 2] ^= 0x10;
    // A whole, well-formed file for another description, as a name collision would give.
    make(R"({"kind": "cylinder", "radius": 0.23, "height": 0.4})");
    // The folder now holds two files, and the one that is not ours belongs to the cylinder.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path() != file) {
            std::ifstream f(e.path(), std::ios::binary);
            other.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        }
    ASSERT_FALSE(other.empty());
    // In turn: an empty file, one cut after four bytes, one cut in half, the flipped bit, another
    // shape's file, a file of the right length filled with one value, and a whole file with a byte
    // too many.
    const std::string damages[] = {
        "", "MSHC", whole.substr(0, whole.size() / 2), flipped, other, std::string(whole.size(), '\xff'), whole + "x"};
    size_t builds = shapes_built();
    for (const std::string& bad : damages) {
        SCOPED_TRACE(bad.size());
        // The temporary stream is closed at the end of the statement, so the bad bytes are in the
        // file before the shape is asked for.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
        // Needed in every round: the shape built in the round before is still in memory and would
        // be returned without the file being opened.
        clear_shape_memory();
        auto rebuilt = make(desc);
        ASSERT_TRUE(rebuilt);
        // Exactly one build more in each round. Reading the damaged file as if it were good would
        // leave the counter where it was.
        EXPECT_EQ(shapes_built(), ++builds);
        EXPECT_TRUE(same(*first, *rebuilt));
        EXPECT_EQ(fs::file_size(file), size);
    }

    // A folder that cannot be made costs only the file: the shape is still built.
    std::ofstream(dir.parent_path() / "plain") << "x";
    // The parent of this path is the plain file just written, and a folder cannot be made below a
    // file.
    set_shape_cache_dir(dir.parent_path() / "plain" / "cache");
    clear_shape_memory();
    EXPECT_TRUE(make(desc));
    // The cache folder is a setting for the whole process, so it is switched off again before
    // other tests run.
    set_shape_cache_dir({});
}

TEST(Shapes, MarchedBlendsAreMergedIntoFewFacesThatStayOnTheSurface) {
    struct Case {
        const char* desc;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        double (*distance)(Vec3);  // to the true surface, signed
        size_t most_triangles;
    };
    const Case cases[] = {
        {R"({"kind": "blend", "resolution": 48, "merge": true, "items": [{"shape": "sphere", "radius": 0.5}]})",
         [](Vec3 p) { return double(p.length()) - 0.5; }, 6000},
        // Flat sides become a few large faces; the rounded edges keep what they need.
        {R"({"kind": "blend", "resolution": 48, "merge": true, "items": [{"shape": "box", "size": [1, 0.6, 0.8], "round": 0.1}]})",
         [](Vec3 p) {
             // The box has half sides 0.5, 0.3 and 0.4. Taking off the rounding of 0.1 leaves an
             // inner box of 0.4, 0.2 and 0.3, and the surface lies 0.1 away from that. At 0.5, 0,
             // 0 the excess is 0.1 in x alone, so the result is 0.
             double dx = std::max(std::fabs(p.x) - 0.4, 0.0), dy = std::max(std::fabs(p.y) - 0.2, 0.0),
                    dz = std::max(std::fabs(p.z) - 0.3, 0.0);
             return std::sqrt(dx * dx + dy * dy + dz * dz) - 0.1;
         },
         3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc);
        auto s = make(c.desc);
        ASSERT_TRUE(s);
        const TriMesh& m = s->mesh;
        EXPECT_LT(m.triangle_count(), c.most_triangles);
        double worst_corner = 0, worst_middle = 0;
        for (Vec3 p : m.positions) worst_corner = std::max(worst_corner, std::fabs(c.distance(p)));
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            // Corners can all lie on the surface while a large face between them cuts through a
            // curve. The middle of each triangle is therefore measured too, with a looser limit
            // than the corners.
            Vec3 mid = (m.positions[m.indices[t]] + m.positions[m.indices[t + 1]] + m.positions[m.indices[t + 2]]) / 3;
            worst_middle = std::max(worst_middle, std::fabs(c.distance(mid)));
        }
        EXPECT_LT(worst_corner, 0.004) << "points left the surface";
        EXPECT_LT(worst_middle, 0.01) << "faces cut across a curve";
        // Without asking, a blend keeps the grid's faces.
        std::string plain = c.desc;
        const std::string asked = "\"merge\": true, ";
        // Takes the merge request out of the text and leaves the rest alone. A new case must spell
        // it exactly like this, since erasing from a position that was not found throws.
        plain.erase(plain.find(asked), asked.size());
        auto unmerged = make(plain.c_str());
        ASSERT_TRUE(unmerged);
        // Merging must at least halve the number of triangles, in addition to staying under the
        // fixed limit of the case.
        EXPECT_GT(unmerged->mesh.triangle_count(), 2 * m.triangle_count());
    }
}
