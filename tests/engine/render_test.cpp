// Tests for the software renderer: depth, culling, clipping and fill rule in 3D; fills, blits,
// sprites and text in 2D; PNG round trips; and a small scene against a reference image.
// Set MORSEL_UPDATE_REFERENCES=1 to rewrite the reference image after a deliberate change.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "engine/render/render.hpp"

using namespace morsel;
using namespace morsel::render;

namespace {

// Ambient-only light: a surface shows exactly its own colour.
const Light kUnlit{{0, 0, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};

// Holds the two matrices a draw needs. view_proj multiplies proj * view, so the view matrix acts
// on a point first, and that is the product project_to_screen and screen_ray are given.
struct Camera {
    Mat4 view, proj;
    Mat4 view_proj() const { return proj * view; }
};
// The default pose sits at z = -5 looking along +z, so a model at the origin is 5 units ahead. The
// aspect ratio comes from w and h, so pass the framebuffer's own size or shapes will be stretched.
Camera camera(int w, int h, Vec3 pos = {0, 0, -5}, Quat rot = {}, float fov = 60, float near = 0.1f, float far = 100) {
    return {view_matrix(pos, rot), perspective(fov, float(w) / float(h), near, far)};
}

// Goes through the public draw_mesh with a stock primitive. The default light is kUnlit, so a test
// can compare pixels with the exact colour it passed in.
void draw(Framebuffer& fb, const Camera& cam, Primitive p, Vec3 pos, Vec3 scale, Color c, const Light& light = kUnlit,
          DrawOptions opt = {}, Quat rot = {}) {
    draw_mesh(fb, primitive_mesh(p), model_matrix(pos, rot, scale), cam.view, cam.proj, c, light, opt);
}

// A pixel counts as drawn when it differs from the background in any channel. Anything drawn in
// exactly the background colour is therefore not seen, so tests pick contrasting colours. The
// default is the opaque black the tests find in a new framebuffer.
bool lit(const Framebuffer& fb, int x, int y, Rgba8 background = {0, 0, 0, 255}) {
    return !(fb.pixel(x, y) == background);
}

// Adds the bool from lit as 0 or 1 over the whole image.
int count_lit(const Framebuffer& fb, Rgba8 background = {0, 0, 0, 255}) {
    int n = 0;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x) n += lit(fb, x, y, background);
    return n;
}

// Where a ray first meets triangle (a, b, c), if in front of its origin.
std::optional<float> ray_hits(const Ray& r, Vec3 a, Vec3 b, Vec3 c) {
    // Solves for the hit in barycentric form using the two edges that leave a, so no separate
    // plane equation is needed. det keeps its sign and all three results are divided by it, so
    // both windings can hit, which matches the Cull::none draws this is compared with.
    Vec3 e1 = b - a, e2 = c - a, p = cross(r.direction, e2);
    float det = dot(e1, p);
    // A determinant near zero means the ray runs parallel to the triangle's plane, and the
    // divisions below would blow up.
    if (std::fabs(det) < 1e-9f) return std::nullopt;
    Vec3 s = r.origin - a;
    float u = dot(s, p) / det;
    Vec3 q = cross(s, e1);
    float v = dot(r.direction, q) / det;
    float t = dot(e2, q) / det;
    // u and v are the weights of b and c, and 1 - u - v is that of a; a negative one puts the hit
    // outside an edge. t <= 0 is a hit behind the ray's origin.
    if (u < 0 || v < 0 || u + v > 1 || t <= 0) return std::nullopt;
    return t;
}

// The winding a, b, c decides the normal, cross(b - a, c - a), and all three corners share it, so
// the triangle is evenly shaded.
TriMesh triangle_mesh(Vec3 a, Vec3 b, Vec3 c) {
    TriMesh m;
    m.positions = {a, b, c};
    Vec3 n = cross(b - a, c - a).normalized();
    m.normals = {n, n, n};
    m.indices = {0, 1, 2};
    // The weld table is built from the positions, so this has to come after they are filled in.
    // Code that appends vertices later must call it again.
    compute_weld(m);
    return m;
}

std::vector<uint8_t> from_hex(const char* hex) {
    std::vector<uint8_t> out;
    std::string s(hex);
    // Reads two digits per byte. The i + 1 bound means an odd last digit is dropped rather than
    // read past the end.
    for (size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)));
    return out;
}

// Test vectors made by another encoder (every filter type, other formats).
// clang-format off
constexpr const char* kRgb16Png =
    "89504e470d0a1a0a0000000d4948445200000010000000101002000000c001b4750000016a4944415478daadd3c16d032110"
    "05d0ef384e2ce7604aa0044ae0e823255002255002256c099440099440099490cfd856885671126b57daa7f1082d169f01e4"
    "51f26aaa61a881a5168e3a78ea116840a41189262c7441a6198516545ad16843a71d3bec14946cd045b371fd72dd6068c42a"
    "766cd5dfe345f3588ebb237f0c31d57683feeb6d6739fd7b1a77d3aa33fbd7f507c71815b5d034c01c46ac962ab8c388d953"
    "83403522ad48b460a11d9936149a506944a3199d2e0cf9cdf373d75ba4e40e6c5b4f21cf416d57ef71b8e022815ca336535c"
    "4ef46210a3a8c445cc6211abd8be453d85dca7e81ed7ff5b7f5af85fd4694ca4a611862658dae06887a705815644aa91a8c1"
    "721ab39ca942a11e9506346ad1a963c81f999ffe9ac0d9b0417f35c94e0c6212f3c389fd6dfd1eefe116609fa2eeabb89eed"
    "af26b9fe30b1cff7cf7d9c176dd0b4c2d0024b331c65783421d088480312f5582867965a146a50a9463b8f04fa79dca14f27"
    "cfc55f2effde8c0000000049454e44ae426082";
constexpr const char* kPalette2Png =
    "89504e470d0a1a0a0000000d494844520000000500000003020300000026582d6b0000000c504c5445ff000000ff000000ff"
    "fffffffb0060f60000000374524e53ff80007f6d6878000000114944415478da63906660ccb9c2e4ea0000072301e4554a65"
    "750000000049454e44ae426082";
constexpr const char* kGreyAlphaPng =
    "89504e470d0a1a0a0000000d4948445200000003000000020804000000377dae91000000144944415478da63e0fa2fd220c7"
    "c0a8c1c805840014aa01fc993f9d910000000049454e44ae426082";
// clang-format on

}  // namespace

// ---- matrices ----

TEST(RenderMatrices, CameraPosesPutPointsWhereALeftHandedYUpViewWould) {
    struct Case {
        const char* what;
        Vec3 cam_pos;
        Quat cam_rot;
        Vec3 point;
        float want_x, want_y;  // pixels on a 64 x 64 screen; negative = only the sign vs centre matters
        int sx, sy;            // expected side of the centre: -1, 0, +1
    };
    // Screen y grows downwards, so the +y point expects a side of -1. The first and fourth cases
    // pin exact pixels; the others only say on which side of the centre the point falls, so they
    // do not depend on the field of view.
    const Case cases[] = {
        {"straight ahead lands in the centre", {0, 0, -5}, {}, {0, 0, 0}, 32, 32, 0, 0},
        {"+x is to the right", {0, 0, -5}, {}, {1, 0, 0}, -1, -1, 1, 0},
        {"+y is up, so above the centre", {0, 0, -5}, {}, {0, 1, 0}, -1, -1, 0, -1},
        {"a camera turned 90 degrees about y looks along +x",
         {0, 0, 0},
         Quat::axis_angle({0, 1, 0}, 90),
         {5, 0, 0},
         32,
         32,
         0,
         0},
        {"and its right is -z", {0, 0, 0}, Quat::axis_angle({0, 1, 0}, 90), {5, 0, -1}, -1, -1, 1, 0},
    };
    for (const Case& c : cases) {
        Camera cam = camera(64, 64, c.cam_pos, c.cam_rot);
        auto p = project_to_screen(cam.view_proj(), c.point, 64, 64);
        // project_to_screen returns nothing for a point it cannot place, so stop here before p is
        // dereferenced.
        ASSERT_TRUE(p) << c.what;
        if (c.want_x >= 0) {
            EXPECT_NEAR(p->x, c.want_x, 1e-3) << c.what;
            EXPECT_NEAR(p->y, c.want_y, 1e-3) << c.what;
        }
        // Leaves a dead band of 0.01 pixel either side of 32, so rounding noise on a centred point
        // still reads as 0.
        auto side = [](float v) { return v > 32.01f ? 1 : v < 31.99f ? -1 : 0; };
        EXPECT_EQ(side(p->x), c.sx) << c.what;
        EXPECT_EQ(side(p->y), c.sy) << c.what;
        EXPECT_GT(p->z, 0) << c.what;
        EXPECT_LT(p->z, 1) << c.what;
    }
}

TEST(RenderMatrices, DepthRunsFromZeroAtTheNearPlaneToOneAtTheFarPlaneAndBehindIsRejected) {
    // The near and far planes are 0.5 and 50, so the next two lines place a point exactly on each.
    Camera cam = camera(64, 64, {0, 0, 0}, {}, 60, 0.5f, 50);
    // Depth follows far / (far - near) * (1 - near / z). At z = 0.5 the bracket is 0; at z = 50 it
    // is 0.99, and 50 / 49.5 * 0.99 = 1.
    EXPECT_NEAR(project_to_screen(cam.view_proj(), {0, 0, 0.5f}, 64, 64)->z, 0, 1e-6);
    EXPECT_NEAR(project_to_screen(cam.view_proj(), {0, 0, 50}, 64, 64)->z, 1, 1e-6);
    // One unit behind the camera w is negative, and dividing by it would mirror the point back
    // onto the screen, so no result may be returned.
    EXPECT_FALSE(project_to_screen(cam.view_proj(), {0, 0, -1}, 64, 64));
    // fov 60 degrees: a point at 30 degrees up is on the top edge.
    float up = std::tan(30 * 3.14159265f / 180) * 10;
    // The half height seen at distance 10 is 10 * tan(30), about 5.77, so this point has ndc y =
    // 1, which is row 0.
    EXPECT_NEAR(project_to_screen(cam.view_proj(), {0, up, 10}, 64, 64)->y, 0, 1e-3);
}

TEST(RenderMatrices, LookAtInverseAndScreenRayAgreeWithTheProjection) {
    Mat4 view = look_at({3, 2, -4}, {0, 0.5f, 1});
    // The aspect 1.5 matches the 90 x 60 screen used throughout this test.
    Mat4 proj = perspective(50, 1.5f, 0.1f, 30);
    Mat4 vp = proj * view;
    // The point looked at must land in the middle of the screen, here (45, 30), wherever the
    // camera stands.
    auto centre = project_to_screen(vp, {0, 0.5f, 1}, 90, 60);
    ASSERT_TRUE(centre);
    EXPECT_NEAR(centre->x, 45, 1e-3);
    EXPECT_NEAR(centre->y, 30, 1e-3);

    auto inv = inverse(vp);
    ASSERT_TRUE(inv);
    // Multiplying back is a check on every element of the inverse, and needs no expected matrix
    // written out by hand.
    Mat4 id = *inv * vp;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(id.m[i][j], i == j ? 1 : 0, 1e-5);
    // A zero scale flattens the y axis, so the determinant is 0 and there is no inverse to return.
    Mat4 singular = scale_matrix({1, 0, 1});
    EXPECT_FALSE(inverse(singular));

    // A ray through a pixel passes through every world point that projects onto that pixel.
    Vec3 target{0.7f, -0.3f, 2.5f};
    auto px = project_to_screen(vp, target, 90, 60);
    // Feeds the projected pixel position straight back, so this is a round trip: world to screen,
    // then screen to ray.
    auto ray = screen_ray(vp, px->x, px->y, 90, 60);
    ASSERT_TRUE(ray);
    Vec3 to = (target - ray->origin).normalized();
    // For unit vectors the dot product is 1 only when they point the same way. A ray pointing
    // backwards would give -1, and a direction that was not unit length would also miss 1.
    EXPECT_NEAR(dot(to, ray->direction), 1, 1e-5);
}

// ---- meshes ----

TEST(RenderMeshes, EveryPrimitiveIsClosedOrFlatWithOutwardWindingAndUnitNormals) {
    for (Primitive p : {Primitive::box, Primitive::sphere, Primitive::cylinder, Primitive::capsule, Primitive::quad}) {
        const TriMesh& m = primitive_mesh(p);
        ASSERT_GT(m.triangle_count(), 0u);
        ASSERT_EQ(m.positions.size(), m.normals.size());
        // The weld table must have one entry per vertex.
        ASSERT_EQ(m.weld.size(), m.positions.size());
        for (Vec3 n : m.normals) EXPECT_NEAR(n.length(), 1, 1e-5);
        for (size_t t = 0; t < m.indices.size(); t += 3) {
            Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]], c = m.positions[m.indices[t + 2]];
            // Sums the three corner normals instead of taking one. On curved primitives no corner
            // normal need equal the face normal, but the sum still points to the outer side.
            Vec3 n = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
            // The cross product gives the side the winding faces. A positive dot with the stored
            // normals means both agree on which side is outside, which culling and lighting both
            // depend on.
            EXPECT_GT(dot(cross(b - a, c - a), n), 0) << "primitive " << int(p) << " triangle " << t / 3;
        }
        // Sizes the content relies on.
        float top = -1e9f, right = -1e9f;
        for (Vec3 v : m.positions) {
            top = std::max(top, v.y);
            right = std::max(right, v.x);
        }
        // The cylinder and capsule are 2 units tall and the rest 1, while all of them reach 0.5 in
        // x. Scales in scenes are chosen against these sizes, so changing a mesh resizes
        // everything built from it.
        float want_top = (p == Primitive::cylinder || p == Primitive::capsule) ? 1.f : 0.5f;
        EXPECT_NEAR(top, want_top, 1e-5) << int(p);
        EXPECT_NEAR(right, 0.5f, 1e-5) << int(p);
    }
    // The same address both times shows that the mesh is built once and shared, so callers may
    // keep the reference.
    EXPECT_EQ(&primitive_mesh(Primitive::sphere), &primitive_mesh(Primitive::sphere));
    EXPECT_EQ(parse_primitive("capsule"), Primitive::capsule);
    EXPECT_FALSE(parse_primitive("teapot"));
}

// ---- 3D drawing ----

TEST(RenderDepth, ABoxInFrontOfASphereHidesItWhereverTheyOverlapInEitherDrawOrder) {
    const Color red{1, 0, 0, 1}, green{0, 1, 0, 1};
    // With no depth test the later draw would win, so one order alone could pass by luck; both
    // orders must give the same picture.
    for (bool box_first : {true, false}) {
        Framebuffer fb(64, 64);
        Camera cam = camera(64, 64);
        // The box's front face is 3.5 units from the camera, so it reaches about 8 pixels from the
        // centre.
        auto box = [&] { draw(fb, cam, Primitive::box, {0, 0, -1}, {1, 1, 1}, red); };
        // The sphere has radius 1.5 at distance 6 and reaches about 14 pixels from the centre, so
        // it shows as a rim around the box.
        auto sphere = [&] { draw(fb, cam, Primitive::sphere, {0, 0, 1}, {3, 3, 3}, green); };
        if (box_first) {
            box();
            sphere();
        } else {
            sphere();
            box();
        }
        SCOPED_TRACE(box_first ? "box drawn first" : "sphere drawn first");
        EXPECT_EQ(fb.pixel(32, 32), (Rgba8{255, 0, 0, 255}));
        // A second overlap pixel away from the centre, about 4.5 pixels out on both axes and so
        // still inside the box's 8.
        EXPECT_EQ(fb.pixel(27, 36), (Rgba8{255, 0, 0, 255}));
        // Eleven pixels out is past the box's 8 but inside the sphere's 14, so only the sphere can
        // have drawn here.
        EXPECT_EQ(fb.pixel(32 + 11, 32), (Rgba8{0, 255, 0, 255}));
        EXPECT_EQ(fb.pixel(32, 32 - 11), (Rgba8{0, 255, 0, 255}));
        EXPECT_EQ(fb.pixel(1, 1), (Rgba8{0, 0, 0, 255}));
        // The stored depths must keep the order too: the box at the centre is nearer than the
        // sphere's rim.
        EXPECT_LT(fb.depth_at(32, 32), fb.depth_at(43, 32));
    }
}

TEST(RenderDepth, DepthAcrossASlantedPlaneMatchesTheTrueDepthAtEachPixel) {
    // Interpolating view z (or anything but z/w) linearly on screen would bow this plane.
    const int W = 48, H = 40;
    const float near = 0.2f, far = 40;
    // The camera is at the origin without rotation, so a world z is also the view depth that the
    // formula below needs.
    Camera cam = camera(W, H, {0, 0, 0}, {}, 70, near, far);
    Framebuffer fb(W, H);
    Quat tilt = Quat::axis_angle({0, 1, 0}, 65);
    // The 65 degree tilt makes depth change strongly from left to right. Culling is off so that
    // the result depends on interpolation alone.
    draw(fb, cam, Primitive::quad, {0, 0, 4}, {12, 12, 1}, {1, 1, 1, 1}, kUnlit, {.cull = Cull::none}, tilt);
    // The untilted quad faces -z, so turning that vector the same way gives the plane's normal.
    Vec3 n = tilt.rotate({0, 0, -1});
    int checked = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!lit(fb, x, y)) continue;
            // The ray goes through the pixel's centre, where the rasteriser samples. Aiming at the
            // corner would compare depths half a pixel apart.
            Ray r = *screen_ray(cam.view_proj(), float(x) + 0.5f, float(y) + 0.5f, W, H);
            // Ray against plane: the distance from the origin to the plane along n, divided by how
            // fast the ray moves along n.
            float t = dot(Vec3{0, 0, 4} - r.origin, n) / dot(r.direction, n);
            float z = (r.origin + r.direction * t).z;
            // Depth is linear in 1 / z, not in z. With near 0.2 and far 40, a point at z = 4
            // already has depth 40 / 39.8 * 0.95, about 0.955.
            float want = far / (far - near) * (1 - near / z);
            EXPECT_NEAR(fb.depth_at(x, y), want, 2e-5f) << x << "," << y;
            ++checked;
        }
    // Unlit pixels are skipped above, so without this an empty picture would pass. At least a
    // third of the 1920 pixels must have been compared.
    EXPECT_GT(checked, W * H / 3);
}

TEST(RenderCulling, OnlyOutwardFacesDrawByDefaultAndMirroredModelsStayVisible) {
    const Primitive all[] = {Primitive::box, Primitive::sphere, Primitive::cylinder, Primitive::capsule,
                             Primitive::quad};
    // Turning the solids means the centre pixel is not seen through a face square to the view.
    Quat turn = Quat::euler({20, 30, 0});
    for (Primitive p : all) {
        SCOPED_TRACE(int(p));
        Camera cam = camera(64, 64);
        // Draws into a new framebuffer on each call and returns the depth at the centre, or
        // nothing if no surface was drawn there. The results of different cull modes can then be
        // compared without one draw hiding another.
        auto centre_depth = [&](Cull cull, Vec3 scale) -> std::optional<float> {
            Framebuffer fb(64, 64);
            // The quad stays untilted because it has one visible side, which must face the camera
            // for the cases below.
            draw(fb, cam, p, {0, 0, 0}, scale, {1, 1, 1, 1}, kUnlit, {.cull = cull},
                 p == Primitive::quad ? Quat{} : turn);
            if (!lit(fb, 32, 32)) return std::nullopt;
            return fb.depth_at(32, 32);
        };
        auto outside = centre_depth(Cull::back, {1, 1, 1});
        ASSERT_TRUE(outside);
        // A negative scale on one axis reverses the winding on screen. Unless the renderer allows
        // for that, back culling would remove the near faces and keep the far ones.
        auto mirrored = centre_depth(Cull::back, {-1, 1, 1});
        ASSERT_TRUE(mirrored) << "a mirrored model lost its front faces";
        auto inside = centre_depth(Cull::front, {1, 1, 1});
        if (p == Primitive::quad) {
            EXPECT_FALSE(inside) << "the quad's back is drawn";
            // The quad lies in its local z = 0 plane, so scaling z by -1 moves no vertex but does
            // turn the side it faces. It must then be culled, though its outline is unchanged.
            EXPECT_FALSE(centre_depth(Cull::back, {1, 1, -1})) << "a quad flipped by its scale still shows";
        } else {
            ASSERT_TRUE(inside);
            // With the near faces culled, the centre pixel shows the far wall from inside, so its
            // depth must be greater.
            EXPECT_GT(*inside, *outside) << "front culling should leave the far inside walls";
        }
    }
}

TEST(RenderClipping, TrianglesCrossingTheNearPlaneCoverWhatRayCastingSeesAndNothingElse) {
    // A vertex behind the camera projects through w <= 0; without clipping it smears across the
    // screen. The reference is a ray cast per pixel against the same triangle.
    struct Case {
        const char* what;
        Vec3 a, b, c;
    };
    // The camera is at the origin looking along +z, so a negative z is behind it. The second case
    // has a vertex at z = 0, where w is exactly 0 and the perspective division has no answer.
    const Case cases[] = {
        {"floor running under the camera", {-1, -1, 2}, {1, -1, 2}, {0, -1, -3}},
        {"vertex exactly in the camera's plane", {-1, -1, 2}, {1, -1, 2}, {0, -1, 0}},
        {"wide wall reaching behind on both sides", {-6, -2, -3}, {6, -2, -3}, {0, 3, 5}},
        {"two vertices behind", {-1, 1, -2}, {1, 1, -2}, {0.2f, -0.5f, 3}},
    };
    const int W = 64, H = 48;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Camera cam = camera(W, H, {0, 0, 0}, {}, 90, 0.1f, 100);
        Framebuffer fb(W, H);
        TriMesh tri = triangle_mesh(c.a, c.b, c.c);
        // The identity model keeps the vertices in world space, so ray_hits can use the same a, b
        // and c. Culling is off because ray_hits accepts either side.
        DrawStats s =
            draw_mesh(fb, tri, Mat4::identity(), cam.view, cam.proj, {1, 1, 1, 1}, kUnlit, {.cull = Cull::none});
        // Clipping may split the triangle, but the statistic must still count one.
        EXPECT_EQ(s.clipped, 1);
        int covered = 0, wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                Ray r = *screen_ray(cam.view_proj(), float(x) + 0.5f, float(y) + 0.5f, W, H);
                bool want = ray_hits(r, c.a, c.b, c.c).has_value();
                bool got = lit(fb, x, y);
                covered += got;
                wrong += want != got;
                // Values outside 0 to 1 would mean that a part beyond the near or far plane had
                // been drawn.
                if (got) {
                    EXPECT_GE(fb.depth_at(x, y), 0);
                    EXPECT_LE(fb.depth_at(x, y), 1);
                }
            }
        // Keeps the comparison meaningful: a triangle that drew almost nothing would agree with
        // the ray cast over most of the screen.
        EXPECT_GT(covered, 100);
        // A pixel centre lying almost on an edge can round either way in the two methods, so a few
        // may disagree. A smeared triangle would be wrong by far more.
        EXPECT_LE(wrong, 3) << "pixels that disagree with the ray cast";
    }

    Framebuffer fb(W, H);
    Camera cam = camera(W, H, {0, 0, 0}, {}, 90, 0.1f, 100);
    // All three vertices are behind the camera, one by only 0.05, so nothing is left to clip. It
    // must be counted as culled and leave the screen untouched.
    TriMesh behind = triangle_mesh({-1, -1, -2}, {1, -1, -2}, {0, 1, -0.05f});
    DrawStats s =
        draw_mesh(fb, behind, Mat4::identity(), cam.view, cam.proj, {1, 1, 1, 1}, kUnlit, {.cull = Cull::none});
    EXPECT_EQ(s.culled, 1);
    EXPECT_EQ(count_lit(fb), 0);
}

TEST(RenderFillRule, TrianglesSharingEdgesCoverEveryPixelExactlyOnce) {
    // A fan tiling the whole screen; the second layout puts edges and the hub exactly through
    // pixel centres, where only the top-left rule decides.
    const int W = 64, H = 64;
    // Pixel 32 has its centre at 32.5, and 32.5 / 32 - 1 = 1 / 64.
    const float c = 1.f / 64;  // ndc of the centre of pixel 32
    // The first point of each fan is the hub; the rest go round the screen's border and are joined
    // to it in turn.
    const std::vector<std::vector<Vec3>> fans = {
        {{0.13f, -0.27f, 0},
         {-1, -1, 0},
         {0.3f, -1, 0},
         {1, -1, 0},
         {1, 0.45f, 0},
         {1, 1, 0},
         {-0.2f, 1, 0},
         {-1, 1, 0},
         {-1, -0.6f, 0}},
        {{c, -c, 0}, {-1, -1, 0}, {c, -1, 0}, {1, -1, 0}, {1, -c, 0}, {1, 1, 0}, {c, 1, 0}, {-1, 1, 0}, {-1, -c, 0}},
    };
    // These extents make world x and y equal to ndc, so the fan coordinates reach exactly to the
    // screen's edges. The view sits at z = -1, which puts the z = 0 fan inside the 0 to 10 depth
    // range.
    Mat4 proj = orthographic(1, 1, 0, 10);
    Mat4 view = view_matrix({0, 0, -1}, {});
    for (size_t f = 0; f < fans.size(); ++f) {
        SCOPED_TRACE(f);
        const auto& v = fans[f];
        std::vector<int> count(W * H, 0);
        for (size_t i = 1; i < v.size(); ++i) {
            // After the last border point the fan closes on index 1, not 0, as 0 is the hub. With
            // nine points, i = 8 pairs with 1.
            Vec3 next = v[i + 1 < v.size() ? i + 1 : 1];
            // Each triangle gets its own framebuffer. In a shared one a pixel drawn twice would
            // look the same as one drawn once.
            Framebuffer fb(W, H);
            draw_mesh(fb, triangle_mesh(v[0], v[i], next), Mat4::identity(), view, proj, {1, 1, 1, 1}, kUnlit,
                      {.cull = Cull::none});
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) count[size_t(y * W + x)] += lit(fb, x, y);
        }
        int wrong = 0;
        // A count of 0 is a crack between neighbours and 2 is a double hit, which would show as a
        // darker or lighter seam on translucent surfaces.
        for (int k : count) wrong += k != 1;
        EXPECT_EQ(wrong, 0);
    }

    // Edges exactly through pixel centres: the top and left rows are in, the bottom and right out,
    // as 2D rectangles do, so a 3D quad and a UI rect of the same bounds cover the same pixels.
    auto ndc = [](float px) { return px / 32 - 1; };
    Vec3 tl{ndc(10.5f), -ndc(10.5f), 0}, tr{ndc(20.5f), -ndc(10.5f), 0}, br{ndc(20.5f), -ndc(20.5f), 0},
        bl{ndc(10.5f), -ndc(20.5f), 0};
    TriMesh quad = triangle_mesh(tl, tr, br);
    // Adds the fourth corner and a second triangle on the tl to br diagonal, so this shared edge
    // also runs through pixel centres.
    quad.positions.push_back(bl);
    quad.normals.push_back(quad.normals[0]);
    quad.indices.insert(quad.indices.end(), {0, 2, 3});
    // triangle_mesh built the weld table for three vertices; with a fourth added it has to be
    // rebuilt.
    compute_weld(quad);
    Framebuffer fb(W, H);
    draw_mesh(fb, quad, Mat4::identity(), view, proj, {1, 1, 1, 1}, kUnlit, {.cull = Cull::none});
    // The bounds 10.5 to 20.5 include the centre of pixel 10 and exclude that of pixel 20, so
    // exactly 10 columns and 10 rows are lit.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) EXPECT_EQ(lit(fb, x, y), x >= 10 && x < 20 && y >= 10 && y < 20) << x << "," << y;
}

TEST(RenderShading, LambertGivesFullLightFacingItAmbientAloneFacingAwayAndCosineBetween) {
    const Color base{0.5f, 0.25f, 0.8f, 1};
    const float ambient = 0.2f;
    struct Case {
        float angle;  // between the light's travel and the camera's view, degrees
        float k;      // expected n . to_light for the box's front face
    };
    // At 120 degrees the cosine is -0.5, but a surface facing away gets no light rather than
    // negative light, so 0 is expected and only ambient remains.
    const Case cases[] = {{0, 1}, {60, 0.5f}, {120, 0}, {180, 0}};
    // On a flat box face the corner normals are equal, so both shading modes must give the same
    // colour.
    for (Shading shading : {Shading::flat, Shading::gouraud})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(int(shading)) + " @ " + std::to_string(c.angle));
            // The light's vector is the way it travels. At 0 degrees it moves along +z with the
            // camera's view and strikes the box's front face head on.
            Light light{
                Quat::axis_angle({1, 0, 0}, c.angle).rotate({0, 0, 1}), {1, 1, 1, 1}, {ambient, ambient, ambient, 1}};
            Framebuffer fb(64, 64);
            draw(fb, camera(64, 64), Primitive::box, {0, 0, 0}, {2, 2, 2}, base, light, {.shading = shading});
            Rgba8 px = fb.pixel(32, 32);
            // For example, red at 60 degrees is 0.5 * (0.2 + 0.5) * 255, about 89. The checks
            // below allow one level for rounding.
            auto want = [&](float ch) { return std::min(1.f, ch * (ambient + c.k)) * 255; };
            EXPECT_NEAR(px.r, want(base.r), 1.01);
            EXPECT_NEAR(px.g, want(base.g), 1.01);
            EXPECT_NEAR(px.b, want(base.b), 1.01);
        }
}

TEST(RenderShading, TranslucentMeshesBlendOverWhatIsBehindWithoutHidingIt) {
    Framebuffer fb(64, 64);
    Camera cam = camera(64, 64);
    // The translucent box is drawn first here, the wrong way round for blending, to show that it
    // leaves no depth behind.
    draw(fb, cam, Primitive::box, {0, 0, -1}, {1, 1, 1}, {0, 0, 1, 0.5f});
    draw(fb, cam, Primitive::sphere, {0, 0, 1}, {3, 3, 3}, {1, 0, 0, 1});
    // The sphere drawn later still shows where the glassy box is in front (no depth written).
    Rgba8 px = fb.pixel(32, 32);
    EXPECT_EQ(px, (Rgba8{255, 0, 0, 255}));
    Framebuffer fb2(64, 64);
    // Now back to front, the order that translucent surfaces need for a correct mix.
    draw(fb2, cam, Primitive::sphere, {0, 0, 1}, {3, 3, 3}, {1, 0, 0, 1});
    draw(fb2, cam, Primitive::box, {0, 0, -1}, {1, 1, 1}, {0, 0, 1, 0.5f});
    // Half blue over red: 128 parts of the new colour and 127 of the old, adding up to 255. The
    // mix is applied once, since the box's back faces are culled.
    EXPECT_EQ(fb2.pixel(32, 32), (Rgba8{127, 0, 128, 255}));
}

TEST(RenderDeform, DisplacedPositionsAreWhatGetsDrawnAndADentShowsOnlyWhereItIs) {
    const TriMesh& sphere = primitive_mesh(Primitive::sphere);
    Camera cam = camera(96, 96, {0, 0, -2.2f});
    Light light{{0.2f, -1, 0.6f}, {1, 1, 1, 1}, {0.25f, 0.25f, 0.25f, 1}};
    Mat4 model = model_matrix({0, 0, 0}, {}, {1, 1, 1});
    // Everything but the positions and normals is fixed, so any difference between two results
    // comes from the spans passed in. With empty normals the renderer rebuilds them from the
    // positions.
    auto render = [&](std::span<const Vec3> pos, std::span<const Vec3> normals) {
        Framebuffer fb(96, 96);
        draw_mesh_deformed(fb, sphere, pos, normals, model, cam.view, cam.proj, {1, 0.8f, 0.6f, 1}, light);
        return fb;
    };
    Framebuffer plain(96, 96);
    draw_mesh(plain, sphere, model, cam.view, cam.proj, {1, 0.8f, 0.6f, 1}, light);
    // Given the mesh's own data, the deformed path must match draw_mesh byte for byte, not just
    // closely.
    EXPECT_EQ(render(sphere.positions, sphere.normals).image().rgba, plain.image().rgba);

    // Shifted positions move the picture: the hook really replaces the vertices.
    std::vector<Vec3> shifted = sphere.positions;
    for (Vec3& p : shifted) p += Vec3{0.3f, 0, 0};
    EXPECT_NE(render(shifted, sphere.normals).image().rgba, plain.image().rgba);

    std::vector<BlendShape> shapes = {make_dent(sphere, {})};
    std::vector<Vec3> closed, open;
    // The weights run parallel to the shapes: 0 leaves the sphere as it was and 1 applies the
    // whole dent.
    apply_blend_shapes(sphere, shapes, std::vector<float>{0.f}, closed);
    apply_blend_shapes(sphere, shapes, std::vector<float>{1.f}, open);
    // Both pass empty normals. Comparing the open dent with plain instead would mix in differences
    // between rebuilt and stored normals all over the sphere.
    Framebuffer a = render(closed, {}), b = render(open, {});
    int inside = 0, outside = 0;
    Mat4 vp = cam.view_proj();
    // The dent's ellipse, widened by one ring and one segment where rebuilt normals blend in.
    auto lo = *project_to_screen(vp, {-0.4f, 0.2f, -0.5f}, 96, 96);
    auto hi = *project_to_screen(vp, {0.4f, -0.4f, -0.5f}, 96, 96);
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) {
            bool differs = !(a.pixel(x, y) == b.pixel(x, y));
            bool near_dent = x >= lo.x - 2 && x <= hi.x + 2 && y >= lo.y - 2 && y <= hi.y + 2;
            (near_dent ? inside : outside) += differs;
        }
    EXPECT_GT(inside, 60);
    EXPECT_EQ(outside, 0);

    Framebuffer none(96, 96);
    // Three positions are fewer than the sphere has vertices, and its indices would read past the
    // end. The call must draw nothing and say so through its pixel count.
    std::vector<Vec3> too_few(3);
    DrawStats s = draw_mesh_deformed(none, sphere, too_few, {}, model, cam.view, cam.proj, {1, 1, 1, 1}, light);
    EXPECT_EQ(s.pixels, 0);
}

// ---- 2D ----

TEST(RenderOverlay, RectanglesBlendWithStraightAlphaAndCoverPixelsByTheirCentres) {
    Framebuffer fb(8, 4);
    fb.clear({0, 0, 1, 1});
    // The rectangle spans x from 0.6 to 3.4. The centres at 1.5 and 2.5 are inside while 0.5 and
    // 3.5 are not, so only columns 1 and 2 are filled, with no partial coverage at the sides.
    fill_rect(fb, {0.6f, 0, 2.8f, 2}, {1, 0, 0, 0.5f});
    for (int x = 0; x < 8; ++x) {
        bool in = x == 1 || x == 2;
        EXPECT_EQ(fb.pixel(x, 0), in ? (Rgba8{128, 0, 127, 255}) : (Rgba8{0, 0, 255, 255})) << x;
        EXPECT_EQ(fb.pixel(x, 3), (Rgba8{0, 0, 255, 255})) << x;
    }
    // The last argument is a clip rectangle that keeps columns 4 and 5 of rows 1 and 2. The fill
    // itself starts off screen and goes far beyond it, so it must be cut to both bounds.
    fill_rect(fb, {-100, -100, 1000, 1000}, {0, 1, 0, 1}, Rect{4, 1, 2, 2});
    EXPECT_EQ(fb.pixel(4, 1), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(fb.pixel(6, 1), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(fb.pixel(4, 3), (Rgba8{0, 0, 255, 255}));
}

TEST(RenderOverlay, FillAmountDrawsOnlyTheFilledPartFromItsOrigin) {
    const Rect r{10, 10, 20, 20};
    struct Case {
        const char* what;
        Fill fill;
        Rect filled;  // within r; pixels of r outside it stay empty
    };
    // The number after the amount is the origin, and its meaning depends on the method: 0 is left,
    // bottom and bottom for horizontal, vertical and radial; 1 is right, top and right. Radial 2
    // is the top. Clockwise is as seen on screen, so from the right it goes down first.
    const Case cases[] = {
        {"horizontal from the left", {FillMethod::horizontal, 0.5f, 0}, {10, 10, 10, 20}},
        {"horizontal from the right", {FillMethod::horizontal, 0.5f, 1}, {20, 10, 10, 20}},
        {"vertical from the bottom", {FillMethod::vertical, 0.5f, 0}, {10, 20, 20, 10}},
        {"vertical from the top", {FillMethod::vertical, 0.25f, 1}, {10, 10, 20, 5}},
        {"radial from the top, clockwise", {FillMethod::radial, 0.25f, 2, true}, {20, 10, 10, 10}},
        {"radial from the top, counter-clockwise", {FillMethod::radial, 0.25f, 2, false}, {10, 10, 10, 10}},
        {"radial from the bottom, half, clockwise", {FillMethod::radial, 0.5f, 0, true}, {10, 10, 10, 20}},
        {"radial from the right, half, clockwise", {FillMethod::radial, 0.5f, 1, true}, {10, 20, 20, 10}},
        {"nothing at zero", {FillMethod::radial, 0, 0}, {0, 0, 0, 0}},
        {"everything at one", {FillMethod::radial, 1, 3}, r},
        {"no fill method ignores the amount", {FillMethod::none, 0.1f, 0}, r},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Framebuffer fb(40, 40);
        // With a null texture the image is a plain coloured rectangle, so the lit pixels show the
        // fill's shape alone.
        draw_image(fb, {.rect = r, .color = {1, 1, 1, 1}, .texture = nullptr, .fill = c.fill});
        int wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                // Tests pixel centres. The rectangle's middle lies on a pixel boundary, so no
                // centre falls on the line between two quarters.
                float px = float(x) + 0.5f, py = float(y) + 0.5f;
                bool want = px >= c.filled.x && px < c.filled.x + c.filled.w && py >= c.filled.y &&
                            py < c.filled.y + c.filled.h;
                wrong += want != lit(fb, x, y);
            }
        EXPECT_EQ(wrong, 0);
    }
    // A radial sweep at one third leaves a third of the pixels, give or take the boundary.
    Framebuffer fb(40, 40);
    draw_image(fb, {.rect = r, .color = {1, 1, 1, 1}, .texture = nullptr, .fill = {FillMethod::radial, 1.f / 3, 2}});
    // A third of the 400 pixels is about 133. The edge of the sweep cuts through pixels at a
    // slant, so an exact count cannot be asked for.
    EXPECT_NEAR(count_lit(fb), 400.0 / 3, 8);
}

TEST(RenderOverlay, TexturesStretchByNearestTexelTintAndAFillUncoversWithoutSqueezing) {
    Texture t;
    t.width = 2;
    t.height = 2;
    t.rgba = {255, 0, 0,   255, 0,   255, 0,   255,   // top: red, green
              0,   0, 255, 255, 255, 255, 255, 128};  // bottom: blue, half-clear white
    Framebuffer fb(4, 4);
    // Each texel covers a 2 x 2 block, so pixels (0, 0) and (1, 1) must show the same one, with no
    // blending between neighbours.
    blit(fb, t, {0, 0, 4, 4});
    EXPECT_EQ(fb.pixel(0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(fb.pixel(1, 1), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(fb.pixel(3, 0), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(fb.pixel(0, 3), (Rgba8{0, 0, 255, 255}));
    // White at alpha 128 over black gives 128, while the framebuffer itself stays opaque.
    EXPECT_EQ(fb.pixel(3, 3), (Rgba8{128, 128, 128, 255}));

    fb.clear();
    // The tint's alpha multiplies the texel's: an opaque red at 0.5 over black becomes 128.
    blit(fb, t, {0, 0, 4, 4}, {1, 1, 1, 0.5f});
    EXPECT_EQ(fb.pixel(0, 0), (Rgba8{128, 0, 0, 255}));

    fb.clear();
    draw_image(fb,
               {.rect = {0, 0, 4, 4}, .color = {1, 1, 1, 1}, .texture = &t, .fill = {FillMethod::horizontal, 0.5f, 0}});
    // Were the texture squeezed into the filled half, column 1 would show the green texel. Red
    // here means that the image keeps its full size and is only cut off.
    EXPECT_EQ(fb.pixel(1, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(fb.pixel(2, 0), (Rgba8{0, 0, 0, 255}));
}

TEST(RenderOverlay, SpritesCoverTheirShapeHideBehindNearerGeometryAndNeverVanishWhenTiny) {
    Framebuffer fb(40, 40);
    // The position is the sprite's centre, so the square runs from 15 to 25 on both axes and fills
    // 10 x 10 pixels.
    draw_sprite(fb, {.x = 20, .y = 20, .size = 10, .color = {1, 1, 1, 1}, .shape = SpriteShape::square});
    EXPECT_EQ(count_lit(fb), 100);
    fb.clear();
    // With no shape given the sprite is a disc. Its area is 25 pi, about 78.5 pixels, and the
    // corner pixel (15, 15) lies some 6.4 from the centre, outside the radius of 5.
    draw_sprite(fb, {.x = 20, .y = 20, .size = 10, .color = {1, 1, 1, 1}});
    EXPECT_NEAR(count_lit(fb), 3.14159 * 25, 8);
    EXPECT_TRUE(lit(fb, 20, 20));
    EXPECT_FALSE(lit(fb, 15, 15));

    fb.clear();
    // A disc this small contains no pixel centre and plain sampling would drop it. It must instead
    // light the one pixel it lies in, dimmed to reflect its size.
    draw_sprite(fb, {.x = 10.1f, .y = 7.9f, .size = 0.5f, .color = {1, 1, 1, 1}});
    EXPECT_EQ(count_lit(fb), 1);
    Rgba8 p = fb.pixel(10, 7);
    EXPECT_GT(p.r, 0);
    EXPECT_LT(p.r, 255);

    Framebuffer scene(40, 40);
    Camera cam = camera(40, 40);
    draw(scene, cam, Primitive::box, {0, 0, 0}, {2, 2, 2}, {0, 0, 1, 1});
    float d = scene.depth_at(20, 20);
    // Slightly behind the box's face, the sprite must leave the blue untouched.
    draw_sprite(scene, {.x = 20, .y = 20, .size = 4, .color = {1, 0, 0, 1}, .depth = d + 0.01f});
    EXPECT_EQ(scene.pixel(20, 20), (Rgba8{0, 0, 255, 255}));
    draw_sprite(scene, {.x = 20, .y = 20, .size = 4, .color = {1, 0, 0, 1}, .depth = d - 0.01f});
    EXPECT_EQ(scene.pixel(20, 20), (Rgba8{255, 0, 0, 255}));
    // The sprite tests depth but does not write it, so it cannot hide anything drawn later.
    EXPECT_EQ(scene.depth_at(20, 20), d);
}

// ---- text ----

TEST(RenderText, GlyphsHaveInkAndMissingCharactersShowTheFallbackBox) {
    std::set<uint64_t> seen;  // a hash of each mask
    // The printable ASCII characters without the space, which has no ink and is checked on its own
    // below.
    for (char32_t c = 33; c < 127; ++c) {
        const Glyph& g = glyph(c, 24);
        int ink = 0, partial = 0;
        // Counts pixels with ink and those strictly between empty and full; the latter exist only
        // on smoothed edges.
        for (uint8_t v : g.coverage) ink += v > 0, partial += v > 0 && v < 255;
        EXPECT_GT(ink, 0) << char(c);
        EXPECT_GT(partial, 0) << char(c) << " has no anti-aliased edge";
        EXPECT_FALSE(g.fallback) << char(c);
        uint64_t h = 1469598103934665603ull ^ uint64_t(g.w);
        // Mixing in one byte at a time with a multiply makes the order matter, so two masks with
        // the same bytes in different places get different hashes.
        for (uint8_t v : g.coverage) h = (h ^ v) * 1099511628211ull;
        // insert reports false in second when the hash is already there, which means two
        // characters share one picture.
        EXPECT_TRUE(seen.insert(h).second) << char(c) << " looks like another glyph";
    }
    // A space has an empty mask but still has to move the pen forward, or words would run
    // together.
    EXPECT_TRUE(glyph(U' ', 24).coverage.empty());
    EXPECT_GT(glyph(U' ', 24).advance, 0);
    for (char32_t c : {U'\u00e9', U'\u00fc', U'\u00c7', U'\u20ac'}) EXPECT_FALSE(glyph(c, 24).fallback) << int(c);
    // A character from beyond the basic plane (a surrogate pair in UTF-16) the font lacks.
    const Glyph& emoji = glyph(U'\U0001F600', 24);
    // A missing character is flagged and still has an advance, so the text after it does not
    // overlap.
    EXPECT_TRUE(emoji.fallback);
    EXPECT_GT(emoji.advance, 0);
    EXPECT_EQ(&glyph(U'A', 24), &glyph(U'A', 24)) << "glyphs are cached";
}

TEST(RenderText, Utf8DecodesEveryLengthAndReplacesBrokenBytes) {
    struct Case {
        const char* utf8;
        std::u32string cps;
    };
    // The first case has sequences of one to four bytes. Broken input gives one U+FFFD per bad
    // byte, not per sequence: after the two bytes of a cut sequence, z is decoded as normal. That
    // literal is unambiguous because z is not a hex digit and so ends the escape.
    const Case cases[] = {
        {"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", U"a\u00e9\u20ac\U0001F600"},
        {"\xff", U"\uFFFD"},
        {"\xc3", U"\uFFFD"},                      // cut short at the end
        {"\xe2\x82z", U"\uFFFD\uFFFDz"},          // cut short before another character
        {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate half
        {"\xc0\xaf", U"\uFFFD\uFFFD"},            // overlong
    };
    for (const Case& c : cases) EXPECT_EQ(decode_utf8(c.utf8), c.cps) << c.utf8;
}

TEST(RenderText, LayoutWrapsAtSpacesSplitsLongWordsAndKeepsExplicitBreaks) {
    const int px = 20;
    // Widths are measured from the font, so the cases hold whatever the glyphs' real sizes are.
    const float five = float(text_width("hello", px));
    struct Case {
        const char* text;
        float width;
        bool wrap;
        std::vector<std::string> lines;
    };
    // The corner cases: a run of spaces becomes one, an empty text is still one empty line, and
    // with a width of 0 a character is placed all the same, so layout always moves on. With wrap
    // off the width is ignored.
    const Case cases[] = {
        {"hello world", float(text_width("world", px)) + 2, true, {"hello", "world"}},
        {"hi there you", 1000, true, {"hi there you"}},
        {"a  b", 1000, true, {"a b"}},
        {"one\ntwo three", five * 1.5f, true, {"one", "two", "three"}},
        {"no wrap here at all", five, false, {"no wrap here at all"}},
        {"caf\xc3\xa9 ok", 1000, true, {"caf\xc3\xa9 ok"}},
        {"", 100, true, {""}},
        {"x", 0, true, {"x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(layout_text(c.text, c.width, px, c.wrap), c.lines) << c.text;
    // A word wider than the line is cut, every piece within the width.
    auto pieces = layout_text("abcdefghijklmnop", five, px, true);
    EXPECT_GT(pieces.size(), 2u);
    std::string joined;
    for (const auto& p : pieces) {
        EXPECT_LE(text_width(p, px), int(five)) << p;
        joined += p;
    }
    // Joining the pieces must give back the word, so the cuts neither lose nor repeat a character
    // and add no hyphen.
    EXPECT_EQ(joined, "abcdefghijklmnop");
    EXPECT_EQ(text_scale_for_size(40), 4);
    // Even a very small size must give a scale of at least 1, as text at scale 0 would disappear.
    EXPECT_EQ(text_scale_for_size(2), 1);
}

TEST(RenderText, ALabelShrinksToFitItsRectBeforeAnythingIsCut) {
    const std::string text = "Tap and hold the knife to slice the bread";
    struct Case {
        float w, h;
        bool wrap;
        bool shrinks;
    };
    const Case cases[] = {{900, 50, true, false}, {200, 60, true, true}, {150, 30, false, true}, {30, 10, true, true}};
    for (const Case& c : cases) {
        // 32 is the wanted size and 8 the smallest allowed, so the result shows whether the text
        // had to shrink.
        int px = fitted_text_size(text, c.w, c.h, 32, 8, c.wrap);
        EXPECT_EQ(px < 32, c.shrinks) << c.w << "x" << c.h;
        if (px == 8) continue;  // the smallest size is drawn even when it does not fit
        // Lays the text out again at the chosen size and checks its height and every line's width,
        // as wrapping changes the number of lines with the size.
        auto lines = layout_text(text, c.w, px, c.wrap);
        EXPECT_LE(text_height(int(lines.size()), px), int(c.h));
        for (const auto& l : lines) EXPECT_LE(text_width(l, px), int(c.w)) << l;
    }
    // Drawn, it stays inside the rect and no word is split.
    Framebuffer fb(240, 80);
    // Clipping is off, so nothing but the fitting keeps the ink inside. The 20 pixel margin on
    // every side is there to catch strays.
    draw_text(fb, {.text = text, .rect = {20, 20, 200, 40}, .color = {1, 1, 1, 1}, .size = 32, .clip = false});
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 240; ++x)
            if (lit(fb, x, y)) { EXPECT_TRUE(x >= 20 && x < 220 && y >= 20 && y < 60) << x << "," << y; }
}

TEST(RenderText, GlyphPixelsLandInsideTheRectAndAlignmentPlacesTheLine) {
    const Rect r{10, 6, 60, 30};
    for (bool clip : {true, false}) {
        Framebuffer fb(100, 60);
        // Shrinking is turned off so that the text is too tall for its rectangle, which is what
        // makes clipping matter.
        draw_text(fb, {.text = "Hello, world! Morsel 123 keeps going",
                       .rect = r,
                       .color = {1, 1, 1, 1},
                       .size = 16,
                       .clip = clip,
                       .shrink = false});
        int inside = 0, outside_x = 0, outside_y = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x) {
                if (!lit(fb, x, y)) continue;
                bool in_x = x >= 10 && x < 70, in_y = y >= 6 && y < 36;
                // Each lit pixel falls into one of three groups. One that is out on both axes
                // counts as outside_x, so outside_y holds only the overflow above or below the
                // column.
                inside += in_x && in_y;
                outside_x += !in_x;
                outside_y += in_x && !in_y;
            }
        EXPECT_GT(inside, 150);
        EXPECT_EQ(outside_x, 0) << "wrapped lines must fit the width";
        if (clip) {
            EXPECT_EQ(outside_y, 0);
        } else {
            EXPECT_GT(outside_y, 0) << "unclipped text overflows downwards";
        }
    }

    struct Case {
        TextAlign align;
        TextVAlign valign;
        float cx, cy;  // where the ink's box centre should be, to a pixel or two
    };
    // A centre of -1 skips the centring check for the corner alignments, which are checked by the
    // ink's distance from the edges instead. HIH is symmetric, so the middle of its ink is the
    // middle of the line.
    const Case cases[] = {{TextAlign::left, TextVAlign::top, -1, -1},
                          {TextAlign::centre, TextVAlign::middle, 50, 20},
                          {TextAlign::right, TextVAlign::bottom, -1, -1}};
    for (const Case& c : cases) {
        Framebuffer fb(100, 40);
        draw_text(fb, {.text = "HIH",
                       .rect = {0, 0, 100, 40},
                       .color = {1, 1, 1, 1},
                       .size = 20,
                       .align = c.align,
                       .valign = c.valign});
        // The start values lie beyond the screen on the opposite sides, so the first lit pixel
        // replaces all four.
        int left = 1000, top = 1000, right = -1, bottom = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 100; ++x)
                if (lit(fb, x, y)) {
                    left = std::min(left, x), top = std::min(top, y);
                    right = std::max(right, x), bottom = std::max(bottom, y);
                }
        if (c.align == TextAlign::left) { EXPECT_LE(left, 3); }
        if (c.valign == TextVAlign::top) { EXPECT_LE(top, 6); }
        if (c.align == TextAlign::right) { EXPECT_GE(right, 95); }
        if (c.valign == TextVAlign::bottom) { EXPECT_GE(bottom, 33); }
        if (c.cx >= 0) { EXPECT_NEAR((left + right) * 0.5f, c.cx, 2.f); }
        if (c.cy >= 0) { EXPECT_NEAR((top + bottom) * 0.5f, c.cy, 3.f); }
    }
}

TEST(RenderText, OutlineRingsTheLettersAndTheShadowFallsBelowThem) {
    const Rgba8 bg{255, 255, 255, 255};
    // Hides the file's mesh helper of the same name inside this test. The O sits on white, so red
    // fill, blue outline and black shadow can be told apart by colour.
    auto draw = [&](float outline, float shadow) {
        Framebuffer fb(80, 40);
        fb.clear({1, 1, 1, 1});
        draw_text(fb, {.text = "O",
                       .rect = {0, 0, 80, 40},
                       .color = {1, 0, 0, 1},
                       .size = 30,
                       .align = TextAlign::centre,
                       .valign = TextVAlign::middle,
                       .outline = outline,
                       .outline_color = {0, 0, 1, 1},
                       .shadow_x = 0,
                       .shadow_y = shadow,
                       .shadow_color = {0, 0, 0, 1}});
        return fb;
    };
    auto count = [&](const Framebuffer& fb, Rgba8 c) {  // pixels within 50 of c in every channel
        int n = 0;
        // A two-sided comparison on ints. The margin of 50 takes in pixels that are nearly solid
        // and leaves out the strongly mixed ones at smoothed edges.
        auto near = [](int a, int b) { return a - b < 50 && b - a < 50; };
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 80; ++x) {
                Rgba8 p = fb.pixel(x, y);
                n += near(p.r, c.r) && near(p.g, c.g) && near(p.b, c.b);
            }
        return n;
    };
    Framebuffer plain = draw(0, 0), ringed = draw(2, 0), shadowed = draw(0, 4);
    EXPECT_EQ(count(plain, {0, 0, 255, 255}), 0);
    EXPECT_GT(count(ringed, {0, 0, 255, 255}), 40) << "a solid blue ring round the O";
    EXPECT_GT(count(ringed, {255, 0, 0, 255}), 20) << "the fill stays on top";
    int shadow_below = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x)
            if (shadowed.pixel(x, y) == Rgba8{0, 0, 0, 255}) shadow_below += !lit(plain, x, y, bg);
    EXPECT_GT(shadow_below, 20);
}

// ---- zlib and PNG ----

TEST(RenderPng, WrittenImagesReadBackExactlyThroughAFile) {
    Texture img;
    img.width = 37;
    img.height = 23;
    img.rgba.resize(37 * 23 * 4);
    uint32_t s = 99;
    for (size_t i = 0; i < img.rgba.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        size_t px = i / 4;
        // The left 18 columns are noise, which hardly compresses, and the right ones a regular
        // pattern that does, so the encoder meets both. Alpha varies too, which rules out storing
        // the image without it.
        img.rgba[i] = px % 37 < 18 ? uint8_t(s >> 24) : uint8_t(px * 3 + i % 4 * 50);
    }
    for (DeflateMode mode : {DeflateMode::stored, DeflateMode::fixed, DeflateMode::fast}) {
        auto bytes = encode_png(img, {mode});
        std::string err;
        auto back = decode_png(bytes, &err);
        ASSERT_TRUE(back) << err;
        EXPECT_EQ(back->width, 37);
        EXPECT_EQ(back->height, 23);
        EXPECT_EQ(back->rgba, img.rgba);
    }
    // Opaque, a capture drops its alpha (colour type 2 in the header) and still decodes the same.
    Texture opaque = img;
    for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
    for (DeflateMode mode : {DeflateMode::stored, DeflateMode::fixed, DeflateMode::fast}) {
        auto bytes = encode_png(opaque, {mode});
        ASSERT_GT(bytes.size(), 25u);
        // The colour type is at byte 25: 8 of signature, 8 of chunk length and type, 8 of width
        // and height, 1 of bit depth. 2 is RGB and 6 is RGBA; only the fast mode makes the saving.
        EXPECT_EQ(bytes[25], mode == DeflateMode::fast ? 2 : 6);
        auto back = decode_png(bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->rgba, opaque.rgba);
    }
    auto path = std::filesystem::path(::testing::TempDir()) / "morsel_render_roundtrip.png";
    std::string err;
    ASSERT_TRUE(write_png(path, img, &err)) << err;
    auto back = read_png(path, &err);
    ASSERT_TRUE(back) << err;
    EXPECT_EQ(back->rgba, img.rgba);
    std::filesystem::remove(path);
    // With the file gone, read_png must report failure through its result.
    EXPECT_FALSE(read_png(path, &err));
    // An image without pixels cannot be a PNG, so the encoder returns no bytes at all.
    EXPECT_TRUE(encode_png(Texture{}).empty());
}

TEST(RenderPng, OtherEncodersFilesDecodeToTheirPixels) {
    std::string err;
    auto rgb16 = decode_png(from_hex(kRgb16Png), &err);
    ASSERT_TRUE(rgb16) << err;
    ASSERT_EQ(rgb16->width, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t* p = &rgb16->rgba[size_t(y * 16 + x) * 4];
            ASSERT_EQ(p[0], x * 16) << x << "," << y;
            ASSERT_EQ(p[1], y * 16) << x << "," << y;
            // The decoder brings 16-bit samples down to 8. At x = 3, y = 5 the pixel is (48, 80,
            // 96), since 3 ^ 5 = 6. The source has no alpha, so it must come out as 255.
            ASSERT_EQ(p[2], (x ^ y) * 16) << x << "," << y;
            ASSERT_EQ(p[3], 255);
        }

    auto pal = decode_png(from_hex(kPalette2Png), &err);
    ASSERT_TRUE(pal) << err;
    // The palette as it should look after decoding, each colour joined with its own transparency.
    // The pixel at (x, y) uses entry (x + y) % 4, so neighbouring packed indices differ.
    const uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {255, 255, 255, 255}};
    ASSERT_EQ(pal->width, 5);
    ASSERT_EQ(pal->height, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(pal->rgba[size_t(y * 5 + x) * 4 + size_t(c)], colours[(x + y) % 4][c]) << x << "," << y;

    auto ga = decode_png(from_hex(kGreyAlphaPng), &err);
    ASSERT_TRUE(ga) << err;
    // The grey value is copied into red, green and blue, and the second channel becomes alpha,
    // even where it is 0.
    EXPECT_EQ(ga->rgba, (std::vector<uint8_t>{10, 10, 10, 255, 20, 20, 20, 128, 30, 30, 30, 0,  //
                                              40, 40, 40, 1,   50, 50, 50, 2,   60, 60, 60, 3}));
}

TEST(RenderPng, DamagedOrUnsupportedFilesAreRefusedWithAReason) {
    Texture img;
    img.width = 4;
    img.height = 4;
    img.rgba.assign(64, 200);
    const auto good = encode_png(img);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        // An empty string means that the wording is left open; some message is still required.
        const char* reason;
    };
    // Works on a copy, so good stays intact for the other cases.
    auto flip = [&](size_t at) {
        auto b = good;
        b[at] ^= 0x10;
        return b;
    };
    // The header with some bytes changed and its checksum mended, so only those bytes are wrong.
    auto header = [&](size_t at, std::vector<uint8_t> bytes) {
        auto b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + long(at));
        // A PNG chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes
        // from offset 12. It is stored at 29 with the highest byte first.
        uint32_t crc = uint32_t(::crc32(0, b.data() + 12, 17));
        for (int k = 0; k < 4; ++k) b[29 + size_t(k)] = uint8_t(crc >> (24 - 8 * k));
        return b;
    };
    // Byte 28 is the last of the header's data, the interlace method.
    auto interlaced = header(28, {1});
    // A small file may claim a huge image: the size is refused before anything is inflated.
    auto huge = header(16, {0, 0, 0x40, 0, 0, 0, 0x10, 0});  // 16384 x 4096
    auto wide = header(16, {0, 0, 0x20, 1, 0, 0, 0, 1});     // 8193 x 1
    // Each side is within 8192, but 4097 * 4096 is 4096 pixels over the limit, so only the check
    // on the total can refuse it.
    auto many = header(16, {0, 0, 0x10, 1, 0, 0, 0x10, 0});  // 4097 x 4096
    const Case cases[] = {
        {"not a PNG", {1, 2, 3, 4, 5, 6, 7, 8, 9}, "not a PNG file"},
        {"a flipped bit in the image data", flip(good.size() - 20), ""},
        {"a flipped bit in the header's checksum", flip(30), "chunk checksum mismatch"},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 30), ""},
        {"interlaced", interlaced, "interlaced PNGs are not supported"},
        {"16384 x 4096", huge, "image too large: 16384 x 4096 (at most 8192 on a side and 16777216 pixels)"},
        {"8193 on a side", wide, "image too large: 8193 x 1 (at most 8192 on a side and 16777216 pixels)"},
        {"more pixels than the bound", many,
         "image too large: 4097 x 4096 (at most 8192 on a side and 16777216 pixels)"},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(decode_png(c.bytes, &err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
        if (*c.reason) { EXPECT_EQ(err, c.reason) << c.what; }
    }
}

TEST(RenderCompare, CountsPixelsBeyondTheToleranceAndReportsTheLargestDifference) {
    Texture a;
    a.width = 4;
    a.height = 2;
    a.rgba.assign(32, 100);
    Texture b = a;
    b.rgba[5] = 110;  // pixel 1, green +10
    b.rgba[30] = 97;  // pixel 7, blue -3
    // With a tolerance of 5 the green change of 10 counts and the blue one of 3 does not, so 1
    // pixel of 8 differs.
    ImageDiff d = compare(a, b, 5);
    EXPECT_TRUE(d.same_size);
    EXPECT_EQ(d.differing_pixels, 1);
    EXPECT_DOUBLE_EQ(d.fraction, 1.0 / 8);
    EXPECT_EQ(d.max_difference, 10);
    // A difference equal to the tolerance is still accepted; only a larger one counts.
    EXPECT_EQ(compare(a, b, 10).differing_pixels, 0);
    EXPECT_EQ(compare(a, a, 0).max_difference, 0);
    // 8 x 1 has as many bytes as 4 x 2 and the same content, so only comparing the dimensions can
    // tell them apart. The fraction must be 1 even at a tolerance of 255.
    Texture c = a;
    c.width = 8;
    c.height = 1;
    ImageDiff e = compare(a, c, 255);
    EXPECT_FALSE(e.same_size);
    EXPECT_EQ(e.fraction, 1);
}

// ---- the whole thing ----

namespace {
// Combines the renderer's parts in one picture: both shading modes, overlapping solids, a sprite
// and the 2D layer. Any change to a value or to the draw order changes the result, and the
// checked-in image must then be rewritten.
Framebuffer reference_scene() {
    const int W = 128, H = 128;
    Framebuffer fb(W, H);
    fb.clear({0.55f, 0.75f, 0.95f, 1});
    Camera cam = camera(W, H, {0, 1.2f, -4.5f}, Quat::euler({12, 0, 0}), 55);
    Light light{{0.4f, -1, 0.7f}, {0.9f, 0.9f, 0.85f, 1}, {0.3f, 0.3f, 0.35f, 1}};
    draw(fb, cam, Primitive::box, {0, -0.75f, 1}, {4, 0.5f, 3}, {0.6f, 0.45f, 0.3f, 1}, light,
         {.shading = Shading::flat});
    draw(fb, cam, Primitive::sphere, {0.5f, 0.5f, 1.2f}, {1.6f, 1.6f, 1.6f}, {0.95f, 0.35f, 0.3f, 1}, light);
    draw(fb, cam, Primitive::box, {-0.6f, 0.1f, 0.2f}, {0.9f, 0.9f, 0.9f}, {0.35f, 0.7f, 0.4f, 1}, light,
         {.shading = Shading::flat}, Quat::euler({0, 35, 0}));
    draw(fb, cam, Primitive::capsule, {1.5f, 0, 0.4f}, {0.4f, 0.4f, 0.4f}, {0.9f, 0.85f, 0.3f, 1}, light);
    draw_sprite(fb, {.x = 20, .y = 18, .size = 6, .color = {1, 1, 1, 0.8f}});
    // The panel is translucent and shares its rectangle with the label below, so it must be drawn
    // after the scene and before the text.
    fill_rect(fb, {6, 92, 116, 30}, {0.1f, 0.1f, 0.15f, 0.7f});
    draw_image(fb, {.rect = {94, 6, 28, 28},
                    .color = {1, 0.8f, 0.1f, 1},
                    .texture = nullptr,
                    .fill = {FillMethod::radial, 0.7f, 2}});
    draw_text(fb, {.text = "Morsel 42",
                   .rect = {6, 92, 116, 30},
                   .color = {1, 1, 1, 1},
                   .size = 16,
                   .align = TextAlign::centre,
                   .valign = TextVAlign::middle});
    return fb;
}
}  // namespace

TEST(RenderReference, ASmallSceneMatchesTheCheckedInImage) {
    Framebuffer fb = reference_scene();
    // Rendering twice must give identical bytes. This comes first, as comparing with a stored
    // image means little if the output varies from run to run, for example through the glyph or
    // mesh caches.
    EXPECT_EQ(fb.image().rgba, reference_scene().image().rgba) << "two renders of one scene differ";
    const auto ref_path = std::filesystem::path(MORSEL_TEST_DATA) / "engine/data/render/scene.png";
    // getenv returns null when the variable is unset, so that is tested before its first character
    // is read.
    if (const char* update = std::getenv("MORSEL_UPDATE_REFERENCES"); update && *update == '1') {
        std::string err;
        ASSERT_TRUE(write_png(ref_path, fb.image(), &err)) << err;
    }
    // After an update the test carries on and reads the new file back, so a bad write is noticed
    // at once.
    std::string err;
    auto ref = read_png(ref_path, &err);
    ASSERT_TRUE(ref) << err << " (run with MORSEL_UPDATE_REFERENCES=1 to create it)";
    // Allows 2 levels per channel, so small rounding differences do not count.
    ImageDiff d = compare(fb.image(), *ref, 2);
    // 0.002 of the 16384 pixels is 32.8, so 32 may differ and 33 fail. An image of another size
    // has a fraction of 1 and always fails.
    if (d.fraction > 0.002) {
        auto actual = std::filesystem::path(::testing::TempDir()) / "scene.actual.png";
        // Saves the current render outside the source tree, so it can be viewed beside the
        // reference without replacing it.
        write_png(actual, fb.image());
        ADD_FAILURE() << "scene differs from " << ref_path << " in " << d.differing_pixels << " pixels (max difference "
                      << d.max_difference << "); this render is at " << actual;
    }
}
