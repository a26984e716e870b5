/*
 * Composes the healing job's messages from fixed Japanese phrases and the values of a status, an
 * error or a count. The Describe functions yield mostly bare causes, which Compose sets under a
 * headline together with the file. For memory trouble, MemoryShortageOf first sorts the exception
 * and DescribeMemoryShortage words the result. Nothing here keeps state between calls.
 */
#include "app/heal/HealJobMessages.h"

#include "core/formats/VyxStlExporter.h"
#include "core/formats/VyxStlImporter.h"
#include "platform/mfc/CString.h"
#include "platform/win32/FileWriteError.h"

#include <cerrno>
#include <cstdio>
#include <new>
#include <system_error>

#include "core/voxel/VoxelVolumeAccess.h"

namespace HealJobText {

namespace {

using ReadProblem = Vy::VyxStlReadStatus::Problem;
using WriteProblem = Vy::VyxStlWriteStatus::Problem;

std::wstring LineText(uint64_t line)
{
    return std::to_wstring(line) + L"行目";
}

} // namespace

std::wstring Compose(const wchar_t* headline, const std::wstring& path, const std::wstring& cause)
{
    // An empty path is not treated specially: the second line then starts with the colon.
    return std::wstring(headline) + L"\n" + path + L": " + cause;
}

std::wstring DescribeNotClosed(uint64_t freeEdges)
{
    return L"ヒーリング結果が閉じていません（フリーエッジが " + std::to_wstring(freeEdges) + L" 本あります）";
}

MemoryShortage MemoryShortageOf(const std::exception& error)
{
    // The pointer form of dynamic_cast yields null on a mismatch instead of throwing, and it also
    // matches classes derived from these two.
    if (dynamic_cast<const std::bad_alloc*>(&error) || dynamic_cast<const VolumeAllocationError*>(&error))
        return MemoryShortage::Memory;
    // std::thread says so by std::errc::resource_unavailable_try_again.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        if (system->code() == std::errc::resource_unavailable_try_again ||
            system->code() == std::errc::not_enough_memory)
            return MemoryShortage::Thread;
    return MemoryShortage::None;
}

namespace {

// Picks the largest unit the size reaches, with one decimal: 1610612736 bytes give "1.5 GiB",
// 1572864 give "1.5 MiB" and 512 give "0.5 KiB".
std::wstring ByteText(std::size_t bytes)
{
    wchar_t text[64];
    if (bytes >= (std::size_t(1) << 30))
        std::swprintf(text, std::size(text), L"%.1f GiB", static_cast<double>(bytes) / (1 << 30));
    else if (bytes >= (std::size_t(1) << 20))
        std::swprintf(text, std::size(text), L"%.1f MiB", static_cast<double>(bytes) / (1 << 20));
    else
        std::swprintf(text, std::size(text), L"%.1f KiB", static_cast<double>(bytes) / (1 << 10));
    return text;
}

// A resolution of 0 or less counts as unknown and leaves just the word for healing, so callers can
// append their particle either way.
std::wstring AtResolution(int resolution)
{
    return resolution > 0 ? L"解像度 " + std::to_wstring(resolution) + L" のヒーリング" : L"ヒーリング";
}

} // namespace

std::wstring DescribeMemoryShortage(MemoryShortage shortage, int resolution, std::size_t bytes)
{
    // Tested before the size, because a thread that failed to start has no block to name; bytes is
    // ignored here.
    if (shortage == MemoryShortage::Thread)
        return std::wstring(kOutOfMemory) + L"（" + AtResolution(resolution) + L"でスレッドを開始できませんでした）";
    if (bytes == 0)
        return std::wstring(kOutOfMemory) + L"（" + AtResolution(resolution) + L"の途中）";
    return std::wstring(kOutOfMemory) + L"（" + AtResolution(resolution) + L"で " + ByteText(bytes) +
           L" を確保できませんでした）";
}

std::wstring DescribeLibraryExit(int resolution)
{
    return std::wstring(kOutOfMemory) + L"（" + AtResolution(resolution) +
           L"の途中で、並列処理のライブラリがスレッドを開始できずにプログラムを終了させました）";
}

std::wstring DescribeResolution(int resolution, const wchar_t* source)
{
    return L"解像度\t" + std::to_wstring(resolution) + L"（" + source + L"）";
}

std::string DescribeStopSignal(const std::wstring& path, const char* signalName)
{
    // The signal name is widened so that the line can be joined in one character type; the whole
    // line, not only the path, is then converted to bytes.
    return CString((std::wstring(kStopped) + L"（" + CString::FromUtf8(signalName).GetString() + L" を受けました）: " +
                    path)
                       .c_str())
        .ToNativePath();
}

// The base class is initialised before m_message, so what() gets its UTF-8 text before the string
// is moved away.
Failure::Failure(std::wstring message)
    : std::runtime_error(CString(message.c_str()).ToUtf8()), m_message(std::move(message))
{
}

std::wstring DescribeOsError(int osError)
{
    // Memory running out is told in the job's own words.
    return osError == ENOMEM ? std::wstring(kOutOfMemory) : SystemErrorText(osError);
}

// Gives only the cause, without path or headline, and expects a read that failed or brought no
// solids: even None yields an error text.
std::wstring DescribeRead(const Vy::VyxStlReadStatus& status)
{
    switch (status.problem) {
    // A read without an error is worded as having brought nothing; the file size tells an empty
    // file from one without solids.
    case ReadProblem::None:
    case ReadProblem::BlankLinesAtEnd:
        return status.fileSize == 0 ? L"ファイルが空です" : L"ソリッドが一つもありません";
    case ReadProblem::CannotOpen: return L"ファイルを開けません（" + DescribeOsError(status.osError) + L"）";
    case ReadProblem::NotRegularFile: return L"通常のファイルではありません（FIFO、デバイス、フォルダーなど）";
    // Without a positive system error number the parenthesis is dropped, since there is nothing to
    // quote.
    case ReadProblem::ReadError:
        return status.osError > 0 ? L"読み込み中にエラーが発生しました（" + DescribeOsError(status.osError) + L"）"
                                  : L"読み込み中にエラーが発生しました";
    case ReadProblem::TextGrammar: return LineText(status.line) + L"がSTLの書式に合いません";
    case ReadProblem::TextEndsEarly: return LineText(status.line) + L"の後、ソリッドの途中でファイルが終わっています";
    case ReadProblem::LineTooLong:
        return LineText(status.line) + L"が長すぎます（" + std::to_wstring(Vy::VyxStlImporter::kMaxLineLength) +
               L"バイトを超えています）";
    // A binary file has no lines, so the triangle is named instead; its index counts from 0, and
    // index 0 is shown as 1.
    case ReadProblem::NonFiniteCoordinate:
        if (status.binary)
            return std::to_wstring(status.triangle + 1) + L"番目の三角形の頂点座標が有限の数ではありません";
        return LineText(status.line) + L"の頂点座標が有限の数ではありません";
    case ReadProblem::CoordinateOutOfRange: return LineText(status.line) + L"の頂点座標が単精度の範囲を超えています";
    // A binary STL takes 84 bytes plus 50 for each triangle: a count of 12 needs 684. The count is
    // widened first because a damaged file can claim a huge one: 100000000 triangles need
    // 5000000084 bytes, more than 32 bits hold.
    case ReadProblem::BinaryLengthMismatch:
        return L"テキストSTLとして読めず、バイナリSTLとしては三角形数 " + std::to_wstring(status.binaryCount) +
               L" に必要な " + std::to_wstring(84 + 50 * uint64_t(status.binaryCount)) +
               L" バイトとファイルの長さ " + std::to_wstring(status.fileSize) + L" バイトが一致しません";
    case ReadProblem::OutOfMemory: return kOutOfMemory;
    }
    // Reached only by a value outside the enumerators, as each case above returns.
    return L"読み込めません";
}

std::wstring DescribePartialRead(const Vy::VyxStlReadStatus& status, std::size_t solids)
{
    return DescribeRead(status) + L"。それまでに読み込んだ " + std::to_wstring(solids) +
           L" 個のソリッドをヒーリングします";
}

std::wstring DescribeWrite(const Vy::VyxStlWriteStatus& status)
{
    switch (status.problem) {
    // Unlike DescribeRead, success gives an empty text.
    case WriteProblem::None: return L"";
    case WriteProblem::MeshDoesNotFit: return L"書き出せないメッシュがあります";
    case WriteProblem::TooManyTriangles: return L"三角形が多すぎてバイナリSTLに書き出せません";
    case WriteProblem::CannotCreate: return L"ファイルを作れません（" + DescribeOsError(status.osError) + L"）";
    case WriteProblem::WriteFailed:
        return status.osError > 0 ? L"書き込めません（" + DescribeOsError(status.osError) + L"）" : L"書き込めません";
    }
    return L"書き込めません";
}

// Only words the refusal; the comparison is the caller's. For example, near coordinate 100000
// single precision steps by 0.0078125, so a pitch of 0.01 is below twice the step, 0.015625.
std::string DescribeTooFineGrid(double pitch, double coordinate, double spacing)
{
    // snprintf would cut a longer text at the buffer's end rather than write past it.
    char text[512];
    std::snprintf(text, sizeof text,
                  "ボクセルの幅 %g が、座標 %g 付近の単精度の刻み %g の2倍に足りず、結果をSTLファイルに正しく"
                  "書き出せません（メッシュを原点の近くに移すか、解像度を下げてください）",
                  pitch, coordinate, spacing);
    return text;
}

} // namespace HealJobText
