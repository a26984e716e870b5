/*
 * Keeps the process-wide resource handle in one atomic, so reads and writes need no lock.
 */
#include "platform/mfc/AfxModuleState.h"

#include <atomic>

namespace {
std::atomic<HINSTANCE> g_resourceHandle{nullptr};
}

HINSTANCE AfxGetResourceHandle()
{
    return g_resourceHandle.load();
}

void AfxSetResourceHandle(HINSTANCE hInstResource)
{
    g_resourceHandle.store(hInstResource);
}
