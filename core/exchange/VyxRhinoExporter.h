#pragma once
// VyxRhinoExporter: writes a model as a 3dm file (archive versions 2 to 4).
//
// The walk from the root instance skips invisible instances with their
// subtrees and writes every visible body where the model shows it (moved by
// the transforms of the instances above it, ExportPlacement.h; at its own
// coordinates under instances without transforms) on a layer of its own,
// named after its instance, "_" and a counter of the bodies met. Of a body only B-rep faces
// and mesh shapes are written: grouped by their material (one 3dm material
// per distinct front material and texture file) or, without material, by
// their colour; per group one brep of its faces (sharing edges and
// vertices) and one mesh per mesh shape, every mesh with three vertices of
// its own per triangle. Every brep vertex, edge and trim has the tolerance
// 0.1. Point sets have no place in the file: those with points in the
// bodies written are counted (GetUnwrittenPointSets) for the caller to tell,
// as a file written without them would pass for the whole model.
//
// A file texture is referred to by its bare file name, relative to the 3dm:
// copied next to it (under "<stem>_<n><ext>" when its name is taken there)
// unless it is there already; a 32-bit picture with alpha also gets a grey
// "<stem>_alpha<ext>" (PNG data) as a switched-off transparency texture.
// Memory textures give no texture entry. Export returns false for a
// version other than 2, 3 or 4 (version 1 files are not written) and when
// the file cannot be written completely (no partial file is left).
// Exceptions of the model access and of index lookups into mesh arrays
// (std::out_of_range) leave Export. Each Export starts afresh (materials,
// texture copies and layer numbers of an earlier export are forgotten); not
// thread safe.

#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/optional.hpp>

#include "core/model/VymIntrusivePtr.h"
#include "platform/opennurbs/ON_Brep.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Xform.h"

class ON_Material;
class ON_Mesh;
class ONX_Model;

namespace Vy {

class VymBody;
class VymEdge;
class VymFace;
class VymInstance;
class VymLoop;
class VymMaterial;
class VymMesh;
class VymModel;
class VymShape;
class VymTEdge;
class VymTexture;
class VymVertex;

class VyxRhinoExporter
{
public:
    VyxRhinoExporter();
    VyxRhinoExporter(const VyxRhinoExporter& other);
    VyxRhinoExporter& operator=(const VyxRhinoExporter& other);
    virtual ~VyxRhinoExporter();

    bool Export(boost::intrusive_ptr<VymModel> model, const std::wstring& path, int version);

    // The point sets with points in the bodies the last Export wrote (a body
    // reached through several instances counts each time); 0 before one.
    std::size_t GetUnwrittenPointSets() const { return m_unwrittenPointSets; }

    // One 3dm material: the front material and the texture file (empty
    // without a file texture), ordered by ON_Material::Compare, then path.
    struct MaterialKey
    {
        std::shared_ptr<const ON_Material> material;
        std::wstring texturePath;
        bool operator<(const MaterialKey& other) const;
    };

    // What one group of shapes becomes: a brep of its faces, its meshes.
    struct RhinoExportCrit
    {
        std::unique_ptr<ON_Brep> brep;
        std::vector<std::unique_ptr<ON_Mesh>> meshes;
        int materialIndex = -1;
        ON_Color color;
        std::map<boost::intrusive_ptr<const VymEdge>, int> edgeIndices;
        std::map<boost::intrusive_ptr<const VymVertex>, int> vertexIndices;
        RhinoExportCrit();
        ~RhinoExportCrit();
    };

private:
    using ShapeGroups = std::vector<std::pair<std::vector<boost::intrusive_ptr<const VymShape>>, int>>;

    bool ConvertVymInstanceToRhino(boost::intrusive_ptr<const VymInstance> instance);
    void ConvertVymBodyToRhino(boost::intrusive_ptr<const VymBody> body, std::wstring layerName);
    void CollectShapesWithSameColorOrMaterial(const std::list<boost::intrusive_ptr<VymShape>>& shapes,
                                              ShapeGroups& groups);
    int ConvertVymMaterialToRhino(boost::intrusive_ptr<VymMaterial> material, boost::intrusive_ptr<VymTexture> texture,
                                  const ON_Color& shapeColor, ON_Color& resultColor);
    MaterialKey GetMaterialKey(boost::intrusive_ptr<const VymMaterial> material,
                               boost::intrusive_ptr<const VymTexture> texture) const;
    int GetMaterialIndex(boost::intrusive_ptr<const VymMaterial> material,
                         boost::intrusive_ptr<const VymTexture> texture) const;
    int ConvertVymFaceToRhino(boost::intrusive_ptr<const VymFace> face, RhinoExportCrit& crit);
    int ConvertVymLoopToRhino(boost::intrusive_ptr<const VymLoop> loop, RhinoExportCrit& crit, ON_BrepFace& face,
                              ON_BrepLoop::TYPE type);
    int ConvertVymEdgeToRhino(boost::intrusive_ptr<const VymEdge> edge, RhinoExportCrit& crit);
    int ConvertVymDegenTEdgeToRhino(boost::intrusive_ptr<const VymTEdge> tedge, RhinoExportCrit& crit);
    int ConvertRhinoVertexToVym(boost::intrusive_ptr<const VymVertex> vertex, RhinoExportCrit& crit);
    int GetEdgeIndex(boost::intrusive_ptr<const VymEdge> edge, RhinoExportCrit& crit) const;
    int GetVertexIndex(boost::intrusive_ptr<const VymVertex> vertex, RhinoExportCrit& crit) const;
    void ConvertVymMeshToRhino(boost::intrusive_ptr<const VymMesh> mesh, RhinoExportCrit& crit);
    void SetModelObject(RhinoExportCrit& crit, int layerIndex);
    // Adds the texture's entries to the material: the texture file (copied
    // next to the 3dm unless it is there already) and its alpha map, both
    // made once per texture URL.
    void AddTextures(const VymTexture& texture, ON_Material& material);

    double m_tolerance = 0.1;
    std::wstring m_path;
    ONX_Model* m_model = nullptr;
    std::map<MaterialKey, int> m_materialIndices;
    std::map<std::wstring, std::pair<std::wstring, std::wstring>> m_textureFiles;
    std::vector<std::shared_ptr<ON_Material>> m_materials;
    size_t m_bodyCounter = 0;
    std::size_t m_unwrittenPointSets = 0;
    // The placement of the instance being converted (ExportPlacement.h):
    // the body's brep and meshes are moved by it.
    boost::optional<ON_Xform> m_placement;
};

} // namespace Vy
