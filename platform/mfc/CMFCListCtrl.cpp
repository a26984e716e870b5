/*
 * Supplies the run-time class data of CMFCListCtrl, based on CListCtrl.
 */
#include "platform/mfc/CMFCListCtrl.h"

IMPLEMENT_DYNAMIC(CMFCListCtrl, CListCtrl)
