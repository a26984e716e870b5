/*
 * Pins down the archive's byte format, its object map and its failure causes. Store runs a writer
 * on an in-memory file and returns the bytes, which tests compare with hand-built ones from
 * NewClass and Append and often load back. The small serialisable classes supply the records;
 * those derived from Tracked enter a shared live set, and DeleteAll empties it after loads that
 * fail part way. CauseOf and RefusalOf turn an archive exception into a value to compare.
 * DeleteAll frees whatever is in the set, so no Tracked object on the stack or in a smart pointer
 * may be alive when it runs.
 */
#include "platform/mfc/CArchive.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/mfc/CObject.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<BYTE>;

namespace ArchiveTest {

// Keeps a set of its live instances so that tests can free the objects a
// failed load created but never handed out.
class Tracked : public CObject
{
    DECLARE_DYNAMIC(Tracked)
public:
    // Leaving the set here is what lets the loop in DeleteAll end, and it keeps an object that a
    // test deletes itself from being deleted twice.
    ~Tracked() override { Live().erase(this); }
    // The set has no lock, so Tracked objects may be made and destroyed on one thread at a time; a
    // test that loads on another thread joins it before going on.
    static std::set<Tracked*>& Live()
    {
        static std::set<Tracked*> live;
        return live;
    }
    static void DeleteAll()
    {
        // Takes the first element afresh each round because the delete erases it from the set,
        // which would invalidate an iterator held across the loop.
        while (!Live().empty())
            delete *Live().begin();
    }

protected:
    // Registration happens at construction, before Serialize runs, so an object whose record turns
    // out to be cut short is already in the set.
    Tracked() { Live().insert(this); }
};
IMPLEMENT_DYNAMIC(Tracked, CObject)

class Point : public Tracked
{
    DECLARE_SERIAL(Point)
public:
    int x = 0;
    int y = 0;
    // The record is x then y, four bytes each, low byte first: x = 1, y = 2 gives 01 00 00 00 02
    // 00 00 00. The expected bytes in the tests depend on this order.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << x << y;
        else
            ar >> x >> y;
    }
};
// The archive stores the class name without its namespace, and the hand-built records spell out
// "Point" and schema 1, so a change to either here breaks them.
IMPLEMENT_SERIAL(Point, Tracked, 1)

class Label : public Tracked
{
    DECLARE_SERIAL(Label)
public:
    BYTE code = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << code;
        else
            ar >> code;
    }
};
IMPLEMENT_SERIAL(Label, Tracked, 1)

// Versionable at schema 3: reads older records and remembers what the archive
// reported on the first and the second GetObjectSchema call.
class Versioned : public CObject
{
    DECLARE_SERIAL(Versioned)
public:
    UINT firstSchema = 0;
    UINT secondSchema = 0;
    // Stores no data of its own, so an archived Versioned is just its class tag. Both schema calls
    // are made to show that the second no longer gets the number.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsLoading())
        {
            firstSchema = ar.GetObjectSchema();
            secondSchema = ar.GetObjectSchema();
        }
    }
};
// The flag lets a load accept a schema other than 3 and leave the difference to Serialize; Point,
// which lacks it, is refused with badSchema at schema 2.
IMPLEMENT_SERIAL(Versioned, CObject, VERSIONABLE_SCHEMA | 3)

// Holds a child object and asks for its own schema only after the child has
// been read.
class Holder : public CObject
{
    DECLARE_SERIAL(Holder)
public:
    // Holder owns its child. Versioned is not Tracked, so DeleteAll would not free it.
    ~Holder() override { delete child; }
    Versioned* child = nullptr;
    UINT schemaAfterChild = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << child;
        else
        {
            // The child must be read before the schema is asked for: its own load sets a schema
            // too, and the test checks that the outer one is put back afterwards.
            ar >> child;
            schemaAfterChild = ar.GetObjectSchema();
        }
    }
};
IMPLEMENT_SERIAL(Holder, CObject, VERSIONABLE_SCHEMA | 7)

class Node : public Tracked
{
    DECLARE_SERIAL(Node)
public:
    // Not owned. Nodes form cycles and very long chains here; a destructor that followed this
    // pointer would delete a cycle twice and recurse once per node of a chain.
    Node* next = nullptr;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << next;
        else
            ar >> next;
    }
};
IMPLEMENT_SERIAL(Node, Tracked, 1)

} // namespace ArchiveTest

// A serialisable record without a creation function, as a hand-written
// registration could make it.
CRuntimeClass g_uncreatable = {"Uncreatable", 1, 1, nullptr, RUNTIME_CLASS(CObject)};
// Registration lets a load find the name, so the case fails for want of a creation function and
// does not merely repeat the unknown-class case, which has the same cause.
const CRuntimeClassRegistrar g_uncreatableRegistrar(&g_uncreatable);

namespace {

using ArchiveTest::Holder;
using ArchiveTest::Label;
using ArchiveTest::Node;
using ArchiveTest::Point;
using ArchiveTest::Versioned;

Bytes Store(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    // Values wait in the archive's buffer until it is flushed, so the file's data is complete only
    // after Close.
    ar.Close();
    return file.GetData();
}

// Takes ints so that lists can mix literals and computed values; each is cut to its low byte.
void Append(Bytes& b, std::initializer_list<int> values)
{
    for (int v : values)
        b.push_back(static_cast<BYTE>(v));
}

void AppendText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

// FF FF, schema, name length, name.
Bytes NewClass(const std::string& name, WORD schema)
{
    Bytes b;
    // Schema and length are 16-bit, low byte first. The high length byte is fixed at 0, so names
    // must stay under 256 characters. NewClass("Point", 1) gives FF FF 01 00 05 00 and then the
    // five letters, 11 bytes.
    Append(b, {0xFF, 0xFF, schema & 0xFF, schema >> 8, static_cast<int>(name.size()), 0});
    AppendText(b, name);
    return b;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Returns -1 when nothing is thrown, so an action that wrongly succeeds fails the comparison with
// a cause. Exceptions of other types pass through and fail the test.
int CauseOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CArchiveException& e)
    {
        return e.m_cause;
    }
    return -1;
}

TEST(CArchiveTest, ValuesAreLittleEndianInTheirNaturalWidth)
{
    const Bytes bytes = Store([](CArchive& ar) {
        // signed char -2 and BYTE 0xFE must give the same byte, FE; the sign matters only to the
        // type that reads it back.
        ar << true << 'A' << static_cast<signed char>(-2) << static_cast<BYTE>(0xFE);
        ar << static_cast<short>(-2) << static_cast<WORD>(0x1234);
        ar << -3 << 0x89ABCDEFu << static_cast<LONG>(-5) << static_cast<DWORD>(6);
        ar << static_cast<LONGLONG>(-4) << static_cast<ULONGLONG>(0x0102030405060708ull);
        ar << 1.5f << -2.0;
    });
    // Comparing with literal bytes catches errors that a round trip would hide, such as a width or
    // byte order wrong in the same way on both sides. LONG has to take four bytes even where the
    // compiler's long has eight. 1.5f is 0x3FC00000, hence 00 00 C0 3F.
    const Bytes expected = {0x01, 'A',  0xFE, 0xFE,                                     //
                            0xFE, 0xFF, 0x34, 0x12,                                     //
                            0xFD, 0xFF, 0xFF, 0xFF, 0xEF, 0xCD, 0xAB, 0x89,             //
                            0xFB, 0xFF, 0xFF, 0xFF, 0x06, 0x00, 0x00, 0x00,             //
                            0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,             //
                            0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,             //
                            0x00, 0x00, 0xC0, 0x3F,                                     //
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0};
    EXPECT_EQ(bytes, expected);

    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    bool b = false;
    char c = 0;
    signed char sc = 0;
    BYTE by = 0;
    short s = 0;
    WORD w = 0;
    int i = 0;
    UINT u = 0;
    LONG l = 0;
    DWORD dw = 0;
    LONGLONG ll = 0;
    ULONGLONG ull = 0;
    float f = 0;
    double d = 0;
    // The data carries no type marks: each target's type decides how many bytes are taken, so the
    // order must match the writes exactly.
    ar >> b >> c >> sc >> by >> s >> w >> i >> u >> l >> dw >> ll >> ull >> f >> d;
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(sc, -2);
    EXPECT_EQ(by, 0xFE);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(u, 0x89ABCDEFu);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(dw, 6u);
    EXPECT_EQ(ll, -4);
    EXPECT_EQ(ull, 0x0102030405060708ull);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.0);
}

// Classes and objects share one index sequence that starts at 1, with 0 kept for null. A tag with
// bit 0x8000 set names a class and one without it names an object, so 01 80 is class 1 and 02 00
// is object 2.
TEST(CArchiveTest, ObjectsClassesAndReferencesUseMfcTags)
{
    Point p1;
    p1.x = 1;
    p1.y = 2;
    Point p2;
    p2.x = 3;
    p2.y = 4;
    const Bytes bytes = Store([&](CArchive& ar) {
        ar << &p1 << &p2;
        // p1 is already mapped, so this writes its index alone, without the x and y data.
        ar.WriteObject(&p1);
        ar << static_cast<const CObject*>(nullptr);
    });
    Bytes expected = NewClass("Point", 1);        // class: index 1
    Append(expected, {1, 0, 0, 0, 2, 0, 0, 0});   // p1: index 2
    Append(expected, {0x01, 0x80});               // class reference to index 1
    Append(expected, {3, 0, 0, 0, 4, 0, 0, 0});   // p2: index 3
    Append(expected, {0x02, 0x00});               // p1 again
    Append(expected, {0x00, 0x00});               // null
    EXPECT_EQ(bytes, expected);
}

TEST(CArchiveTest, RoundTripRestoresSharing)
{
    Point p1;
    p1.x = 1;
    p1.y = -1;
    Point p2;
    p2.x = 2;
    const Bytes bytes = Store([&](CArchive& ar) { ar << &p1 << &p2 << &p1 << static_cast<CObject*>(nullptr); });

    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    Point* a = nullptr;
    Point* b = nullptr;
    Point* c = nullptr;
    // Starts non-null so that the check for null below shows that the load really assigned it.
    CObject* d = &p1;
    ar >> a >> b >> c >> d;
    // c is the same object as a, so it gets no owner; a second one would delete the object twice.
    const std::unique_ptr<Point> ownA(a), ownB(b);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(c, a);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(a->x, 1);
    EXPECT_EQ(a->y, -1);
    EXPECT_EQ(b->x, 2);
}

TEST(CArchiveTest, ObjectIsMappedBeforeItsRecordIsRead)
{
    Node a;
    Node b;
    a.next = &b;
    b.next = &a;
    Node self;
    self.next = &self;
    // Node is class 1, a is 2 and b is 3; b's next then finds a in the map and writes 02 00. self
    // becomes 4 and refers to itself with 04 00. Were objects mapped after their records, neither
    // writing nor reading could resolve these links, and the store would recurse without end.
    const Bytes bytes = Store([&](CArchive& ar) { ar << &a << &self; });

    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    Node* ra = nullptr;
    Node* rself = nullptr;
    ar >> ra >> rself;
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(ra->next, nullptr);
    EXPECT_EQ(ra->next->next, ra);
    EXPECT_EQ(rself->next, rself);
    // The next node goes first, because ra->next cannot be read once ra is deleted.
    delete ra->next;
    delete ra;
    delete rself;
}

TEST(CArchiveTest, VersionableClassReadsOlderSchemaOnce)
{
    // Stored at schema 2, read by a class at VERSIONABLE_SCHEMA | 3; a second
    // object refers to the class by index and keeps the stored schema.
    const Bytes bytes = NewClass("Versioned", 2) + Bytes{0x01, 0x80};
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    Versioned* v1 = nullptr;
    Versioned* v2 = nullptr;
    ar >> v1 >> v2;
    const std::unique_ptr<Versioned> own1(v1), own2(v2);
    EXPECT_EQ(v1->firstSchema, 2u);
    // The first call uses the schema up, so a Serialize that needs it more than once must keep it
    // in a variable. The next object gets it afresh, as v2 shows.
    EXPECT_EQ(v1->secondSchema, static_cast<UINT>(-1));
    EXPECT_EQ(v2->firstSchema, 2u);
}

TEST(CArchiveTest, CurrentSchemaIsReportedWithoutTheVersionableFlag)
{
    Versioned v;
    const Bytes bytes = Store([&](CArchive& ar) { ar << &v; });
    // The flag stays out of the file: the stored schema is 3, not VERSIONABLE_SCHEMA | 3.
    EXPECT_EQ(bytes, NewClass("Versioned", 3));
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    Versioned* r = nullptr;
    ar >> r;
    const std::unique_ptr<Versioned> own(r);
    EXPECT_EQ(r->firstSchema, 3u);
}

TEST(CArchiveTest, NestedObjectDoesNotDisturbTheOuterSchema)
{
    // Holder's record is nothing but its child, so the child's class tag follows Holder's
    // directly. Schemas 5 and 1 differ from the current 7 and 3, so a mixed-up value would show.
    const Bytes bytes = NewClass("Holder", 5) + NewClass("Versioned", 1);
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    Holder* h = nullptr;
    ar >> h;
    const std::unique_ptr<Holder> own(h);
    ASSERT_NE(h->child, nullptr);
    EXPECT_EQ(h->child->firstSchema, 1u);
    EXPECT_EQ(h->schemaAfterChild, 5u);
}

TEST(CArchiveTest, SerializeClassAndReadClassReportSchemas)
{
    const Bytes bytes = Store([](CArchive& ar) {
        ar.SerializeClass(RUNTIME_CLASS(Point));
        ar.SerializeClass(RUNTIME_CLASS(Point));
    });
    EXPECT_EQ(bytes, (NewClass("Point", 1) + Bytes{0x01, 0x80}));

    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    // Asking for the base class accepts the stored Point, which derives from it. On loading, the
    // schema found is left for GetObjectSchema.
    ar.SerializeClass(RUNTIME_CLASS(CObject));
    EXPECT_EQ(ar.GetObjectSchema(), 1u);
    UINT schema = 0;
    // This read meets the short reference 01 80, which holds no schema; the 1 comes from what the
    // archive remembered for class index 1.
    EXPECT_EQ(ar.ReadClass(RUNTIME_CLASS(Point), &schema), RUNTIME_CLASS(Point));
    EXPECT_EQ(schema, 1u);
}

// Each case: archive bytes, the classes requested by successive reads, and the
// cause the last read must throw (earlier reads succeed).
struct MalformedCase
{
    // Serves as failure text and, through CaseName, as test name, so it must stay unique after its
    // punctuation has become underscores.
    const char* what;
    Bytes bytes;
    // A null entry accepts any class. The list must not be empty, since the test takes its last
    // element.
    std::vector<const CRuntimeClass*> reads;
    int cause;
};

// GoogleTest finds this by argument type and prints the description instead of a dump of the
// struct's bytes.
void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.what; }

// GoogleTest takes only letters, digits and underscores in parameterised names: "empty archive"
// becomes "empty_archive". The cast is needed because isalnum is undefined for negative char
// values.
std::string CaseName(const ::testing::TestParamInfo<MalformedCase>& info)
{
    std::string name;
    for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

class CArchiveMalformedTest : public ::testing::TestWithParam<MalformedCase>
{
};

TEST_P(CArchiveMalformedTest, ThrowsTheMatchingCause)
{
    const MalformedCase& c = GetParam();
    CMemFile file(c.bytes);
    CArchive ar(&file, CArchive::load);
    // These reads run outside CauseOf, so an exception from one of them fails the test and cannot
    // pass for the expected cause.
    for (size_t i = 0; i + 1 < c.reads.size(); ++i)
        ar.ReadObject(c.reads[i]);
    EXPECT_EQ(CauseOf([&] { ar.ReadObject(c.reads.back()); }), c.cause) << c.what;
    ArchiveTest::Tracked::DeleteAll();   // all the objects this load created
}

const Bytes kPointRecord = NewClass("Point", 1) + Bytes{1, 0, 0, 0, 2, 0, 0, 0};   // class 1, object 2

// After kPointRecord the map holds class 1 and object 2. So 01 00 uses a class as an object, 02 80
// uses an object as a class, and 03 80 is one past the end. The tag FF 7F announces a 32-bit index
// whose top bit marks a class: 05 00 00 80 is class 5, again beyond an empty map. Data that stops
// early gives endOfFile, whether in a tag, a name or a record.
INSTANTIATE_TEST_SUITE_P(
    Cases, CArchiveMalformedTest,
    ::testing::Values(
        MalformedCase{"empty archive", {}, {nullptr}, CArchiveException::endOfFile},
        MalformedCase{"tag cut short", {0xFF}, {nullptr}, CArchiveException::endOfFile},
        MalformedCase{"object data missing", NewClass("Point", 1), {nullptr}, CArchiveException::endOfFile},
        MalformedCase{"name cut short", Bytes{0xFF, 0xFF, 1, 0, 5, 0, 'P', 'o'}, {nullptr},
                      CArchiveException::endOfFile},
        MalformedCase{"record cut short", NewClass("Point", 1) + Bytes{1, 0, 0}, {nullptr},
                      CArchiveException::endOfFile},
        MalformedCase{"unknown class", NewClass("Nope", 1), {nullptr}, CArchiveException::badClass},
        MalformedCase{"name of 64 characters", NewClass(std::string(64, 'A'), 1), {nullptr},
                      CArchiveException::badClass},
        MalformedCase{"name with a zero byte", NewClass(std::string("Point\0", 6), 1), {nullptr},
                      CArchiveException::badClass},
        MalformedCase{"class that is not serialisable", NewClass("CObject", 0xFFFF), {nullptr},
                      CArchiveException::badClass},
        MalformedCase{"class that cannot be created", NewClass("Uncreatable", 1), {nullptr},
                      CArchiveException::badClass},
        MalformedCase{"other schema, not versionable", NewClass("Point", 2), {nullptr},
                      CArchiveException::badSchema},
        MalformedCase{"class not derived from the requested one", kPointRecord, {RUNTIME_CLASS(Label)},
                      CArchiveException::badClass},
        MalformedCase{"object reference beyond the map", Bytes{0x05, 0x00}, {nullptr},
                      CArchiveException::badIndex},
        MalformedCase{"big object reference beyond the map", Bytes{0xFF, 0x7F, 0x10, 0, 0, 0}, {nullptr},
                      CArchiveException::badIndex},
        MalformedCase{"object reference of the wrong class", kPointRecord + Bytes{0x02, 0x00},
                      {nullptr, RUNTIME_CLASS(Label)}, CArchiveException::badClass},
        MalformedCase{"object reference naming a class", kPointRecord + Bytes{0x01, 0x00}, {nullptr, nullptr},
                      CArchiveException::badIndex},
        MalformedCase{"class reference naming an object", kPointRecord + Bytes{0x02, 0x80},
                      {nullptr, RUNTIME_CLASS(Point)},
                      CArchiveException::badIndex},
        MalformedCase{"class reference to index 0", Bytes{0x00, 0x80}, {nullptr}, CArchiveException::badIndex},
        MalformedCase{"class reference beyond the map", kPointRecord + Bytes{0x03, 0x80}, {nullptr, nullptr},
                      CArchiveException::badIndex},
        MalformedCase{"big class reference beyond the map", Bytes{0xFF, 0x7F, 0x05, 0, 0, 0x80}, {nullptr},
                      CArchiveException::badIndex}),
    CaseName);

TEST(CArchiveTest, ReadClassWithoutObjectTagRefusesAnObjectReference)
{
    // The tag 00 00 lacks the class bit and so is an object reference, here to null. Called
    // without a place to return such a tag, ReadClass has to throw.
    CMemFile file(Bytes{0x00, 0x00});
    CArchive ar(&file, CArchive::load);
    EXPECT_EQ(CauseOf([&] { ar.ReadClass(); }), CArchiveException::badIndex);
}

TEST(CArchiveTest, WritingAClassThatIsNotSerialisableThrowsBadClass)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    EXPECT_EQ(CauseOf([&] { ar.WriteClass(RUNTIME_CLASS(CObject)); }), CArchiveException::badClass);
    // A null class is refused with the same cause, not dereferenced.
    EXPECT_EQ(CauseOf([&] { ar.WriteClass(nullptr); }), CArchiveException::badClass);
}

TEST(CArchiveTest, BigIndicesUseTheEscapeTag)
{
    // 0x7FFE mapped objects fill every short index; the class then gets 0x7FFF
    // and the objects 0x8000 and 0x8001.
    constexpr int kMapped = 0x7FFE;
    const auto mapped = std::make_unique<Point[]>(kMapped);
    Point first;
    first.x = 11;
    Point second;
    second.x = 22;
    const Bytes bytes = Store([&](CArchive& ar) {
        // MapObject hands out the next index without writing a byte, which reaches the limit
        // without 0x7FFE records in the file.
        for (int i = 0; i < kMapped; ++i)
            ar.MapObject(&mapped[i]);
        ar << &first << &second << &first << &mapped[4];
    });
    Bytes expected = NewClass("Point", 1);
    Append(expected, {11, 0, 0, 0, 0, 0, 0, 0});
    // The value 0x7FFF is itself the escape tag, so index 0x7FFF is the first that needs the big
    // form: FF 7F, then 0x80007FFF with its low byte first.
    Append(expected, {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80});   // class 0x7FFF by the big form
    Append(expected, {22, 0, 0, 0, 0, 0, 0, 0});
    Append(expected, {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00});   // object 0x8000 by the big form
    Append(expected, {0x05, 0x00});                           // mapped[4] has index 5
    EXPECT_EQ(bytes, expected);

    const auto loadMapped = std::make_unique<Point[]>(kMapped);
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    // The mapped objects left no trace in the data, so the reader must map as many, in the same
    // order, before its first read; otherwise the stored indices would point elsewhere.
    for (int i = 0; i < kMapped; ++i)
        ar.MapObject(&loadMapped[i]);
    Point* a = nullptr;
    Point* b = nullptr;
    Point* c = nullptr;
    Point* d = nullptr;
    ar >> a >> b >> c >> d;
    // c repeats a, and d points into loadMapped, so neither is owned here.
    const std::unique_ptr<Point> ownA(a), ownB(b);
    EXPECT_EQ(a->x, 11);
    EXPECT_EQ(b->x, 22);
    EXPECT_EQ(c, a);
    EXPECT_EQ(d, &loadMapped[4]);
}

// A count takes 2 bytes, or FF FF and 4 bytes, or both escapes and 8 bytes. The all-ones value of
// a width is its escape, so 0xFFFE fits in two bytes while 0xFFFF becomes FF FF, then FF FF 00 00.
// The cases sit on both sides of each limit.
TEST(CArchiveTest, CountsUseMfcEscapes)
{
    struct Case
    {
        // Has to be 64 bits wide for the last case, 0x123456789A.
        DWORD_PTR count;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0xFFFFFFFE, {0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
        {0x123456789A, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x9A, 0x78, 0x56, 0x34, 0x12, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes) << c.count;
        CMemFile file(c.bytes);
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(ar.ReadCount(), c.count);
    }
}

TEST(CArchiveTest, FlushOnLoadReturnsTheFileToTheLogicalPosition)
{
    Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<BYTE>(i);
    CMemFile file(data);
    CArchive ar(&file, CArchive::load);
    WORD w = 0;
    ar >> w >> w >> w;   // bytes 0..5; the buffer has read ahead to the end
    EXPECT_EQ(file.GetPosition(), 100u);
    // The archive has handed out 6 of the 100 bytes it buffered, so Flush moves the file back by
    // the 94 unread ones and empties the buffer.
    ar.Flush();
    EXPECT_EQ(file.GetPosition(), 6u);

    BYTE direct[2] = {};
    EXPECT_EQ(file.Read(direct, 2), 2u);   // bytes 6 and 7, bypassing the archive
    EXPECT_EQ(direct[0], 6);
    EXPECT_EQ(direct[1], 7);
    // The direct read left the file at 8 and the buffer is empty, so the archive refills from
    // there: bytes 08 09 make 0x0908. Without the earlier Flush it would have returned bytes 6 and
    // 7 from its buffer.
    ar >> w;
    EXPECT_EQ(w, 0x0908);
    ar.Flush();
    EXPECT_EQ(file.GetPosition(), 10u);
}

TEST(CArchiveTest, WrongDirectionThrowsReadOnlyOrWriteOnly)
{
    CMemFile storeFile;
    CArchive storing(&storeFile, CArchive::store);
    int i = 0;
    double d = 0;
    bool b = false;
    char buf[4];
    CObject* ob = nullptr;
    // The value operators, raw blocks, objects and counts are tried separately in each direction,
    // so that one missing check cannot hide behind another.
    EXPECT_EQ(CauseOf([&] { storing >> i; }), CArchiveException::writeOnly);
    EXPECT_EQ(CauseOf([&] { storing >> d; }), CArchiveException::writeOnly);
    EXPECT_EQ(CauseOf([&] { storing >> b; }), CArchiveException::writeOnly);
    EXPECT_EQ(CauseOf([&] { storing.Read(buf, 4); }), CArchiveException::writeOnly);
    EXPECT_EQ(CauseOf([&] { storing >> ob; }), CArchiveException::writeOnly);
    EXPECT_EQ(CauseOf([&] { storing.ReadCount(); }), CArchiveException::writeOnly);

    CMemFile loadFile(Bytes(16, 0));
    CArchive loading(&loadFile, CArchive::load);
    Point p;
    EXPECT_EQ(CauseOf([&] { loading << 1; }), CArchiveException::readOnly);
    EXPECT_EQ(CauseOf([&] { loading << 1.0; }), CArchiveException::readOnly);
    EXPECT_EQ(CauseOf([&] { loading << true; }), CArchiveException::readOnly);
    EXPECT_EQ(CauseOf([&] { loading.Write(buf, 4); }), CArchiveException::readOnly);
    EXPECT_EQ(CauseOf([&] { loading << &p; }), CArchiveException::readOnly);
    EXPECT_EQ(CauseOf([&] { loading.WriteClass(RUNTIME_CLASS(Point)); }), CArchiveException::readOnly);
    EXPECT_EQ(CauseOf([&] { loading.WriteCount(1); }), CArchiveException::readOnly);
}

TEST(CArchiveTest, EndOfDataInsideAValueThrowsEndOfFile)
{
    CMemFile file(Bytes{1, 2, 3});
    CArchive ar(&file, CArchive::load);
    DWORD dw = 0;
    // An operator needs its whole value: four bytes are wanted and three are there, so it throws
    // instead of returning a partial number.
    EXPECT_EQ(CauseOf([&] { ar >> dw; }), CArchiveException::endOfFile);

    CMemFile file2(Bytes{1, 2, 3});
    CArchive ar2(&file2, CArchive::load);
    BYTE buf[10] = {};
    EXPECT_EQ(ar2.Read(buf, 10), 3u);   // a plain read may come up short
    EXPECT_EQ(buf[2], 3);
    // At the end a plain read returns 0 and does not throw, so its callers must compare the count
    // themselves.
    EXPECT_EQ(ar2.Read(buf, 10), 0u);
}

TEST(CArchiveTest, SmallAndCallerBuffersKeepTheStreamIntact)
{
    Bytes block(1000);
    // Multiplying by 7 gives a pattern that repeats only after 256 bytes, so lost, doubled or
    // shifted bytes show up in the comparison.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<BYTE>(i * 7);
    auto write = [&](CArchive& ar) {
        // Each round writes 9 bytes, a size that keeps moving the values against the buffer's
        // edges. The whole stream is 450 + 1000 + 4 = 1454 bytes.
        for (int i = 0; i < 50; ++i)
            ar << static_cast<double>(i) / 3 << static_cast<BYTE>(i);
        ar.Write(block.data(), static_cast<UINT>(block.size()));
        ar << 0x7EADBEEF;
    };
    const Bytes reference = Store(write);

    CMemFile small;
    {
        // Three bytes are fewer than a double or an int takes, so these values must be split over
        // several flushes. The end of the scope flushes the rest.
        CArchive ar(&small, CArchive::store, 3);
        write(ar);
    }
    EXPECT_EQ(small.GetData(), reference);

    // Declared before the archive so that it outlives it. At 5 bytes it cannot hold a whole
    // double, so loads must join pieces from two or more refills.
    BYTE callerBuffer[5];
    CMemFile file(reference);
    CArchive ar(&file, CArchive::load, sizeof callerBuffer, callerBuffer);
    for (int i = 0; i < 50; ++i)
    {
        double d = 0;
        BYTE b = 0;
        ar >> d >> b;
        // Exact comparison is right here: the same division gives the same double, and the archive
        // must return its bits unchanged.
        EXPECT_EQ(d, static_cast<double>(i) / 3);
        EXPECT_EQ(b, i);
    }
    Bytes readBlock(block.size());
    EXPECT_EQ(ar.Read(readBlock.data(), static_cast<UINT>(readBlock.size())), block.size());
    EXPECT_EQ(readBlock, block);
    int tail = 0;
    ar >> tail;
    EXPECT_EQ(tail, 0x7EADBEEF);
}

TEST(CArchiveTest, DestructorFlushesUnlessToldNotTo)
{
    CMemFile flushed;
    {
        CArchive ar(&flushed, CArchive::store);
        ar << 5;
    }
    EXPECT_EQ(flushed.GetData(), (Bytes{5, 0, 0, 0}));

    CMemFile kept;
    {
        // With this flag, data still buffered at destruction is dropped; a caller that wants it in
        // the file has to flush or close first.
        CArchive ar(&kept, CArchive::store | CArchive::bNoFlushOnDelete);
        ar << 5;
    }
    EXPECT_TRUE(kept.GetData().empty());

    CMemFile aborted;
    {
        CArchive ar(&aborted, CArchive::store);
        ar << 5;
        // Abort gives up the buffered 5, so the destructor that follows has nothing left to write.
        ar.Abort();
    }
    EXPECT_TRUE(aborted.GetData().empty());
}

TEST(CArchiveTest, FailedFlushIsReportedByCloseAndSwallowedByTheDestructor)
{
    CFile full;
    // On Linux this device opens normally but fails each write for lack of space, which gives a
    // real flush error.
    if (!full.Open(L"/dev/full", CFile::modeWrite))
        GTEST_SKIP() << "/dev/full is not available";
    {
        CArchive ar(&full, CArchive::store);
        // The value only enters the buffer, so the error does not appear until Close writes it
        // out.
        ar << 1;
        EXPECT_THROW(ar.Close(), CFileException);
    }
    // An exception leaving a destructor would end the program, so the failure is dropped there.
    // Code that must know whether its data was written has to call Close.
    EXPECT_NO_THROW({
        CArchive ar(&full, CArchive::store);
        ar << 1;
    });
}

TEST(CArchiveTest, UseAfterCloseIsALogicError)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar << 1;
    ar.Close();
    EXPECT_EQ(ar.GetFile(), nullptr);
    // Using a closed archive is a programming error, not a fault in the data, so it is no
    // CArchiveException and CauseOf would not catch it.
    EXPECT_THROW(ar << 2, std::logic_error);
    EXPECT_EQ(file.GetData().size(), 4u);
}

// The text of the refusal an action raises, empty for none.
std::string RefusalOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CArchiveException& e)
    {
        // This check does not stop the helper, so the text is still returned after a wrong cause
        // and the caller's comparison reports it as well.
        EXPECT_EQ(e.m_cause, CArchiveException::genericException);
        return e.what();
    }
    return {};
}

TEST(CArchiveTest, DeeplyNestedObjectsAreRefusedNotOverflowed)
{
    // Every Node record refers to a new Node: a chain a million deep.
    Bytes bytes = NewClass("Node", 1);
    // Each 01 80 makes another Node, whose next is read from the following tag inside its own
    // Serialize, so each pair of bytes adds one level of recursion. The expected text shows that
    // the nesting limit, not the end of the data, stops the read.
    for (int i = 0; i < 1000000; ++i)
        Append(bytes, {0x01, 0x80});
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    EXPECT_EQ(RefusalOf([&] { ar.ReadObject(nullptr); }), kNestingTooDeepText);
    // The nodes made before the refusal were not handed out, so the live set is the way to free
    // them.
    ArchiveTest::Tracked::DeleteAll();
}

// Writing nests no deeper than reading takes on a default stack, and says
// why it stops: a chain of the deepest nesting written reads back whole, one
// object deeper, or a hundred thousand deeper, is refused with the reason
// and without overflowing the stack. (The chains stay small enough to leave
// the heap's statistics alone for the heap tests that run after.)
TEST(CArchiveTest, WritingNestsNoDeeperThanAReaderTakes)
{
    const struct
    {
        size_t nodes;
        bool written;
    } cases[] = {{CArchive::kMaxObjectNesting, true}, {CArchive::kMaxObjectNesting + 1, false}, {100000, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nodes);
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's frames take several times the stack: there the
        // stack guard may stop the deepest chain first.
        if (c.written)
            continue;
#endif
        // The vector owns the nodes and next merely links them, so freeing the chain of 100000
        // takes no recursion.
        std::vector<std::unique_ptr<Node>> chain;
        for (size_t i = 0; i < c.nodes; ++i)
        {
            chain.push_back(std::make_unique<Node>());
            if (i > 0)
                chain[i - 1]->next = chain[i].get();
        }
        CMemFile file;
        std::string refusal;
        {
            CArchive ar(&file, CArchive::store);
            refusal = RefusalOf([&] { ar.WriteObject(chain.front().get()); });
            // A refused write leaves part of the chain in the buffer; Abort drops it, whereas the
            // destructor would flush it into the file.
            if (refusal.empty())
                ar.Close();
            else
                ar.Abort();
        }
        // These nodes are in the live set too, so they must be gone before DeleteAll below, which
        // would delete them a second time.
        chain.clear();
        EXPECT_EQ(refusal, c.written ? "" : kNestingTooDeepText);
        if (!c.written)
            continue;
        // The reader takes the whole chain back (on a thread of the default
        // stack, as the document's load thread has).
        std::string readRefusal = "not read";
        size_t read = 0;
        std::thread reader([&] {
            CMemFile written(file.GetData());
            CArchive ar(&written, CArchive::load);
            readRefusal = RefusalOf([&] {
                for (auto* node = static_cast<Node*>(ar.ReadObject(nullptr)); node; node = node->next)
                    ++read;
            });
        });
        // The lambda writes read and readRefusal by reference, so they may be looked at only after
        // the join. The starting text "not read" makes the check fail if the load never got as far
        // as assigning it.
        reader.join();
        EXPECT_EQ(readRefusal, "");
        EXPECT_EQ(read, c.nodes);
        ArchiveTest::Tracked::DeleteAll();
    }
}

TEST(CArchiveTest, ArchiveCarriesTheFileName)
{
    CArchiveException e(CArchiveException::badSchema, L"/tmp/doc.vyw");
    // Pins the numeric value as well as the name, so that reordering the causes is noticed.
    EXPECT_EQ(e.m_cause, 7);
    EXPECT_NE(std::string(e.what()).find("/tmp/doc.vyw"), std::string::npos);
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    // An archive on a memory file has no path to report, so its name stays empty.
    EXPECT_TRUE(ar.m_strFileName.IsEmpty());
}

} // namespace
