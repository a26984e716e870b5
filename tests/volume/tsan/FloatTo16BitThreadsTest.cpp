// The float to 16-bit reader's threads under ThreadSanitizer: this program is
// built with -fsanitize=thread (without OpenMP, whose run time is not
// instrumented), so any data race between the reading thread, the allocation
// thread and the conversion threads fails it.
#include "volume/import/FloatTo16BitReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string WriteFloats(const std::vector<float>& values)
{
    const std::string path = "/tmp/orvath-tsan-floats-" + std::to_string(::getpid()) + ".raw";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    return path;
}

TEST(FloatTo16BitThreads, ChunksAcrossBoundariesConvertWithoutARace)
{
    std::vector<float> values(1001);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i);
    const std::string path = WriteFloats(values);
    const VyDicom::FloatDataRange range{0.0, 1000.0};
    for (bool slowAllocation : {false, true}) {
        for (size_t chunk : {size_t(7), size_t(100), size_t(1000)}) {
            std::vector<unsigned short> out;
            VyDicom::ReadFloatsAs16Bit(path, 0, values.size(), range,
                                       [&] {
                                           // A slow allocation makes the first conversion wait for it.
                                           if (slowAllocation)
                                               std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                           out.assign(values.size(), 0);
                                           return out.data();
                                       },
                                       chunk);
            for (size_t i = 0; i < values.size(); ++i)
                ASSERT_EQ(out[i], VyDicom::ConvertFloatTo16Bit(values[i], range)) << i;
        }
    }
    std::remove(path.c_str());
}

} // namespace
