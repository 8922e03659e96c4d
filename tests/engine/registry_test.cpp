// Registering types: a registration run twice, and a type met in code before its registration.
// Content reading of references is covered in content_test.cpp.
#include <gtest/gtest.h>

#include "engine/world.hpp"

using namespace morsel;

namespace {

// Checks the type registry against a registration that runs twice and against a type that an
// object uses before it has a content name. Both tests work on the registry that registry()
// returns, so each brings a component type of its own and neither sees the other's entries.
struct TwiceRegistered : Component {
    int count = 0;
    void bump() { ++count; }
};

struct MetInCodeFirst : Component {
    int count = 0;
};

void register_twice_registered() {
    registry()
        .add<TwiceRegistered>("TwiceRegistered")
        .field("count", &TwiceRegistered::count)
        .op("bump", &TwiceRegistered::bump);
}

}  // namespace

TEST(Registry, RegisteringATypeAgainLeavesOneCopyOfEachFieldAndOperation) {
    register_twice_registered();
    register_twice_registered();
    const TypeInfo* t = registry().find("TwiceRegistered");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->fields.size(), 1u);
    EXPECT_EQ(t->ops.size(), 1u);
}

TEST(Registry, ATypeAddedInCodeBeforeItsRegistrationIsFoundByItsContentName) {
    World w;
    Object* o = w.create_object("o");
    o->add_component<MetInCodeFirst>();
    // Naming the type must update the entry add_component needed, not create another: the lookups
    // by name and by type have to return the same pointer.
    registry().add<MetInCodeFirst>("MetInCodeFirst").field("count", &MetInCodeFirst::count);
    const TypeInfo* t = registry().find("MetInCodeFirst");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t, registry().of<MetInCodeFirst>());
    EXPECT_NE(t->field("count"), nullptr);
    EXPECT_EQ(registry().find(typeid(MetInCodeFirst).name()), nullptr) << "the stand-in name is gone";
}
