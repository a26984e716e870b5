#include "app/heal/PolygonToVoxelUtil.h"

#include "core/model/VymRasterImage3D.h"

#include <stdexcept>
#include <typeinfo>

ON_BoundingBox CalcPaddedBox(const ON_BoundingBox& box, const int counts[3], const int margins[3])
{
    for (int i = 0; i < 3; ++i) {
        if (counts[i] <= 0)
            throw std::invalid_argument("voxel count must be positive");
        if (margins[i] < 0)
            throw std::invalid_argument("voxel margin must not be negative");
    }
    ON_3dVector d = box.m_max - box.m_min;
    d.x = d.x * margins[0] / counts[0];
    d.y = d.y * margins[1] / counts[1];
    d.z = d.z * margins[2] / counts[2];
    d = d * 1.005;
    return ON_BoundingBox(box.m_min - d, box.m_max + d);
}

double CalcDistanceOffsetLevel(const boost::intrusive_ptr<Vy::VymRasterImage3D>& image)
{
    if (!image || !image->IsVolumeType<float>())
        throw std::bad_cast();
    const std::array<size_t, 3> n = image->VoxelShape();
    if (n[0] == 0 || n[1] == 0 || n[2] == 0)
        throw std::invalid_argument("empty volume");
    const ON_3dVector diagonal = image->GetVectorX() / static_cast<double>(n[0]) +
                                 image->GetVectorY() / static_cast<double>(n[1]) +
                                 image->GetVectorZ() / static_cast<double>(n[2]);
    return 0.6 * diagonal.Length();
}
