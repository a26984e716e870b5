/*
 * Checks with a second thread in each direction that the resource handle is shared by the whole
 * process: what one thread sets, null included, the other reads.
 */
#include "platform/mfc/AfxModuleState.h"

#include <thread>

#include <gtest/gtest.h>

TEST(AfxModuleState, ResourceHandleIsOneValueForTheProcess)
{
    static char module;
    const HINSTANCE handle = reinterpret_cast<HINSTANCE>(&module);
    AfxSetResourceHandle(handle);
    HINSTANCE seen = nullptr;
    std::thread reader([&seen] { seen = AfxGetResourceHandle(); });
    reader.join();
    EXPECT_EQ(seen, handle) << "another thread sees the handle this one set";
    std::thread writer([] { AfxSetResourceHandle(nullptr); });
    writer.join();
    EXPECT_EQ(AfxGetResourceHandle(), nullptr);
}
