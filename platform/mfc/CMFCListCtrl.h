// CMFCListCtrl: the feature pack's list control, a report list whose header
// shows one sort column with its direction (CMFCHeaderCtrl, CListCtrl.h).
// The list does not sort by itself here: a class that sorts reacts to
// LVN_COLUMNCLICK and sets the header's sort column. One thread at a time;
// nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CListCtrl.h"

class CMFCListCtrl : public CListCtrl {
    DECLARE_DYNAMIC(CMFCListCtrl)

public:
    CMFCHeaderCtrl& GetHeaderCtrl() { return Header(); }
    const CMFCHeaderCtrl& GetHeaderCtrl() const { return Header(); }
};
