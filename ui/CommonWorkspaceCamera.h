// CameraData and CommonWorkspaceCamera: the saved cameras of the camera
// palette and their file, "CameraPreset.xml".
//
// A camera is a named model-view transform with the view's scale. The list
// keeps the cameras in display order; a camera's position in it is its
// identity (the camera tree stores it as item data). Load and Save read and
// write the list as the XML archive "m_arrayCamera" (PresetArchive.h); both
// return false on any failure and report nothing.
//
// Load keeps only the cameras read completely: a damaged file leaves the
// cameras before the damage. A file that exists but cannot be read whole is
// copied to the same name with ".bak" added (the original stays as it is)
// and LoadFailed() says so until the next Load, so that the palette does not
// save a partial list over it unless the user changed the list. Counts read
// from the file are bounded by the characters left before anything is
// allocated. Save writes all or nothing (temporary file, checked close,
// rename); on failure the file stays as it was and the list is unchanged.
//
// User-interface thread only; the file is not locked against other writers.
#pragma once

#include "platform/opennurbs/ON_Xform.h"

#include <string>
#include <vector>

namespace VyUI {

struct CameraData {
    double dScale = 1.0;
    ON_Xform matrix;
    std::wstring sName;

    CameraData();
    CameraData(double scale, const ON_Xform& matrix, const std::wstring& name);
    CameraData(const CameraData&);
    CameraData& operator=(const CameraData&);
    ~CameraData();
};

class CommonWorkspaceCamera {
public:
    explicit CommonWorkspaceCamera(const wchar_t* filePath);
    CommonWorkspaceCamera(const CommonWorkspaceCamera&);
    CommonWorkspaceCamera& operator=(const CommonWorkspaceCamera&);
    virtual ~CommonWorkspaceCamera();

    void AddData(const CameraData& data);
    // Before position index (index == size appends).
    void InsertData(size_t index, const CameraData& data);
    void RemoveData(size_t index);
    // Neither checks the index: callers pass positions inside the list.
    const CameraData& GetNthData(size_t index) const { return m_arrayCamera[index]; }
    void SetNthData(size_t index, const CameraData& data) { m_arrayCamera[index] = data; }
    const std::vector<CameraData>& GetData() const { return m_arrayCamera; }
    void SetData(const std::vector<CameraData>& data) { m_arrayCamera = data; }
    void ClearData() { m_arrayCamera.clear(); }
    const std::wstring& GetFilePath() const { return m_strFilePath; }

    bool Load();
    bool Save();
    // The last Load found the file but could not read it whole.
    bool LoadFailed() const { return m_bLoadFailed; }

private:
    std::vector<CameraData> m_arrayCamera;
    std::wstring m_strFilePath;
    bool m_bLoadFailed = false;
};

} // namespace VyUI
