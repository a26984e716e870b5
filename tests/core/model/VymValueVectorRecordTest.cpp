// Value-vector records: the bytes of each element type, appending on load,
// and counts that the archive cannot hold.
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/VymValueVectorRecord.h"
#include "platform/mfc/CException.h"
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {
namespace {

// Writes `values`, compares the bytes with `expected`, reads them back and
// compares the values.
template <class T>
void ExpectRecord(const std::vector<T>& values, const Bytes& expected)
{
    const Bytes bytes = Store([&](CArchive& ar) { StoreValueVector(ar, values); });
    EXPECT_EQ(bytes, expected);
    std::vector<T> read;
    Load(bytes, [&](CArchive& ar) { LoadValueVector(ar, read); });
    // The values are compared through their bytes, by storing them once more, so an element type
    // needs no equality operator here.
    EXPECT_EQ(Store([&](CArchive& ar) { StoreValueVector(ar, read); }), expected) << "the values came back";
    EXPECT_EQ(read.size(), values.size());
}

TEST(VymValueVectorRecordTest, EachElementTypeHasItsEncoding)
{
    {
        SCOPED_TRACE("unsigned short");
        // A record is an 8-byte count followed by the elements with nothing between them: here 8 +
        // 2 * 2 = 12 bytes.
        ExpectRecord<unsigned short>({1, 0xABCD}, ByteWriter()(ULONGLONG(2))(WORD(1))(WORD(0xABCD)).bytes);
    }
    {
        SCOPED_TRACE("ON_3fPoint");
        ExpectRecord<ON_3fPoint>({{1.0f, -2.5f, 3e38f}},
                                 ByteWriter()(ULONGLONG(1))(1.0f)(-2.5f)(3e38f).bytes);
    }
    {
        SCOPED_TRACE("ON_3fVector");
        ExpectRecord<ON_3fVector>({{0.0f, 0.0f, 1.0f}, {0.5f, 0.25f, -1.0f}},
                                  ByteWriter()(ULONGLONG(2))(0.0f)(0.0f)(1.0f)(0.5f)(0.25f)(-1.0f).bytes);
    }
    {
        SCOPED_TRACE("ON_Color");
        const std::vector<ON_Color> colors = {ON_Color(1, 2, 3, 4), ON_Color::UnsetColor};
        // The first colour component lands in the lowest byte and the fourth in the highest, so
        // (1, 2, 3, 4) becomes 0x04030201.
        ExpectRecord(colors, ByteWriter()(ULONGLONG(2))(DWORD(0x04030201))(DWORD(0xFFFFFFFF)).bytes);
        // The same bytes as the document archive's colour record.
        const Bytes viaOperator = Store([&](CArchive& ar) {
            // The stream operator writes a single colour without a count, so the count has to be
            // written by hand for the two byte runs to match.
            ar << ULONGLONG(2);
            for (const ON_Color& c : colors)
                ar << c;
        });
        EXPECT_EQ(Store([&](CArchive& ar) { StoreValueVector(ar, colors); }), viaOperator);
    }
    {
        SCOPED_TRACE("ON_3dPoint");
        ExpectRecord<ON_3dPoint>({{0.1, 0.2, 0.3}}, ByteWriter()(ULONGLONG(1))(0.1)(0.2)(0.3).bytes);
    }
    {
        SCOPED_TRACE("ON_Line");
        // A line is stored as its start point and then its end point, six doubles or 48 bytes.
        ExpectRecord<ON_Line>({ON_Line({1, 2, 3}, {4, 5, 6})},
                              ByteWriter()(ULONGLONG(1))(1.0)(2.0)(3.0)(4.0)(5.0)(6.0).bytes);
    }
    {
        SCOPED_TRACE("empty");
        // An empty vector still writes its count, so the reader finds a zero and takes no
        // elements.
        ExpectRecord<ON_Line>({}, ByteWriter()(ULONGLONG(0)).bytes);
    }
}

TEST(VymValueVectorRecordTest, LoadingAppendsToWhatIsThere)
{
    const Bytes bytes = ByteWriter()(ULONGLONG(2))(WORD(7))(WORD(8)).bytes;
    // Loading does not clear the target: the 1 stays in front and 7 and 8 follow it. A caller who
    // wants only the stored values must pass an empty vector.
    std::vector<unsigned short> values = {1};
    Load(bytes, [&](CArchive& ar) { LoadValueVector(ar, values); });
    EXPECT_EQ(values, (std::vector<unsigned short>{1, 7, 8}));
}

TEST(VymValueVectorRecordTest, CountsTheArchiveCannotHoldAreRefused)
{
    struct Case
    {
        const char* name;
        std::function<void(CArchive&)> load;
        // Bytes one element takes in the archive, such as 12 for three floats; it sets the length
        // of the data that follows the count.
        size_t elementSize;
    };
    const std::vector<Case> cases = {
        {"unsigned short", [](CArchive& ar) { std::vector<unsigned short> v; LoadValueVector(ar, v); }, 2},
        {"ON_3fPoint", [](CArchive& ar) { std::vector<ON_3fPoint> v; LoadValueVector(ar, v); }, 12},
        {"ON_3fVector", [](CArchive& ar) { std::vector<ON_3fVector> v; LoadValueVector(ar, v); }, 12},
        {"ON_Color", [](CArchive& ar) { std::vector<ON_Color> v; LoadValueVector(ar, v); }, 4},
        {"ON_3dPoint", [](CArchive& ar) { std::vector<ON_3dPoint> v; LoadValueVector(ar, v); }, 24},
        {"ON_Line", [](CArchive& ar) { std::vector<ON_Line> v; LoadValueVector(ar, v); }, 48},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two elements' worth of bytes follow each count.
        const Bytes tail(2 * c.elementSize, 0);
        // Three is just one more than the data holds, and 2^40 is far beyond it. The largest value
        // also overflows when turned into a byte size: times 2 it wraps to 2^64 - 2 in 64 bits, so
        // a check based on a plain product could be misled.
        for (ULONGLONG count : {ULONGLONG(3), ULONGLONG(1) << 40, std::numeric_limits<ULONGLONG>::max()})
        {
            Bytes bytes = ByteWriter()(count).bytes;
            bytes.insert(bytes.end(), tail.begin(), tail.end());
            try
            {
                Load(bytes, c.load);
                // Reached only when the load returns normally, which means the count was accepted.
                // An exception of another type passes the handler below and fails the test as
                // well.
                ADD_FAILURE() << count;
            }
            catch (const CArchiveException& e)
            {
                EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << count;
            }
        }
        // The other side of the limit: for ON_Line, a count of 2 needs 96 bytes, and exactly 96
        // follow, so a check that refused an exact fit would fail here.
        Bytes fits = ByteWriter()(ULONGLONG(2)).bytes;
        fits.insert(fits.end(), tail.begin(), tail.end());
        EXPECT_NO_THROW(Load(fits, c.load)) << "exactly two elements are there";
    }
}

} // namespace
} // namespace Vy::Test
