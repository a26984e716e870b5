// The healing job's messages to its user, in one place.
//
// Every failure of the job is one message: a headline (the system's own texts
// where it has one), then on the next line the file it concerns and the cause:
//   STLファイル読み込みに失敗しました
//   /data/part.stl: 12行目の頂点座標が有限の数ではありません
// All texts are Japanese, the program's language; the program takes its
// libraries' texts in Japanese too (Vy::SetResourceLanguage), so a run speaks
// one language whatever the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace Vy {
struct VyxStlReadStatus;
struct VyxStlWriteStatus;
} // namespace Vy

namespace HealJobText {

// Headlines.
inline constexpr const wchar_t* kDropStlFile = L"STLファイルをドラッグ＆ドロップしてください";
inline constexpr const wchar_t* kLoadFailed = L"STLファイル読み込みに失敗しました";
inline constexpr const wchar_t* kSaveFailed = L"STLファイル保存に失敗しました";
inline constexpr const wchar_t* kPartlyRead = L"STLファイルの一部だけを読み込みました";
inline constexpr const wchar_t* kHealFailed = L"ポリゴンヒーリングに失敗しました";
// The user ended the run: Cancel in the resolution dialog, Stop while
// healing, or a stop signal (Ctrl-C, a termination request).
inline constexpr const wchar_t* kCancelled = L"ポリゴンヒーリングをキャンセルしました";
inline constexpr const wchar_t* kStopped = L"ポリゴンヒーリングを中止しました";

// Refusals of the heal command itself (menu and job alike), thrown as the
// text of a std::runtime_error (UTF-8).
inline constexpr const char* kNoTriangles = "三角形が一つもありません";
inline constexpr const char* kSpansNoVolume =
    "メッシュが平面、線、点、または面積のない三角形だけで、ヒーリングする体積がありません";
inline constexpr const char* kCoordinatesTooLarge =
    "座標が大きすぎてヒーリングできません（単精度の範囲 ±3.4e38 に収まりません）";
// A model whose longest extent is below kMinHealExtent: the healing's
// distance and triangle tests use absolute tolerances (squared lengths of
// 1e-12 and below), under which such a model's triangles all count as
// points; it would heal into a fraction of its volume without a word.
inline constexpr double kMinHealExtent = 1e-6;
inline constexpr const char* kModelTooSmall =
    "モデルが小さすぎてヒーリングできません（最大寸法が 1e-6 未満です。単位を変えて拡大してください）";
// The heal ran to its end, but its own check of the result found free edges:
// "ヒーリング結果が閉じていません（フリーエッジが N 本あります）".
std::wstring DescribeNotClosed(uint64_t freeEdges);
// The outer-shell extraction found no piece to keep.
inline constexpr const wchar_t* kNoOuterShell =
    L"外側を向いた閉じたポリゴンがないため、最外殻を抽出できませんでした";
// The heal ran to its end, but no closed surface was left of the meshes.
inline constexpr const char* kNothingLeft =
    "この解像度ではヒーリング結果に何も残りませんでした（メッシュがボクセルより小さい可能性があります）";

// Causes.
// The two causes under kDropStlFile, a window's words: they say what a
// command line is to give the program.
inline constexpr const wchar_t* kNoPath =
    L"ファイルが指定されていません（STLファイル（拡張子 .stl）のパスを指定してください）";
inline constexpr const wchar_t* kNotStlExtension =
    L"拡張子が .stl ではありません（STLファイル（拡張子 .stl）のパスを指定してください）";
inline constexpr const wchar_t* kOutOfMemory = L"メモリが足りません";
inline constexpr const wchar_t* kDialogCancelled = L"解像度のダイアログでキャンセルが選ばれました";
inline constexpr const wchar_t* kStopPressed = L"中止が指示されました";

// Memory running out, and how it showed.
enum class MemoryShortage
{
    None,
    Memory,   // a block that could not be had (std::bad_alloc, a voxel volume)
    Thread,   // a thread that could not start (its stack is memory)
};
MemoryShortage MemoryShortageOf(const std::exception& error);
// The cause "メモリが足りません（解像度 <resolution> のヒーリングで <size> を確保できませんでした）",
// for a thread "…でスレッドを開始できませんでした"; a resolution or a size of 0
// (not known) is left out.
std::wstring DescribeMemoryShortage(MemoryShortage shortage, int resolution, std::size_t bytes);
// A library ended the process in the middle of the job (the OpenMP run time,
// when it could not start a thread: resources ran out).
std::wstring DescribeLibraryExit(int resolution);

// The report: its time covers the healing itself (the grid, voxelising,
// distances, marching cubes, the outer shell); the reading, the checks of
// input and result and the writing run beside it or after it and are not in
// it. Its two blocks of counts are headed as before and after the healing.
inline constexpr const wchar_t* kProcessingTime = L"処理時間（ボクセル化から最外殻抽出まで。読み込み、分析、保存を除く）";
inline constexpr const wchar_t* kBeforeHealing = L"ヒーリング前";
inline constexpr const wchar_t* kAfterHealing = L"ヒーリング後";

// Where the resolution of a run came from, for the report's first line
// "解像度\t<resolution>（<source>）".
inline constexpr const wchar_t* kFromCommandLine = L"--resolution で指定";
inline constexpr const wchar_t* kFromRemembered = L"前回の値";
inline constexpr const wchar_t* kFromDefault = L"既定値";
inline constexpr const wchar_t* kFromDialog = L"ダイアログで選択";
std::wstring DescribeResolution(int resolution, const wchar_t* source);

// The one line of a run ended by the stop signal `signalName` ("SIGINT" ...),
// in UTF-8.
std::string DescribeStopSignal(const std::wstring& path, const char* signalName);

// A failure of the job that is told as it is: the message, composed, is the
// one the user sees (what(): the same text in UTF-8).
class Failure : public std::runtime_error
{
public:
    explicit Failure(std::wstring message);
    const std::wstring& Message() const { return m_message; }

private:
    std::wstring m_message;
};

// headline + "\n" + path + ": " + cause.
std::wstring Compose(const wchar_t* headline, const std::wstring& path, const std::wstring& cause);

// Why a read of an STL file stopped.
std::wstring DescribeRead(const Vy::VyxStlReadStatus& status);
// The warning after a read that stopped part way: what stopped it and how
// many solids before it are healed.
std::wstring DescribePartialRead(const Vy::VyxStlReadStatus& status, std::size_t solids);
// Why a write failed.
std::wstring DescribeWrite(const Vy::VyxStlWriteStatus& status);
// What the system said about a file (errno), in words.
std::wstring DescribeOsError(int osError);
// The refusal of a grid whose voxels single precision cannot tell apart at
// the model's coordinates (UTF-8, for a std::runtime_error).
std::string DescribeTooFineGrid(double pitch, double coordinate, double spacing);

} // namespace HealJobText
