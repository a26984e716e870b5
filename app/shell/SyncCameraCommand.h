// SyncCameraCommand: gives every other 3-D view of the program the camera of
// the active one (model-view matrix, perspective mode, scale, view angle);
// a view whose mode changes fits itself first. Nothing without an active
// 3-D view. Main frame menu 33003. User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

class SyncCameraCommand : public TarnwickUninterruptCommand
{
public:
    SyncCameraCommand();
    ~SyncCameraCommand() override;

protected:
    void OnCommand() override;
};
