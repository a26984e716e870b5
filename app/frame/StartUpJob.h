// The job the application runs at start-up, once its frame exists, on the
// path given with CTarnwickApp::SetJobPath: the healing of a dropped mesh
// file. The application's frame names no command room, so the job is the
// shell's (app/shell/StartUpJob.cpp). It closes the main window when the job
// has run and waits for the job's writer, so that the result is complete
// before the message loop ends. Returns whether the result file was written.
// User-interface thread only.
#pragma once

#include <string>

class CWnd;

bool RunStartUpJob(const std::wstring& jobPath, CWnd& mainWindow);
