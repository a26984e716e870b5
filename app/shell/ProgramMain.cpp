#include "app/shell/ProgramMain.h"

#include "app/frame/CTarnwickApp.h"
#include "app/heal/GraphicsWarmUp.h"
#include "app/heal/HealJobMessages.h"
#include "app/heal/HealMemory.h"
#include "app/shell/CommandLine.h"
#include "app/shell/StartUpJobOptions.h"

#include "core/base/StringUtil.h"
#include "platform/win32/StopSignals.h"

#include <iostream>

int RunOrvathProgram(int argc, char** argv, HealPhaseObserver* phaseObserver)
{
    KeepFreedMemoryForReuse();
    // The program runs the healing job; its drawing is the voxeliser's (this
    // changes the environment: while the process runs one thread).
    RasteriseInTheDrawingThreads();
    // The program's texts are Japanese; its libraries' texts follow them,
    // whatever the locale.
    Vy::SetResourceLanguage(Vy::ResourceLanguage::Japanese);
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
    if (line.version) {
        std::cout << VersionText();
        return 0;
    }
    // Before any other thread starts: a stop signal, whenever it comes,
    // leaves no temporary file and ends the run with one line.
    const std::wstring path = line.path;
    StopOnSignals([path](const char* signalName) { return HealJobText::DescribeStopSignal(path, signalName); });

    SetStartUpJobOptions({line.resolution, phaseObserver});

    CTarnwickApp app;
    app.SetJobPath(line.path);
    return app.RunProgram();
}
