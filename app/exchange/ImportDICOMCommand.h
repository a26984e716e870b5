// ImportDICOMCommand (menu 32995): the volume taking the place of the whole
// model, first asks about unsaved work (MayReplaceViewModel; Cancel ends
// here), then hands the whole DICOM import to VyDicom::DicomImporter (which
// asks for the folder, reads the series, puts the volume into the view's
// reset model and reports its own failures) and gives
// it the header dialog (133, DicomHeaderEditDialog) through which the user
// corrects pixel spacing and slice pitch when the importer asks.
// User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"
#include "volume/import/DicomImporter.h"

namespace Vy {
class VyvView;
}

// The importer's question about the header: shows its reason and proposed
// values in the header dialog; true with the confirmed values written back,
// false (values unchanged) when the user cancelled.
class MyHeaderEditCallback : public VyDicom::DicomImporter::DicomHeaderEditCallback
{
public:
    MyHeaderEditCallback();
    bool EditHeader() override;
};

class ImportDICOMCommand : public TarnwickUninterruptCommand
{
public:
    explicit ImportDICOMCommand(Vy::VyvView* view);
    ~ImportDICOMCommand() override;

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
