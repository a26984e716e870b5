// ImportPointSetCommand (menu 33117; the main frame's 32932 runs it on the
// active view): reads any number of point-set files into instances of their
// own, by extension: "npts" (points and normals), "ply" (through
// ImportPLYCommand as a point set, labels as segments), anything else as a
// PTS/ASC text of points (core/formats/PointSetText.h).
//
// The dialog ("ImportPointSetCommand" / "OldFolder", the first file's
// folder) offers "新規" (reset the model and the segment palette first) or
// "追加", and "異なるファイル間でセグメント値を分離" (on at first): keep the
// segment values of different files apart. Every new segment value gets a
// palette entry named "セグメント%05d", or with separation the file's name
// followed by "：%05d"; with separation a value that the palette or an
// earlier file already uses moves to the lowest free value.
//
// Import reads and attaches file after file; the first file that cannot be
// opened or read stops it with a message (the path followed by
// "の読み込みに失敗しました" and the reader's reason when it gives one, or the
// text the point-set text readers throw): the files read before
// stay attached, nothing is reset or renumbered, the document is marked
// modified and the view refreshed when a file was attached, and it returns
// false. A point-set text with lines that hold no point is read with the
// points it has and says so (the path, kSkippedLinesText, how many lines and
// the first); one whose every line that is not blank or a count holds no
// point is not read ("line N holds no point"). A model without a root assembly is reset first when a new model was
// asked for, and refused with a message otherwise. User-interface thread
// only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>
#include <vector>

namespace Vy {
class VyvView;
}

class ImportPointSetCommand : public TarnwickUninterruptCommand
{
public:
    static const wchar_t* const kReadFailedText;   // "の読み込みに失敗しました", after the path
    static const wchar_t* const kSkippedLinesText; // "の点として読めない行を読み飛ばしました", after the path

    explicit ImportPointSetCommand(Vy::VyvView* view);
    ~ImportPointSetCommand() override;

    // True when every file was read. scale multiplies the coordinates when it
    // is not 1.
    bool Import(const std::vector<std::wstring>& paths, float scale, bool separateSegments, bool initModel);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};
