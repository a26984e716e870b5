/*
 * Checks run-time class records: lookup by name, the base chain, creation of objects from a
 * record, and who may hold a registered name. Three nested classes give the data: Shape is
 * abstract and can only be identified, Polygon can also be created, and Triangle is serialisable
 * on top of that. Their IMPLEMENT macros sit at namespace scope, so the tests find the records by
 * name without registering anything themselves. The last two tests add records of their own to the
 * same name table and must leave it as they found it.
 */
#include "platform/mfc/CObject.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace ShapeTest {

class Shape : public CObject
{
    DECLARE_DYNAMIC(Shape)
public:
    virtual int Sides() const = 0;
};
IMPLEMENT_DYNAMIC(Shape, CObject)

class Polygon : public Shape
{
    DECLARE_DYNCREATE(Polygon)
public:
    int Sides() const override { return 5; }
};
IMPLEMENT_DYNCREATE(Polygon, Shape)

class Triangle : public Polygon
{
    DECLARE_SERIAL(Triangle)
public:
    // Differs from Polygon's 5, so a call through a Shape pointer shows which class was really
    // created.
    int Sides() const override { return 3; }
};
IMPLEMENT_SERIAL(Triangle, Polygon, VERSIONABLE_SCHEMA | 16)

} // namespace ShapeTest

namespace {

using ShapeTest::Polygon;
using ShapeTest::Shape;
using ShapeTest::Triangle;

// Checked at compile time: copying is blocked in CObject, and Triangle, which declares no copy
// operations here, loses them through its bases.
static_assert(!std::is_copy_constructible_v<CObject> && !std::is_copy_assignable_v<CObject>);
static_assert(!std::is_copy_constructible_v<Triangle>);

TEST(CObjectTest, FromNameFindsNamespacedClassByBareName)
{
    // Narrow and wide lookups must return the very same record, so pointers are compared, not
    // contents. The name is the bare macro argument: a qualified name, another letter case or a
    // non-ASCII letter finds nothing.
    EXPECT_EQ(CRuntimeClass::FromName("Triangle"), RUNTIME_CLASS(Triangle));
    EXPECT_EQ(CRuntimeClass::FromName(L"Triangle"), RUNTIME_CLASS(Triangle));
    EXPECT_EQ(CRuntimeClass::FromName("Shape"), RUNTIME_CLASS(Shape));
    EXPECT_STREQ(RUNTIME_CLASS(Triangle)->m_lpszClassName, "Triangle");
    EXPECT_EQ(CRuntimeClass::FromName("ShapeTest::Triangle"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("triangle"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(L"Tri\u00E4ngle"), nullptr);
    // The cast picks the overload; a bare nullptr would fit the narrow and the wide version
    // equally well and not compile.
    EXPECT_EQ(CRuntimeClass::FromName(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(static_cast<const wchar_t*>(nullptr)), nullptr);
}

TEST(CObjectTest, CObjectIsRegisteredByThePlatformLibrary)
{
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
    EXPECT_EQ(RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);
}

TEST(CObjectTest, RecordsHoldSizeSchemaAndBase)
{
    EXPECT_EQ(RUNTIME_CLASS(Triangle)->m_nObjectSize, static_cast<int>(sizeof(Triangle)));
    EXPECT_EQ(RUNTIME_CLASS(Triangle)->m_wSchema, VERSIONABLE_SCHEMA | 16);
    EXPECT_EQ(RUNTIME_CLASS(Triangle)->m_pBaseClass, RUNTIME_CLASS(Polygon));
    // Polygon is declared without a schema number, and its record then carries 0xFFFF, while
    // Triangle keeps the flag and number given to IMPLEMENT_SERIAL.
    EXPECT_EQ(RUNTIME_CLASS(Polygon)->m_wSchema, 0xFFFFu);
    EXPECT_EQ(RUNTIME_CLASS(Shape)->m_pBaseClass, RUNTIME_CLASS(CObject));
    EXPECT_EQ(Triangle::GetThisClass(), RUNTIME_CLASS(Triangle));
}

TEST(CObjectTest, DerivationFollowsTheBaseChain)
{
    struct Case
    {
        const CRuntimeClass* cls;
        const CRuntimeClass* base;
        bool derived;
    };
    // A class counts as derived from itself, the relation never runs downwards, and a null base
    // gives false.
    const Case cases[] = {
        {RUNTIME_CLASS(Triangle), RUNTIME_CLASS(Triangle), true},
        {RUNTIME_CLASS(Triangle), RUNTIME_CLASS(Polygon), true},
        {RUNTIME_CLASS(Triangle), RUNTIME_CLASS(Shape), true},
        {RUNTIME_CLASS(Triangle), RUNTIME_CLASS(CObject), true},
        {RUNTIME_CLASS(Polygon), RUNTIME_CLASS(Triangle), false},
        {RUNTIME_CLASS(CObject), RUNTIME_CLASS(Shape), false},
        {RUNTIME_CLASS(Shape), nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cls->IsDerivedFrom(c.base) != FALSE, c.derived)
            << c.cls->m_lpszClassName << " from " << (c.base ? c.base->m_lpszClassName : "null");
}

TEST(CObjectTest, DynamicCreationMakesTheNamedClassOnly)
{
    EXPECT_EQ(RUNTIME_CLASS(Shape)->CreateObject(), nullptr);   // DECLARE_DYNAMIC: abstract

    // The object is deleted through a CObject pointer, which relies on the base destructor being
    // virtual.
    const std::unique_ptr<CObject> polygon(RUNTIME_CLASS(Polygon)->CreateObject());
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->GetRuntimeClass(), RUNTIME_CLASS(Polygon));
    EXPECT_TRUE(polygon->IsKindOf(RUNTIME_CLASS(Shape)));
    EXPECT_FALSE(polygon->IsKindOf(RUNTIME_CLASS(Triangle)));
    EXPECT_FALSE(polygon->IsSerializable());

    const std::unique_ptr<CObject> triangle(CRuntimeClass::FromName("Triangle")->CreateObject());
    ASSERT_NE(triangle, nullptr);
    EXPECT_EQ(triangle->GetRuntimeClass(), RUNTIME_CLASS(Triangle));
    // The cast goes down to Triangle and up to Shape because CObject has no Sides; the virtual
    // call must give 3, not the 5 of Polygon.
    EXPECT_EQ(static_cast<Shape*>(static_cast<Triangle*>(triangle.get()))->Sides(), 3);
    EXPECT_TRUE(triangle->IsSerializable());
}

TEST(CObjectTest, SecondClassWithATakenNameIsRefused)
{
    // Only the name clashes with the real Triangle. Register has to refuse it, and Unregister has
    // to compare the record itself, not its name.
    CRuntimeClass impostor = {"Triangle", 1, 1, nullptr, RUNTIME_CLASS(CObject)};
    EXPECT_FALSE(CRuntimeClass::Register(&impostor));
    EXPECT_EQ(CRuntimeClass::FromName("Triangle"), RUNTIME_CLASS(Triangle));
    CRuntimeClass::Unregister(&impostor);   // must not remove the real one
    EXPECT_EQ(CRuntimeClass::FromName("Triangle"), RUNTIME_CLASS(Triangle));
}

TEST(CObjectTest, RegistrarRegistersForItsLifetime)
{
    // Declared outside the inner block so that the record outlives the registrar pointing to it;
    // once the registrar is gone, the name must no longer lead to this stack object.
    CRuntimeClass local = {"ObjectTestLocalClass", 1, 1, nullptr, RUNTIME_CLASS(CObject)};
    {
        const CRuntimeClassRegistrar registrar(&local);
        EXPECT_EQ(CRuntimeClass::FromName("ObjectTestLocalClass"), &local);
    }
    EXPECT_EQ(CRuntimeClass::FromName("ObjectTestLocalClass"), nullptr);
}

} // namespace
