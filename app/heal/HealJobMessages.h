// The healing job's messages to its user, in one place.
//
// Every failure of the job is one message: a headline (the system's own texts
// where it has one), then on the next line the file it concerns and the cause:
//   STLファイル読み込みに失敗しました
//   /data/part.stl: 12行目の頂点座標が有限の数ではありません
// All texts are Japanese, the program's language.
#pragma once

#include <cstddef>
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
// The heal ran to its end, but no closed surface was left of the meshes.
inline constexpr const char* kNothingLeft =
    "この解像度ではヒーリング結果に何も残りませんでした（メッシュがボクセルより小さい可能性があります）";

// Causes.
inline constexpr const wchar_t* kNoPath = L"ファイルが指定されていません";
inline constexpr const wchar_t* kNotStlExtension = L"拡張子が .stl ではありません";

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
