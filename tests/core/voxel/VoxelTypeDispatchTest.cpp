// Element-type dispatch: which of the nine element types each voxel
// operation serves and which it refuses with which text, the probe order,
// and the typed access to a raster's arrays.
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "core/voxel/VoxelClip.h"
#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelGaussianBlur.h"
#include "core/voxel/VoxelIncrease.h"
#include "core/voxel/VoxelReduce.h"
#include "core/voxel/VoxelSampling.h"
#include "core/voxel/VoxelToPointSet.h"
#include "tests/core/voxel/VoxelTestSupport.h"

namespace Vy::Test {
namespace {

// What every operation does with a 2 x 2 x 2 volume of one element type: ""
// when it works, otherwise the text it throws.
struct Outcome
{
    // Sampling is recorded twice, with voxel coordinates and with world coordinates, because an
    // unsupported type gets a different text from each of the two.
    std::string sampleVoxel, sampleWorld, clip, increase, reduce, blur;
    // A bool rather than a text: ConvertToPointSet reports a refused type through a result that
    // converts to false, so there is no message to compare.
    bool pointSet;
};

// Runs the call and turns a runtime_error into its text, so that success and refusal can be
// compared as plain strings. Exceptions of other kinds pass through and fail the test.
std::string TextOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "";
}

// Runs each operation on volumes of T and collects the results. The raster is built anew for each
// call by make, so what one operation does to its input cannot change the outcome of the next.
template <class T>
Outcome OutcomeFor()
{
    auto model = VymModel::CreateModel();
    const auto make = [&] { return MakeRaster(model, boost::any(NewVoxelArray<T>({2, 2, 2}))); };
    const int first[3] = {0, 0, 0};
    const int last[3] = {1, 2, 2};
    double value = 0;
    Outcome o;
    o.sampleVoxel = TextOf([&] { CheckVoxelValue(make(), ON_3dPoint(1, 1, 1), true, InterpolationType::Linear, value, boost::none); });
    o.sampleWorld = TextOf([&] { CheckVoxelValue(make(), ON_3dPoint(1, 1, 1), false, InterpolationType::Linear, value, boost::none); });
    o.clip = TextOf([&] { ClipVoxel(make(), first, last); });
    o.increase = TextOf([&] { IncreaseVoxel(make(), InterpolationType::CubicSpline, {2, 2, 2}); });
    o.reduce = TextOf([&] { ReduceVoxel(make(), false, {2, 2, 2}); });
    o.blur = TextOf([&] { GaussianBlurVoxel(make(), 1.0, 0); });
    o.pointSet = bool(ConvertToPointSet(make()));
    return o;
}

TEST(VoxelTypeDispatchTest, SixTypesAreServedAndTheOtherThreeRefused)
{
    const Outcome served{"", "", "", "", "", "", true};
    // In field order: voxel sampling, increase and reduce answer with the volume text, while world
    // sampling, clip and blur answer with the voxel text. Changing which text an operation throws
    // breaks this row.
    const Outcome refused{VoxelErrors::kUnsupportedVolumeType, VoxelErrors::kUnsupportedVoxelType,
                          VoxelErrors::kUnsupportedVoxelType,  VoxelErrors::kUnsupportedVolumeType,
                          VoxelErrors::kUnsupportedVolumeType, VoxelErrors::kUnsupportedVoxelType,
                          false};
    struct Case
    {
        const char* type;
        Outcome outcome, expected;
    };
    // The outcomes are computed while the table is built, before the loop sets its trace, so an
    // exception that escapes OutcomeFor is reported without the type name.
    const Case cases[] = {
        {"ON_3dVector", OutcomeFor<ON_3dVector>(), served}, {"ON_3fVector", OutcomeFor<ON_3fVector>(), served},
        {"double", OutcomeFor<double>(), served},           {"float", OutcomeFor<float>(), served},
        {"unsigned int", OutcomeFor<unsigned int>(), refused}, {"unsigned short", OutcomeFor<unsigned short>(), served},
        {"short", OutcomeFor<short>(), refused},               {"unsigned char", OutcomeFor<unsigned char>(), served},
        {"char", OutcomeFor<char>(), refused},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.outcome.sampleVoxel, c.expected.sampleVoxel);
        EXPECT_EQ(c.outcome.sampleWorld, c.expected.sampleWorld);
        EXPECT_EQ(c.outcome.clip, c.expected.clip);
        EXPECT_EQ(c.outcome.increase, c.expected.increase);
        EXPECT_EQ(c.outcome.reduce, c.expected.reduce);
        EXPECT_EQ(c.outcome.blur, c.expected.blur);
        EXPECT_EQ(c.outcome.pointSet, c.expected.pointSet);
    }
}

TEST(VoxelTypeDispatchTest, VisitorsProbeInTheFixedOrderAndStopAtTheFirstMatch)
{
    auto model = VymModel::CreateModel();
    auto raster = model->Create<VymRasterImage3D>();
    std::vector<std::string> seen;
    // The visitor passes a tag whose nested type is the matched element type. Recording its name
    // shows both which type matched and how often the callback ran.
    const auto record = [&](auto tag) { seen.push_back(typeid(typename decltype(tag)::type).name()); };
    EXPECT_TRUE(VisitVolumeType(*raster, record)) << "a new raster holds an empty unsigned short volume";
    EXPECT_TRUE(VisitSegmentType(*raster, record)) << "and empty unsigned char segments";
    // One entry per visit: each visitor called back once and then stopped.
    EXPECT_EQ(seen, (std::vector<std::string>{typeid(unsigned short).name(), typeid(unsigned char).name()}));
    EXPECT_EQ(raster->VoxelShape(), (std::array<size_t, 3>{0, 0, 0}));

    // An empty any is a different state from an array without elements: the array of extents 0
    // above still has a type to match, this holder has none.
    raster->GetModifiableAnyVolumes() = boost::any();
    seen.clear();
    EXPECT_FALSE(VisitVolumeType(*raster, record)) << "an empty holder matches nothing";
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(RuntimeErrorText([&] { raster->VoxelShape(); }), VoxelErrors::kUnsupportedVoxelType);

    // Short segments set the visitor apart from the type table: the visit finds no match, yet
    // get_type_check recognises the type.
    raster->GetModifiableAnySegments() = NewVoxelArray<short>({1, 1, 1});
    EXPECT_FALSE(VisitSegmentType(*raster, record));
    EXPECT_TRUE(raster->get_type_check().is_segment(*raster, short())) << "the table still knows the type";
}

TEST(VoxelTypeDispatchTest, ModifiableAccessAnnouncesTheChangeAndCreatedArraysRunXFastest)
{
    auto model = VymModel::CreateModel();
    auto raster = MakeRaster(model, NewVoxelArray<double>({3, 4, 5}));
    // Both counters are read before the access, since asking for the modifiable reference is
    // itself what counts as a change, even if nothing is written through it.
    const unsigned volume = raster->GetVolumeChangedCount();
    const int64_t changes = raster->GetChangedCount();
    VoxelArray<double>& array = GetModifiableVolumeArray<double>(*raster);
    EXPECT_EQ(raster->GetVolumeChangedCount(), volume + 1);
    EXPECT_EQ(raster->GetChangedCount(), changes + 1);
    EXPECT_EQ(&array, &GetVolumeArray<double>(*raster));
    EXPECT_THROW(GetModifiableVolumeArray<float>(*raster), boost::bad_any_cast);

    // Voxel (x, y, z) lies x + nx (y + ny z) elements after voxel (0, 0, 0).
    array[2][3][4] = 7.0;
    // With extents 3, 4, 5 the offset is 2 + 3 * (3 + 4 * 4) = 59, the last of the 60 elements.
    EXPECT_EQ(array.data()[2 + 3 * (3 + 4 * 4)], 7.0);
    // 2^62 * 4 is 2^64, which wraps to 0 in a 64-bit size_t. The product has to be checked before
    // allocating, or the request would look like an empty array.
    EXPECT_THROW(NewVoxelArray<double>({size_t(1) << 62, 4, 1}), std::overflow_error);
}

} // namespace
} // namespace Vy::Test
