// A raw volume set written and read back gives the volume to the bit
// (values in binary, the header's origin and axes as the shortest text of
// each double): the volume and its twins moved far from the origin, scaled
// and mirrored (an axis pointing the other way), under file names with a
// blank, with non-ASCII text, and with the name of one of the set's own
// side files.
#include "tests/support/Invariance.h"
#include "tests/volume/import/VolumeTestSupport.h"
#include "volume/import/ExportRawCommand.h"
#include "volume/import/ImportRawCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VyDicom;

namespace {

namespace Inv = Vy::Test::Invariance;

const ON_3dPoint kOrigin(1.0 / 3.0, -2.0 / 7.0, 0.1);
const ON_3dVector kAxes[3] = {{0.35, 0.0, 0.0}, {0.0, 1.0 / 3.0, 0.0}, {0.0, 0.0, 0.7}};

template <class T>
boost::intrusive_ptr<Vy::VymRasterImage3D> Volume(const boost::intrusive_ptr<Vy::VymModel>& model,
                                                  const Inv::Relation& r)
{
    const auto raster = VolumeTest::MakeRaster<T>(model, 4, 3, 2, [](size_t x, size_t y, size_t z) {
        return static_cast<T>((1000.0 * z + 100.0 * y + x) / 3.0);
    });
    raster->SetOrigin(r.Apply(kOrigin));
    raster->SetVectors(r.ApplyToVector(kAxes[0]), r.ApplyToVector(kAxes[1]), r.ApplyToVector(kAxes[2]));
    return raster;
}

template <class T>
void ExpectSameVolume(const Vy::VymRasterImage3D& written, const Vy::VymRasterImage3D& read)
{
    EXPECT_EQ(VolumeTest::Volume<T>(read), VolumeTest::Volume<T>(written));
    EXPECT_EQ(read.GetOrigin(), written.GetOrigin());
    EXPECT_EQ(read.GetVectorX(), written.GetVectorX());
    EXPECT_EQ(read.GetVectorY(), written.GetVectorY());
    EXPECT_EQ(read.GetVectorZ(), written.GetVectorZ());
}

template <class T>
void RoundTrip(const std::string& name, const Inv::Relation& r)
{
    VolumeTest::Folder folder;
    const auto model = Vy::VymModel::CreateModel();
    const auto written = Volume<T>(model, r);
    IORawCommand::Option all;
    ExportRawCommand::ExportRaw(folder.Wide(name), written, all, nullptr);
    const auto read = model->Create<Vy::VymRasterImage3D>();
    IORawCommand::Option option;
    // The set is read through its header, stem + ".tsv", whatever name was chosen.
    ImportRawCommand::ImportRaw(read, folder.Wide(name.substr(0, name.rfind('.')) + ".tsv"), option, nullptr);
    EXPECT_TRUE(option.bVolume);
    ExpectSameVolume<T>(*written, *read);
}

} // namespace

// The twin's set reads back as the twin: the same values, its origin and
// axes to the bit.
TEST(VolumeRoundTripInvariance, TwinReadsBackAsTheTwinToTheBit)
{
    std::vector<Inv::Relation> relations = {Inv::Translate(0.0)};
    for (const Inv::Relation& r : Inv::AllRelations())
        if (r.kind != Inv::Kind::Permute) // a grid has no order of its own to give in another
            relations.push_back(r);
    for (const Inv::Relation& r : relations)
    {
        SCOPED_TRACE(Inv::Road("raw volume float", r));
        RoundTrip<float>("vol.raw", r);
        SCOPED_TRACE(Inv::Road("raw volume double", r));
        RoundTrip<double>("vol.raw", r);
    }
}

// A set written under any name reads back through its header; a chosen
// name that is one of the set's own side files (the header, the labels, the
// preset) is written over by none of the others.
TEST(VolumeRoundTripInvariance, AnyFileNameReadsBackAsWritten)
{
    for (const char* name : {"my volume.raw", "体積 élan.raw", "vol.tsv", "vol.seg", "vol.vop"})
    {
        SCOPED_TRACE(std::string("raw volume, file ") + name);
        RoundTrip<double>(name, Inv::Translate(1e6));
    }
}
