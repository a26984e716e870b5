/*
 * Reads a block of floats from a file and stores it as 16-bit values, overlapping disk reads with
 * conversion. The calling thread reads chunks into two alternating buffers, one helper thread
 * allocates the output, and a new conversion thread is started for each chunk. They share an
 * Allocation object, through which the output pointer or the allocation error is passed. The order
 * in which threads are joined is what keeps the buffers and the thread handles free of races.
 */
#include "volume/import/FloatTo16BitReader.h"

#include "platform/win32/RegularFile.h"
#include "volume/import/DicomStrings.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace VyDicom {

namespace {

// A thread handle whose release waits for the thread.
using JoiningThread = std::shared_ptr<std::thread>;

// The deleter joins, so dropping the last reference blocks until the work is done. A thread that
// was already joined elsewhere is only deleted.
JoiningThread StartThread(std::function<void()> work)
{
    return JoiningThread(new std::thread(std::move(work)), [](std::thread* thread) {
        if (thread->joinable())
            thread->join();
        delete thread;
    });
}

// What the allocation thread hands over.
struct Allocation
{
    std::atomic<unsigned short*> output{nullptr};
    std::exception_ptr error;   // written before the thread ends; read after joining it
    JoiningThread thread;
};

void ConvertChunk(const float* values, size_t count, size_t first, Allocation& allocation, const FloatDataRange& range)
{
    unsigned short* output = allocation.output.load(std::memory_order_acquire);
    if (!output) {
        // Only this thread touches the allocation thread's handle now: the
        // conversion threads before it have been joined.
        if (allocation.thread->joinable())
            allocation.thread->join();
        output = allocation.output.load(std::memory_order_acquire);
        if (!output)
            return;   // the allocation failed; the reader reports it
    }
    unsigned short* target = output + first;
    // The index is signed because older OpenMP versions accept no unsigned loop variable.
    const auto n = static_cast<std::ptrdiff_t>(count);
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < n; ++i)
        target[i] = ConvertFloatTo16Bit(values[i], range);
}

} // namespace

// The two bounds are tested before the division, so equal bounds never divide by zero: every value
// is then caught by one test or the other. With a range of 0 to 10, 2.5 gives 0.25 * 65535 + 0.5 =
// 16384.25, stored as 16384.
unsigned short ConvertFloatTo16Bit(float value, const FloatDataRange& range)
{
    const double v = value;
    if (std::isnan(v) || v <= range.lower)
        return 0;
    if (v >= range.upper)
        return 65535;
    const double t = (v - range.lower) / (range.upper - range.lower);
    return static_cast<unsigned short>(t * 65535.0 + 0.5);
}

void ReadFloatsAs16Bit(const std::string& path, uint64_t skip, size_t count, const FloatDataRange& range,
                       const std::function<unsigned short*()>& allocate, size_t chunkSize)
{
    if (chunkSize == 0)
        throw std::invalid_argument("chunk size must be positive");
    std::ifstream in;
    if (!OpenRegularInput(path, in))   // a FIFO or a device is no data file
        throw std::ios_base::failure("cannot read the volume data file " + path);
    in.exceptions(std::ios::failbit | std::ios::badbit);
    std::error_code ec;
    const uintmax_t fileBytes = std::filesystem::file_size(path, ec);
    // Dividing the remaining bytes avoids the overflow that count * sizeof(float) could have, and
    // testing skip first keeps the subtraction from wrapping.
    if (ec || fileBytes < skip || (fileBytes - skip) / sizeof(float) < count)
        throw std::runtime_error(kVolumeFileTooShort);
    in.seekg(static_cast<std::streamoff>(skip));

    // Declared before the threads: they live until every thread is joined.
    std::vector<float> buffers[2];
    // The second buffer is needed only from two chunks on, and is shorter when the second chunk is
    // the last. With chunks of 4, a count of 6 gives buffers of 4 and 2, and a count of 10 gives 4
    // and 4 for chunks of 4, 4 and 2.
    buffers[0].resize(std::min(count, chunkSize));
    if (count > chunkSize)
        buffers[1].resize(count < 2 * chunkSize ? count - chunkSize : chunkSize);
    Allocation allocation;
    allocation.thread = StartThread([&allocation, &allocate] {
        try {
            allocation.output.store(allocate(), std::memory_order_release);
        } catch (...) {
            allocation.error = std::current_exception();
        }
    });
    JoiningThread conversion;
    try {
        const size_t chunks = count / chunkSize + (count % chunkSize ? 1 : 0);
        for (size_t i = 0; i < chunks; ++i) {
            const size_t first = i * chunkSize;
            const size_t values = std::min(chunkSize, count - first);
            std::vector<float>& buffer = buffers[i % 2];
            in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(values * sizeof(float)));
            // Without this, the assignment below would start the new thread before releasing the
            // old one, and two conversions could run together and both try to join the allocation
            // thread.
            conversion.reset();   // waits for the previous chunk's conversion
            conversion = StartThread([&buffer, values, first, &allocation, &range] {
                ConvertChunk(buffer.data(), values, first, allocation, range);
            });
        }
    } catch (...) {
        // The conversion thread must end first, because it may still be using the allocation
        // thread's handle.
        conversion.reset();
        allocation.thread.reset();
        throw;
    }
    conversion.reset();
    allocation.thread.reset();
    // Read only after the join, as the exception pointer is not atomic. If allocation failed, the
    // conversions returned without writing and the error surfaces here, unless a read error was
    // thrown earlier.
    if (allocation.error)
        std::rethrow_exception(allocation.error);
}

} // namespace VyDicom
