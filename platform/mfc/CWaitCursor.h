// CWaitCursor: shows the hourglass while the object lives. There is no
// cursor to change here, so it does nothing; code keeps the object where the
// Windows program shows a wait cursor.
#pragma once

class CWaitCursor {
public:
    CWaitCursor() {}
    ~CWaitCursor() {}
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() {}
};
