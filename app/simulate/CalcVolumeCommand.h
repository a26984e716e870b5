#pragma once
// CalcVolumeCommand: liquid-volume questions about the meshes of a view's
// model taken as one closed container (LiquidVolumeCalculator). One class
// serves five menu items by mode:
//   0 (33067 "全体積")   total volume: "volume %lf [%lf sec]"
//   1 (33068 "z→体積")   volume below a level asked in CalcVolumeDialog
//                        ("Z→体積", "Z", the mesh's z range)
//   2 (33070 "体積→Z")   level holding a volume asked in CalcVolumeDialog
//                        ("体積→Z", "体積", [0, |total|]), found by bisection
//                        to 0.01: "z %lf [%lf sec]"
//   3 (33072 "体積グラフ") the volume against 1003 levels written as a TSV file
//   4 (33093 "容量計算")  the interactive capacity tool
// Every run collects the model's visible meshes (B-rep bodies tessellated,
// each primitive once, nothing made editable; a stopped tessellation ends the
// run silently), marks their free edges in the view and asks whether to go on
// when there are any, and merges them into one primitive ("ポリゴンが存在しません"
// when there is no triangle). A container whose volume is no number (a corner
// not finite, or too large for doubles) is refused with the reason
// (CalcVolumeText) before anything is asked or shown. A body shown by several instances is measured
// once, and the answers of modes 0 to 2 then say so in a second line
// (CalcVolumeText::kCountedOnce). Volumes shown are absolute values; the graph
// file holds signed ones. Times are wall seconds. The item is enabled while
// the model has a mesh. User-interface thread only.
// Errors: std::invalid_argument "invalid mode" from the constructor for a
// mode outside 0..4; failures of the steps reach the command base.

#include <iosfwd>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/opennurbs/ON_Interval.h"

class LiquidVolumeCalculator;

namespace Vy {
class VyvView;
}

namespace CalcVolumeText {
// The line after the answer of modes 0 to 2 when some body of the container
// is shown by more than one instance: the container holds each body once.
inline constexpr const wchar_t* kCountedOnce = L"複数の箇所に表示されている形状は1つとして計算しています";
// The answer of every item, and of the capacity tool's volume button, over a
// container whose volume is no number.
inline constexpr const wchar_t* kVertexNotFinite = L"頂点の座標が有限の数ではないため、体積を計算できません";
inline constexpr const wchar_t* kTooLarge = L"形状が大きすぎて体積が数値で表せないため、計算できません";
// What the capacity tool's buttons show in place of a value that is no number.
inline constexpr const wchar_t* kNotANumber = L"計算不可";
} // namespace CalcVolumeText

// When the calculator's volumes are no numbers (LiquidVolumeCalculator::
// GetFault), says why in a message box and returns true; else false.
bool ReportUnmeasurable(const LiquidVolumeCalculator& calculator);

class CalcVolumeCommand : public TarnwickUninterruptCommand
{
public:
    enum Mode { kTotal = 0, kLevelToVolume = 1, kVolumeToLevel = 2, kVolumeGraph = 3, kCapacityTool = 4 };

    CalcVolumeCommand(Vy::VyvView* view, int mode);
    ~CalcVolumeCommand() override;

    int GetMode() const { return m_nMode; }

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
    int m_nMode;
};

// Writes the volume graph of `zRange` (the mesh's lowest to highest z): one
// line "level<TAB>volume" with CR LF per row, numbers as "%g" in the C
// locale: a row 0.001 of the range below it with volume 0, 1001 rows at
// i / 1000 of it with the signed volume below, a row 0.001 above it with the
// signed total. Returns whether the stream took every row.
bool WriteVolumeGraph(std::ostream& out, const LiquidVolumeCalculator& calculator, const ON_Interval& zRange);
