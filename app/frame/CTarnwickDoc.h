// CTarnwickDoc: the program's document. It holds three models: the main
// model of the document base ("モデル1"), a second model shown by the B-rep
// view ("モデル2") and a third for the marked-edge mesh of the sub-view
// ("EdgeMarkedMeshモデル").
//
// Document file: a framework archive holding the version (int32, 101 when
// written; files up to 101 are read, a later one is CArchiveException
// badSchema naming "CTarnwickDoc") and the three models as object records in
// that order, followed by the supplement of the three when they hold what
// their records have no room for (Vy::VywDocument::SerializeSupplement).
// Loading reads and resolves all three before any replaces the
// document's: a file with a missing model record, a broken link or an
// assembly that contains itself (CArchiveException) leaves the document as it
// was. Saving goes through the base: a new file renamed over the old one.
//
// OnOpenDocument loads on the background load thread (VywSerializeThread)
// under a progress dialog with a Stop button, polled every millisecond, with
// all views locked. After a load the second model drops the tessellations
// not made with the settings' tolerances and its visible B-rep bodies are
// tessellated where that one is missing (under a progress dialog); a stop
// by the user re-initialises the document.
//
// A new document takes every view's tool away; after a load the active
// child frame's assembly palette is bound to the new models and view 1 and
// view 2 fit the model. Initialize also resets the main frame's voxel palette
// to the default parameters. New, open and close refresh the palettes.
// User-interface thread only, except Serialize while a load runs on the load
// thread.
#pragma once

#include "core/document/VywDocument.h"
#include "core/model/VymIntrusivePtr.h"

#include <span>

class CTarnwickDoc : public Vy::VywDocument
{
    DECLARE_DYNCREATE(CTarnwickDoc)

public:
    static constexpr int32_t kVersion = 101;

    CTarnwickDoc();
    ~CTarnwickDoc() override;

    void Serialize(CArchive& ar) override;
    BOOL OnNewDocument() override;
    BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
    // Palettes refreshed, then the framework's close (the template calls it
    // when it closes the document).
    void OnCloseDocument() override;
    // The base's, then the second and the marked-edge model.
    void Initialize() override;

    boost::intrusive_ptr<Vy::VymModel> GetSecondModel() const { return m_secondModel; }
    boost::intrusive_ptr<Vy::VymModel> GetEdgeMarkedMeshModel() const { return m_edgeMarkedMeshModel; }
    // Whether `model` is one of the three (all are saved with the document).
    bool HoldsModel(const Vy::VymModel* model) const;

    // The document's menu items: save (57603) and save as (57604) run their
    // commands; their update handler disables both. False for other items.
    bool OnCommand(UINT nID);
    bool OnUpdateCommand(UINT nID, bool& enabled) const;
    // The identifiers of those items.
    static std::span<const UINT> CommandIds();

protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

private:
    boost::intrusive_ptr<Vy::VymModel> m_secondModel;
    boost::intrusive_ptr<Vy::VymModel> m_edgeMarkedMeshModel;
};

// What every command does once it changed a model (in place, by putting its
// results into another view's model, or by turning B-rep bodies into
// meshes): the documents that hold the model, found through the main
// frame's views, are marked modified, so that opening another file or
// closing asks before the change is lost. Nothing for a null model or one
// that no view's document holds.
void MarkModelModified(const Vy::VymModel* model);
