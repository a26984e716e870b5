// VyxRhinoIO: the 3dm importer (Rhino files) into a model.
//
// Import checks the file's header, reads the file into an ONX_Model (files
// of archive version 50 and later through the outside library Quenlar,
// found beside the core library, which rewrites them as an older archive in
// memory), then turns the object table into instances and bodies under the
// model's top assembly: points, meshes, B-reps with their whole topology,
// free curves when asked for, and copies of static block definitions for
// instance references; materials, textures, layer names, visibility and
// object names come along. Lengths of every kind (B-reps, curves, meshes,
// points and the moves of block references) are brought to millimetres;
// blocks inside blocks are expanded. What is left out is counted by kind
// (GetUnreadObjects) for the caller to tell.
//
// Import adds to the model without clearing it; every failure is an
// exception of the std::exception family with a short English text (memory
// running out, here or in Quenlar, says so), and objects converted before a
// failure stay in the model. Its two halves can be run apart (Read, then
// ConvertModel), so that a caller about to clear the model reads the file
// first. One importer serves one import on one thread.
#pragma once

#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymIntrusivePtr.h"
#include "core/model/VymLoop.h"
#include "core/model/VymSurface.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymVertex.h"
#include "platform/opennurbs/ON_Color.h"

#include <map>
#include <string>
#include <vector>

class ON_3dmObjectAttributes;
class ON_Brep;
class ON_InstanceDefinition;
class ON_InstanceRef;
class ON_Xform;
struct ONX_Model_Object;
class ON_BrepFace;
class ON_BrepLoop;
class ON_BrepTrim;
class ON_Curve;
class ON_Mesh;
class ON_Object;
class ON_Point;
class ON_Surface;
class ON_Texture;
class ONX_Model;

namespace Vy {

class VyaMesh;

class VyxRhinoIO
{
public:
    // What the importer records per body it makes.
    struct ExtraInfo
    {
        std::wstring m_layerName;
        std::wstring m_objectName;
        std::wstring m_objectId;
        std::wstring m_objectUrl;
    };

    explicit VyxRhinoIO(double tolerance = 0.01, bool importCurves = false);
    VyxRhinoIO(const VyxRhinoIO& other);
    VyxRhinoIO& operator=(const VyxRhinoIO& other);
    virtual ~VyxRhinoIO();

    void Import(const wchar_t* path, boost::intrusive_ptr<VymModel> model, std::map<VymBody*, ExtraInfo>* extraInfo);

    // The read of Import: the file into `onxModel`, the model untouched. A
    // damaged B-rep fails the read (CheckBrepsOfModel), so that a caller
    // that clears its model after the read never meets it in the conversion.
    static void Read(const wchar_t* path, ONX_Model& onxModel);
    // The conversion of a model already read (the last step of Import), with
    // `path` standing for the file it came from.
    void ConvertModel(const wchar_t* path, ONX_Model& onxModel, boost::intrusive_ptr<VymModel> model,
                      std::map<VymBody*, ExtraInfo>* extraInfo);

    // What the last conversion left out, by kind (a text for the user) with
    // its count: objects of kinds it does not convert, free curves when they
    // are not read, references to blocks whose objects are not in the file.
    const std::map<std::wstring, std::size_t>& GetUnreadObjects() const { return m_unreadObjects; }

    double GetTolerance() const { return m_tolerance; }
    bool IsImportingCurves() const { return m_bImportCurves; }

private:
    void ConvertRhinoToVym();
    bool ConvertRhinoObjectToVym(const ON_Object* object, boost::intrusive_ptr<VymAssembly> assembly,
                                 const ON_3dmObjectAttributes& attributes, bool inDefinition,
                                 std::vector<boost::intrusive_ptr<VymInstance>>& instances);
    void ExpandInstanceReference(const ON_Object* object, boost::intrusive_ptr<VymAssembly> assembly,
                                 std::vector<boost::intrusive_ptr<VymInstance>>& instances);
    // Copies of a block's objects placed by `placement` (file units) after
    // the reference's own transform; `open` holds the blocks being expanded.
    void ExpandDefinition(const ON_InstanceRef& reference, const ON_Xform& placement,
                          boost::intrusive_ptr<VymAssembly> assembly,
                          std::vector<boost::intrusive_ptr<VymInstance>>& instances,
                          std::vector<const ON_InstanceDefinition*>& open);
    void NoteUnreadObject(const ONX_Model_Object& object);
    void SetupCurMaterial(const ON_3dmObjectAttributes& attributes);
    void SetupUnitScale();
    boost::intrusive_ptr<VymInstance> ConvertRhinoPointToVym(const ON_Point& point,
                                                             boost::intrusive_ptr<VymAssembly> assembly);
    boost::intrusive_ptr<VymInstance> ConvertRhinoBrepToVym(const ON_Brep& brep,
                                                            boost::intrusive_ptr<VymAssembly> assembly);
    boost::intrusive_ptr<VymFace> ConvertRhinoBrepFaceToVym(const ON_Brep& brep, const ON_BrepFace& face);
    boost::intrusive_ptr<VymLoop> ConvertRhinoBrepLoopToVym(const ON_Brep& brep, const ON_BrepLoop& loop);
    boost::intrusive_ptr<VymEdge> ConvertRhinoBrepEdgeToVym(const ON_Brep& brep, int edgeIndex);
    boost::intrusive_ptr<VymEdge> ConvertRhinoIsoEdgeToVym(const ON_Brep& brep, const ON_BrepTrim& trim);
    boost::intrusive_ptr<VymVertex> ConvertRhinoBrepVertexToVym(const ON_Brep& brep, int vertexIndex);
    boost::intrusive_ptr<VymCurve> ConvertRhinoCurveToVym(const ON_Curve* curve);
    boost::intrusive_ptr<VymUVCurve> ConvertRhinoUVCurveToVym(const ON_Curve* curve);
    boost::intrusive_ptr<VymSurface> ConvertRhinoSurfaceToVym(const ON_Surface* surface);
    boost::intrusive_ptr<VymInstance> ConvertRhinoMeshToVym(const ON_Mesh& mesh,
                                                            boost::intrusive_ptr<VymAssembly> assembly);
    boost::intrusive_ptr<VyaMesh> ConvertRhinoMeshToVyaMesh(const ON_Mesh& mesh);
    boost::intrusive_ptr<VymTexture> ConvertRhinoTextureToVym(const ON_Texture& texture);
    // The texture faces and meshes take from the current material: its first
    // bitmap texture, else its first texture; nullptr without textures.
    const ON_Texture* ChooseTexture() const;
    boost::intrusive_ptr<VymInstance> AddBodyInstance(boost::intrusive_ptr<VymBody> body,
                                                      boost::intrusive_ptr<VymAssembly> assembly);

    const wchar_t* m_path = nullptr;
    std::vector<boost::intrusive_ptr<VymEdge>> m_edges;
    std::vector<boost::intrusive_ptr<VymVertex>> m_vertices;
    boost::intrusive_ptr<VymModel> m_model;
    ONX_Model* m_onxModel = nullptr;
    boost::intrusive_ptr<VymMaterial> m_curMaterial;
    ON_Color m_curColor;
    double m_unitScale = 1.0;
    double m_tolerance;
    std::map<VymBody*, ExtraInfo>* m_extraInfos = nullptr;
    bool m_bImportCurves;
    std::map<int, std::vector<boost::intrusive_ptr<VymInstance>>> m_definitionObjects;
    std::map<std::wstring, std::size_t> m_unreadObjects;
    // Object table index by object id (the id's bytes), for block members.
    std::map<std::string, int> m_objectIndices;
};

// Throws std::runtime_error "ERROR: invalid brep.m_F[0].m_si" and the like
// (the conversion's texts) for a B-rep that refers to elements or geometry
// it does not have: one B-rep, or every B-rep of a model.
void CheckBrepIndices(const ON_Brep& brep);
void CheckBrepsOfModel(const ONX_Model& onxModel);

// The message shown after an import whose conversion left objects out
// (VyxRhinoIO::GetUnreadObjects): kUnreadContentText, the file's
// name and one line per kind with its count; empty when nothing was left out.
std::wstring UnreadObjectsNotice(const wchar_t* path, const std::map<std::wstring, std::size_t>& unread);

// True when the file must be read through Quenlar (its header announces
// version 50 or more); false for older 3dm files. Throws std::runtime_error
// "your file not found" (also for a folder, a FIFO or a device: only regular
// files are opened, never waiting), "this file contains shorter bytes than
// header" or "this file may not 3dm file".
bool CheckRhinoFileHeader(const wchar_t* path);

} // namespace Vy
