// Reading a file of 32-bit floats as 16-bit values mapped through a data
// range, with bounded extra memory and reading overlapped with converting.
//
// ReadFloatsAs16Bit reads n floats starting at byte `skip` of the file in
// chunks of `chunkSize` values (the last one holds the rest; 2^27 in the
// importer, smaller in tests) into two buffers used in turn. While chunk i is
// being read, chunk i - 1 is converted on a thread of its own (one
// conversion thread at a time, each joined before the next starts, so a
// buffer is refilled only after its conversion ended). The output storage is
// made by `allocate` on an allocation thread of its own that overlaps the
// first read; it must return n zero-filled values (or throw). The pointer it
// returns is published to the conversion threads through an atomic, and a
// conversion thread that finds it not yet published joins the allocation
// thread first. Every thread has ended when the function returns or throws.
//
// Mapping of a value v (double precision): v <= lower or not a number -> 0;
// v >= upper -> 65535; otherwise (v - lower) / (upper - lower) * 65535 + 0.5
// truncated. Within a chunk the conversion is an OpenMP loop.
//
// Errors: std::runtime_error "volume file is shorter than its data block"
// (checked before anything is allocated), the stream failure of a file that
// cannot be opened or read, std::invalid_argument for a chunk size of 0, and
// whatever `allocate` throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace VyDicom {

struct FloatDataRange
{
    double lower = 0.0;
    double upper = 0.0;
};

inline constexpr size_t kFloatChunkValues = size_t(1) << 27;

unsigned short ConvertFloatTo16Bit(float value, const FloatDataRange& range);

void ReadFloatsAs16Bit(const std::string& path, uint64_t skip, size_t count, const FloatDataRange& range,
                       const std::function<unsigned short*()>& allocate, size_t chunkSize = kFloatChunkValues);

} // namespace VyDicom
