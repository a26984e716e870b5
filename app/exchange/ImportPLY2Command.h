// ImportPLY2Command (menu id 33127, "PLY2インポート"): reads a PLY2 text mesh
// (Vy::ReadPly2Mesh) into a new mesh shape with one normal per triangle,
// named after the file, under a new instance of that name at the back of the
// root assembly. Its body asks for the file ("ImportPLY2Command" /
// "OldFolder") and imports into a reset model; a file that cannot be read
// adds nothing, resets nothing, leaves the document unmodified and is
// reported with its name and the reader's reason. User-interface thread
// only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymInstance;
class VymMesh;
class VymModel;
class VyvView;
} // namespace Vy

class ImportPLY2Command : public TarnwickUninterruptCommand
{
public:
    explicit ImportPLY2Command(Vy::VyvView* view);
    ~ImportPLY2Command() override;

    // The new instance, or null when nothing was read (the model is then
    // unchanged) or the model has no root assembly to append to; the reason
    // then goes to `why` when given.
    boost::intrusive_ptr<Vy::VymInstance> Import(const wchar_t* path, bool initializeModel,
                                                 std::string* why = nullptr);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI*) override {}

private:
    Vy::VyvView* m_pView;
};

// A new mesh shape of the model (not in its tree) holding the file's mesh
// with one normal per triangle; null when reading failed (the reader's
// reason in `why` when given).
boost::intrusive_ptr<Vy::VymMesh> LoadPly2MeshShape(boost::intrusive_ptr<Vy::VymModel> model, const wchar_t* path,
                                                    std::string* why = nullptr);
