// ImportRawCommand: reads one raw volume file set (IOPathManager.h) into a
// new raster volume of the view's model, placed under a new instance named
// "voxel".
//
// ImportRaw does the file work on a raster the caller supplies: the header
// (or, without one and with an empty raster, the file name), then, as the
// option asks and the set has them, the element data, the segment labels
// (1 or 2 bytes each by the file's size) and the display preset; it clears
// the option flag of every part it did not take. Sizes are checked against
// the files before anything is allocated: the element block (after any
// header the description names) must fit in the raw file ("volume file is
// shorter than its data block"); a label file must hold exactly n or 2n
// bytes ("invalid voxel segment size"). A file that cannot be opened raises
// the standard stream failure. On a failure the raster keeps what was done.
//
// OnCommand asks for the path when m_strPath is empty (nothing happens when
// the user cancels), imports into a new raster and only then changes the
// model's tree, by m_nReplaceMode: 0 resets the model to its default tree, 1
// erases the instances named exactly "voxel", others keep the content. An
// std::exception is shown in a message box. A view without a model shows
// "no model to import into". After an import whose header named files
// outside its folder, a notice names the files read
// (DataFilesOutsideHeaderNotice). User-interface thread only.
#pragma once

#include "volume/import/IOPathManager.h"

namespace Vy {
class VymModel;
class VymRasterImage3D;
void intrusive_ptr_add_ref(const VymRasterImage3D* object);
void intrusive_ptr_release(const VymRasterImage3D* object);
} // namespace Vy

class CCmdUI;

namespace VyDicom {

class ImportRawCommand : public IORawCommand
{
public:
    ImportRawCommand(Vy::VyvView* view, VyUI::VoxelDialog* dialog);
    ~ImportRawCommand() override;

    static void ImportRaw(boost::intrusive_ptr<Vy::VymRasterImage3D> raster, const std::wstring& path,
                          IORawCommand::Option& option, VyUI::VoxelDialog* dialog);

    int m_nReplaceMode = 0;

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* ui) override;
    virtual boost::intrusive_ptr<Vy::VymRasterImage3D> OnConstructVoxel(boost::intrusive_ptr<Vy::VymModel> model);
    virtual void OnImportVoxel(boost::intrusive_ptr<Vy::VymRasterImage3D> raster);

private:
    // The notice of the files the last import took from outside its
    // header's folder, when there are any.
    void ShowFilesOutsideHeader() const;
};

// Places a volume read into the model: the replace mode's clean-up (see
// above), then a new instance "voxel" with a new body holding the shape.
void PlaceVoxelInstance(boost::intrusive_ptr<Vy::VymModel> model, boost::intrusive_ptr<Vy::VymShape> shape,
                        int replaceMode);

} // namespace VyDicom
