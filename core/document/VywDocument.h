// VywDocument: the document base of the system. It owns one model (never
// empty) and stores it in the native files through VymArchive; it also
// imports 3dm files into the model.
//
// A native file holds the model as one object record (the whole graph),
// followed, when the model holds what no record has room for (textures,
// texture coordinates, plane symbols' planes), by a supplement
// (VywDocumentSupplement) that readers stopping after the model pass over.
// Opening reads a new model, resolves its back links (the post-load walk,
// VywBackIteratorResolver) and only then makes it the document's model, so a
// load that fails, at any point, leaves the model the document had. Every
// failure is reported to the user (load/save prompts of CDocument; nothing
// for a stopped load) and gives FALSE: platform exceptions, the model's and
// the standard library's exceptions alike. Saving writes a new file beside
// the old one and moves it over the old one only when it is complete, so a
// failed save leaves the previous file intact. An empty file opens as success
// and leaves the model as it was.
//
// A load may run on a background thread (VywSerializeThread), with an
// observer that is told the read position and may stop it; while it runs the
// loading thread alone works on the document. Otherwise user-interface
// thread only.
#pragma once

#include <string>
#include <vector>

#include "core/model/VymIntrusivePtr.h"
#include "platform/mfc/CDocument.h"

namespace Vy {

class VywSerializeObserver;

class VywDocument : public CDocument
{
    DECLARE_DYNCREATE(VywDocument)

public:
    VywDocument();
    ~VywDocument() override;

    boost::intrusive_ptr<VymModel> GetVymModel() const { return m_model; }
    // Replaces the model (null is ignored: the document always has one); no
    // notice, no view update, the modified flag stays.
    void SetVymModel(boost::intrusive_ptr<VymModel> model);

    // Initialize, then OnOpenDocument (a derived document's override runs the
    // background load); true when that succeeded.
    bool LoadNativeFile(const wchar_t* path);

    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    BOOL OnSaveDocument(LPCTSTR lpszPathName) override;
    // Storing: the model as one object, then what its record cannot hold
    // (SerializeSupplement). Loading: reads a model (a document without one
    // is CArchiveException genericException) and what follows it, resolves
    // it and makes it the document's model.
    void Serialize(CArchive& ar) override;

    // Imports a 3dm file into the model (without clearing it) and marks the
    // document modified; on the importer's error shows its text and returns
    // false, the modified flag as it was. Other exceptions pass through.
    virtual bool Read3DM(const wchar_t* path);
    // Rebuilds the model's default tree, gives the document its template's
    // default title (when it has a template), updates all views (hint 1) and
    // clears the modified flag.
    virtual void Initialize();
    // Opens a native file, reporting the read position to the observer (may
    // be null), which may stop the load (FALSE, nothing shown).
    virtual BOOL OnOpenDocumentWithObserver(const wchar_t* path, VywSerializeObserver* observer);

protected:
    // After the document's last model: storing writes the supplement of
    // `models` (VywDocumentSupplement: textures, texture coordinates, plane
    // symbols) and remembers what could not be kept, which a save that
    // succeeds then tells the user (kNotKeptHeadingText and the items);
    // loading reads a supplement when one follows, before the models are
    // resolved. The archive must be a VymArchive (std::logic_error).
    void SerializeSupplement(CArchive& ar, const std::vector<VymModel*>& models);

private:
    boost::intrusive_ptr<VymModel> m_model;
    std::vector<std::wstring> m_notKept;
};

} // namespace Vy
