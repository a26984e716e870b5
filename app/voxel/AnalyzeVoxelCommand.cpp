/*
 * Gathers the model's shapes, insists on exactly one raster image of unsigned 16-bit voxels, and
 * shows its offset-corrected values in a histogram dialog. The element type is checked before the
 * values are read, because the reading function throws on any other type.
 */
#include "app/voxel/AnalyzeVoxelCommand.h"

#include <cstdio>

#include "app/voxel/ModelGathering.h"
#include "core/voxel/VoxelVolumeAccess.h"
#include "app/frame/HistogramDialog.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "platform/win32/MessageBox.h"

std::vector<double> CollectVoxelValues(const Vy::VymRasterImage3D& image)
{
    // The cast to a reference reads the volume in place instead of copying it.
    const auto& volume = boost::any_cast<const UShortVolume&>(image.GetAnyVolumes());
    const VolumeView<const unsigned short> v(volume);
    const int offset = image.GetOffset();
    std::vector<double> values;
    values.reserve(volume.num_elements());
    // The subtraction is done in int, so values below the offset turn negative instead of
    // wrapping: voxel 100 with offset 1000 gives -900.
    for (size_t i = 0; i < v.nx(); ++i)
        for (size_t j = 0; j < v.ny(); ++j)
            for (size_t k = 0; k < v.nz(); ++k)
                values.push_back(static_cast<double>(static_cast<int>(v(i, j, k)) - offset));
    return values;
}

void AnalyzeVoxelCommand::OnCommand()
{
    std::vector<boost::intrusive_ptr<Vy::VymShape>> shapes;
    CollectNonFacetShapes(m_pView ? m_pView->GetModel() : nullptr, shapes);
    std::vector<boost::intrusive_ptr<Vy::VymRasterImage3D>> images;
    // Shapes of other types are skipped and don't count towards the single image required below.
    for (const auto& shape : shapes)
        if (auto image = boost::dynamic_pointer_cast<Vy::VymRasterImage3D>(shape))
            images.push_back(std::move(image));
    if (images.size() != 1) {
        AfxMessageBox(AnalyzeVoxelText::kNotOneVolume, MB_OK, 0);
        return;
    }
    if (!images.front()->IsVolumeType<unsigned short>()) {
        AfxMessageBox(AnalyzeVoxelText::kNotShortVolume, MB_OK, 0);
        return;
    }
    const std::vector<double> values = CollectVoxelValues(*images.front());
    // The dialog is given the address of the vector, so values has to stay alive and unchanged
    // until DoModal returns.
    HistogramDialog dialog(&values);
    wchar_t text[64];
    std::swprintf(text, 64, L"%lf", -40000.0);
    dialog.m_strRangeMin = text;
    std::swprintf(text, 64, L"%lf", 40000.0);
    dialog.m_strRangeMax = text;
    dialog.DoModal();
}
