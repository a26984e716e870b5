// The file menu's document commands, each run once through the command base
// (built on the stack, DoCommand, destroyed):
//  - FileNewCommand (57600): re-initialises the active document, after
//    asking about an edit as Open does (AskToSaveModified), or has the
//    framework make a new one;
//  - FileOpenCommand (57601): asks for a document file (remembering the
//    folder in "FileOpenCommand"/"OldFolder") and hands the path to the
//    application's OpenDocumentFile;
//  - FileSaveAsCommand (57604): asks for a name (folder remembered in
//    "FileSaveAsCommand"/"OldFolder") and saves the document there;
//  - FileSaveCommand (57603): saves to the document's path, or runs Save As
//    for a document that has none.
// Document files are saved with the extension "qmv" (a name typed without
// one gets it); open accepts "qmv" and "q7t". A save writes a new file and
// moves it over the old one only when it is complete, so a failed save
// leaves the previous file as it was, and nothing is deleted afterwards.
// A document that holds a voxel volume (which the document file cannot
// store) is not saved: Save and Save As say so (kVolumeNotStored) before
// asking for a name or touching a file.
// IsNotSaved() tells the caller after DoCommand whether nothing was saved
// (cancelled, refused or failed); it is true until a save succeeded.
// User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>

class CTarnwickApp;
class CTarnwickDoc;
class CWinApp;

// The file dialog's filter (string 23418) and the document extensions.
namespace DocumentFileText {
inline constexpr const wchar_t* kFilter = L"Drumlin files (*.qmv)|*.qmv|すべてのファイル (*.*)|*.*||";
inline constexpr const wchar_t* kExtension = L"qmv";
// Save and Save As of a document that holds a voxel volume, which the
// document file cannot store.
inline constexpr const wchar_t* kVolumeNotStored = L"ボクセルデータを含むドキュメントは保存できません";
} // namespace DocumentFileText

// Whether the path names a document file: its extension (after the last dot,
// ASCII case ignored) is "qmv" or "q7t".
bool IsDocumentFileName(const std::wstring& path);

// Before a document is replaced (New, Open): for a modified one asks
// "編集中のドキュメントを保存しますか？" (Cancel is the default, so a user who
// cannot answer keeps the document). Yes saves (asking again while the save
// does not happen), No drops the edit; true when the caller may go on, false
// for Cancel. True at once for a null or unmodified document.
bool AskToSaveModified(CTarnwickDoc* document);

class FileNewCommand : public TarnwickUninterruptCommand
{
public:
    explicit FileNewCommand(CWinApp* app) : m_pApp(app) {}

protected:
    void OnCommand() override;

private:
    CWinApp* m_pApp;
};

class FileOpenCommand : public TarnwickUninterruptCommand
{
public:
    explicit FileOpenCommand(CTarnwickApp* app) : m_pApp(app) {}

protected:
    void OnCommand() override;

private:
    CTarnwickApp* m_pApp;
};

// What Save and Save As share: the document, and whether nothing was saved.
class DocumentSaveCommandBase : public TarnwickUninterruptCommand
{
public:
    explicit DocumentSaveCommandBase(CTarnwickDoc* document) : m_pDocument(document) {}
    bool IsNotSaved() const { return m_bNotSaved; }

protected:
    CTarnwickDoc* m_pDocument;
    bool m_bNotSaved = true;
};

class FileSaveAsCommand : public DocumentSaveCommandBase
{
public:
    using DocumentSaveCommandBase::DocumentSaveCommandBase;

protected:
    void OnCommand() override;
};

class FileSaveCommand : public DocumentSaveCommandBase
{
public:
    using DocumentSaveCommandBase::DocumentSaveCommandBase;

protected:
    void OnCommand() override;
};
