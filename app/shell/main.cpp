// Orvath: heals the mesh of an STL file through a voxel volume.
#include "app/heal/GraphicsWarmUp.h"
#include "app/heal/HealMemory.h"
#include "app/heal/PolygonHealDialog.h"
#include "app/frame/CTarnwickApp.h"
#include "app/shell/CommandLine.h"

#include "platform/win32/UiBackEnd.h"

#include <iostream>

int main(int argc, char** argv)
{
    KeepFreedMemoryForReuse();
    // The program runs the healing job; its drawing is the voxeliser's.
    RasteriseInTheDrawingThreads();
    CommandLine line;
    try {
        line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& error) {
        std::cerr << "Orvath: " << error.what() << "\n" << CommandLineUsage();
        return 2;
    }
    if (line.help) {
        std::cout << CommandLineUsage();
        return 0;
    }

    std::unique_ptr<ScopedUiBackEnd> answers;
    if (line.resolution)
        answers = std::make_unique<ScopedUiBackEnd>(std::make_shared<PresetDialogAnswers>(
            GetUiBackEnd(), std::map<int, std::wstring>{{PolygonHealDialog::IDC_RESOLUTION, std::to_wstring(*line.resolution)}}));

    CTarnwickApp app;
    app.SetJobPath(line.path);
    return app.RunProgram();
}
